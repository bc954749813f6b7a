// Reading the main scene data through the archive handle: layout, names,
// counts, read errors and the pending I/O result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scene/vekCamera.h"
#include "tests/scene/SceneTestSupport.h"
#include "tools/writers/SceneWriter.h"

namespace {

// Writes Value little-endian at At; the four bytes must already exist.
void PutI32(std::vector<uint8_t>& Bytes, size_t At, int32_t Value) {
  auto U = static_cast<uint32_t>(Value);
  for (int I = 0; I < 4; ++I) Bytes[At + I] = static_cast<uint8_t>(U >> (8 * I));
}

template <size_t N>
void Append(std::vector<uint8_t>& Out, const std::array<uint8_t, N>& Block) {
  Out.insert(Out.end(), Block.begin(), Block.end());
}

// The sample has negative angles, an angle beyond a turn (370), a direction outside 0..2 (7) and a
// TurnTime above INT32_MAX, so ExpectMotion shows that every field is kept exactly as written.
// Base makes records differ.
TSceneMotion SampleMotion(int32_t Base) {
  TSceneMotion M;
  M.X = Base + 1;
  M.Y = -(Base + 2);
  M.Z = Base + 3;
  M.AngleZ = 45;
  M.AngleY = -90;
  M.AngleX = 370;
  M.ApproachDirZ = 1;
  M.ApproachDirY = 2;
  M.ApproachDirX = 7;
  M.TurnAngleZ = 10;
  M.TurnAngleY = 20;
  M.TurnAngleX = -30;
  M.TurnDirZ = 2;
  M.TurnDirY = 1;
  M.TurnDirX = 0;
  M.TurnY = Base + 50;
  M.TurnTime = 3000000000u;  // unsigned: above the signed range
  M.TravelTime = 1500;
  return M;
}

void ExpectMotion(const TMotionFields& Got, const TSceneMotion& Want) {
  EXPECT_EQ(Got.X, Want.X);
  EXPECT_EQ(Got.Y, Want.Y);
  EXPECT_EQ(Got.Z, Want.Z);
  EXPECT_EQ(Got.AngleZ, Want.AngleZ);
  EXPECT_EQ(Got.AngleY, Want.AngleY);
  EXPECT_EQ(Got.AngleX, Want.AngleX);
  EXPECT_EQ(Got.ApproachDirZ, Want.ApproachDirZ);
  EXPECT_EQ(Got.ApproachDirY, Want.ApproachDirY);
  EXPECT_EQ(Got.ApproachDirX, Want.ApproachDirX);
  EXPECT_EQ(Got.TurnAngleZ, Want.TurnAngleZ);
  EXPECT_EQ(Got.TurnAngleY, Want.TurnAngleY);
  EXPECT_EQ(Got.TurnAngleX, Want.TurnAngleX);
  EXPECT_EQ(Got.TurnDirZ, Want.TurnDirZ);
  EXPECT_EQ(Got.TurnDirY, Want.TurnDirY);
  EXPECT_EQ(Got.TurnDirX, Want.TurnDirX);
  EXPECT_EQ(Got.TurnY, Want.TurnY);
  EXPECT_EQ(Got.TurnTime, Want.TurnTime);
  EXPECT_EQ(Got.TravelTime, Want.TravelTime);
}

std::vector<const TSceneCamera*> Cameras(const Scene& S) {
  std::vector<const TSceneCamera*> Out;
  for (const TSceneCamera* C = S.FirstCamera; C != nullptr; C = C->Next) Out.push_back(C);
  return Out;
}

std::vector<const TSceneObject*> Objects(const Scene& S) {
  std::vector<const TSceneObject*> Out;
  for (const TSceneObject* O = S.FirstObject; O != nullptr; O = O->Next) Out.push_back(O);
  return Out;
}

// Counts O's keys and checks that each one points back to O as its owner.
size_t KeysOf(const TSceneObject& O) {
  size_t N = 0;
  for (const TSceneKey* K = O.FirstKey; K != nullptr; K = K->Next) {
    EXPECT_EQ(K->Owner, &O);
    ++N;
  }
  return N;
}

class SceneReadTest : public ::testing::Test {
 protected:
  MessageCapture Messages;
  Scene S;
  TFirstHeader First{};
  TSecondHeader Second{};
  std::vector<uint8_t> Bytes;

  void SetUp() override { S.ResetScene(); }

  // The bytes are kept in the fixture member, so the memory that OpenMemory points to stays valid
  // while the scene reads it. Reset is passed through to ReadScene.
  bool ReadBytes(std::vector<uint8_t> Data, bool Reset = false) {
    Bytes = std::move(Data);
    S.ArchiveFile.OpenMemory(Bytes.data(), Bytes.size());
    return S.ReadScene(First, Second, Reset);
  }
};

// The layout implied by these tests: the headers fill bytes 0..719, the camera count sits at 720,
// 136-byte camera records start at 724, and the object count follows them. An empty scene
// therefore ends at 728.
TEST_F(SceneReadTest, EmptySceneIs728BytesAndPassesHeadersThrough) {
  TSceneData Data;
  for (size_t I = 0; I < Data.FirstHeader.size(); ++I) Data.FirstHeader[I] = static_cast<uint8_t>(I * 7 + 1);
  for (size_t I = 0; I < Data.SecondHeader.size(); ++I) Data.SecondHeader[I] = static_cast<uint8_t>(255 - I);
  std::vector<uint8_t> Block = WriteSceneData(Data);
  ASSERT_EQ(Block.size(), 728u);
  Block.push_back(0xAB);  // whatever follows the block stays unread

  EXPECT_TRUE(ReadBytes(Block));
  EXPECT_EQ(First, Data.FirstHeader);
  EXPECT_EQ(Second, Data.SecondHeader);
  EXPECT_EQ(S.FirstCamera, nullptr);
  EXPECT_EQ(S.LastCamera, nullptr);
  EXPECT_EQ(S.FirstObject, nullptr);
  EXPECT_EQ(S.LastObject, nullptr);
  EXPECT_EQ(S.ArchiveFile.BytesLeft(), 1u);
  EXPECT_TRUE(Messages.Texts.empty());
  // A read leaves the focal value at 400.
  EXPECT_EQ(S.Focal, 400);
}

// Names that are empty or hold only spaces and control characters become "Camera". A name with
// visible text keeps its leading and trailing spaces, and at most 20 characters are taken.
TEST_F(SceneReadTest, CameraNames) {
  struct Case {
    std::string Stored;
    std::string Expected;
  };
  const std::vector<Case> Cases = {
      {"", "Camera"},
      {"     ", "Camera"},
      {std::string("\t\x01 \x1f", 4), "Camera"},
      {"  Front  ", "  Front  "},
      {"Main", "Main"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
  };
  TSceneData Data;
  for (const Case& C : Cases) Data.Cameras.push_back({C.Stored, SampleMotion(0)});
  std::vector<uint8_t> Block = WriteSceneData(Data);
  // The last record claims 200 characters: only its 20 are taken.
  Block[724 + 136 * (Cases.size() - 1)] = 200;

  ASSERT_TRUE(ReadBytes(Block));
  auto List = Cameras(S);
  ASSERT_EQ(List.size(), Cases.size());
  for (size_t I = 0; I < Cases.size(); ++I) {
    EXPECT_EQ(List[I]->Name, Cases[I].Expected) << "camera " << I;
  }
  EXPECT_EQ(S.LastCamera, List.back());
}

TEST_F(SceneReadTest, RecordsKeepEveryFieldAndKeysFollowTheirObject) {
  TSceneData Data;
  Data.Cameras.push_back({"A", SampleMotion(100)});
  Data.Cameras.push_back({"B", SampleMotion(200)});
  TSceneObjectRecord O1;
  O1.ModelFile = "C:\\models\\BODY.V3D";
  O1.Name = "Body";
  O1.TextureFile = "d:child_skin.jpg";
  O1.ScaleX = 1.5f;
  O1.ScaleY = -0.25f;
  O1.ScaleZ = 3.0f;
  O1.BaseX = -7;
  O1.BaseY = 8;
  O1.BaseZ = 2000000000;
  O1.RenderType = 3;
  O1.MapMode = 2;
  O1.Visible = 0;
  O1.Keys = {SampleMotion(1000), SampleMotion(2000)};
  TSceneObjectRecord O2;
  O2.Name = "NoKeys";
  TSceneObjectRecord O3;
  O3.Name = "Third";
  O3.Keys = {SampleMotion(3000)};
  Data.Objects = {O1, O2, O3};

  ASSERT_TRUE(ReadBytes(WriteSceneData(Data)));
  auto CameraList = Cameras(S);
  ASSERT_EQ(CameraList.size(), 2u);
  ExpectMotion(*CameraList[0], SampleMotion(100));
  ExpectMotion(*CameraList[1], SampleMotion(200));

  auto List = Objects(S);
  ASSERT_EQ(List.size(), 3u);
  const TSceneObject& A = *List[0];
  EXPECT_EQ(A.ModelFile, O1.ModelFile);
  EXPECT_EQ(A.Name, "Body");
  EXPECT_EQ(A.TextureFile, O1.TextureFile);
  EXPECT_EQ(A.ScaleX, 1.5f);
  EXPECT_EQ(A.ScaleY, -0.25f);
  EXPECT_EQ(A.ScaleZ, 3.0f);
  EXPECT_EQ(A.BaseX, -7);
  EXPECT_EQ(A.BaseY, 8);
  EXPECT_EQ(A.BaseZ, 2000000000);
  EXPECT_EQ(A.RenderType, 3);
  EXPECT_EQ(A.MapMode, 2);
  EXPECT_EQ(A.Visible, 0);
  // Reading builds no model and selects no key; those come later.
  EXPECT_EQ(A.Model, nullptr);
  EXPECT_EQ(A.CurrentKey, nullptr);
  ASSERT_EQ(KeysOf(A), 2u);
  EXPECT_EQ(A.KeyCount, 2);
  ExpectMotion(*A.FirstKey, SampleMotion(1000));
  ExpectMotion(*A.LastKey, SampleMotion(2000));
  EXPECT_EQ(KeysOf(*List[1]), 0u);
  EXPECT_EQ(List[1]->KeyCount, 0);
  ASSERT_EQ(KeysOf(*List[2]), 1u);
  ExpectMotion(*List[2]->FirstKey, SampleMotion(3000));
  // Nothing is left, so the block was read to its exact end.
  EXPECT_EQ(S.ArchiveFile.BytesLeft(), 0u);
}

// The block is 720 zero header bytes, a camera count of -5, an object count of 2, then "Negative"
// with key count -3 and "Zero" with key count 0. The key count -3 makes the reader move straight
// on to the next object record.
TEST_F(SceneReadTest, NegativeCountsReadNoRecords) {
  // Cameras -5, then objects: one with KeyCount -3 followed at once by the
  // next object record, then objects -1 would be unreachable: the count is 2.
  std::vector<uint8_t> Block(720, 0);
  Block.resize(724);
  PutI32(Block, 720, -5);
  std::vector<uint8_t> Count(4);
  PutI32(Count, 0, 2);
  Block.insert(Block.end(), Count.begin(), Count.end());
  TSceneObjectRecord O;
  O.Name = "Negative";
  Append(Block, EncodeObjectRecord(O, -3));
  O.Name = "Zero";
  Append(Block, EncodeObjectRecord(O, 0));

  ASSERT_TRUE(ReadBytes(Block));
  EXPECT_EQ(S.FirstCamera, nullptr);
  auto List = Objects(S);
  ASSERT_EQ(List.size(), 2u);
  EXPECT_EQ(List[0]->Name, "Negative");
  EXPECT_EQ(List[0]->KeyCount, -3);  // taken as read, no keys follow
  EXPECT_EQ(List[1]->Name, "Zero");
  EXPECT_TRUE(Messages.Texts.empty());

  // A negative object count is no error either.
  std::vector<uint8_t> NoObjects(724, 0);
  // Here the camera count is 0 and the object count is -1; Reset clears the objects of the earlier
  // read.
  PutI32(NoObjects, 720, 0);
  NoObjects.insert(NoObjects.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_TRUE(ReadBytes(NoObjects, true));
  EXPECT_EQ(S.FirstObject, nullptr);
}

TEST_F(SceneReadTest, FileCutInsideThirdCameraKeepsTwo) {
  TSceneData Data;
  for (int I = 0; I < 4; ++I) Data.Cameras.push_back({"C" + std::to_string(I), SampleMotion(I)});
  std::vector<uint8_t> Block = WriteSceneData(Data);
  // The cut leaves 2 whole camera records and 60 bytes of the third, which is not added.
  Block.resize(724 + 2 * 136 + 60);

  EXPECT_FALSE(ReadBytes(Block));
  ASSERT_EQ(Messages.Texts.size(), 1u);
  EXPECT_EQ(Messages.Texts[0], "File read error!(100)");
  EXPECT_EQ(Messages.Captions[0], "Error");
  auto List = Cameras(S);
  ASSERT_EQ(List.size(), 2u);
  EXPECT_EQ(List[1]->Name, "C1");
}

// With each count set to INT32_MAX, the reader keeps only the records actually present before it
// runs out. The "header" case is 300 bytes, shorter than the 720 header bytes, so nothing is read.
TEST_F(SceneReadTest, AbsurdCountsEndInAReadErrorWithoutRecordsToSpare) {
  struct Case {
    const char* What;
    std::vector<uint8_t> Block;
    size_t Cameras, Objects, Keys;
  };
  TSceneData OneCamera;
  OneCamera.Cameras.push_back({"Only", SampleMotion(0)});
  std::vector<uint8_t> ManyCameras = WriteSceneData(OneCamera);
  PutI32(ManyCameras, 720, INT32_MAX);

  TSceneData OneObject;
  TSceneObjectRecord O;
  O.Keys = {SampleMotion(0)};
  OneObject.Objects.push_back(O);
  std::vector<uint8_t> ManyObjects = WriteSceneData(OneObject);
  PutI32(ManyObjects, 724, INT32_MAX);
  std::vector<uint8_t> ManyKeys = WriteSceneData(OneObject);
  // The key count sits 816 bytes into the object record that starts at 728.
  PutI32(ManyKeys, 728 + 816, INT32_MAX);

  std::vector<Case> Cases = {
      {"cameras", ManyCameras, 1, 0, 0},
      {"objects", ManyObjects, 0, 1, 1},
      {"keys", ManyKeys, 0, 1, 1},
      {"header", std::vector<uint8_t>(300, 0), 0, 0, 0},
  };
  for (Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Messages.Texts.clear();
    // Reset is true, so each case starts from an empty scene.
    EXPECT_FALSE(ReadBytes(C.Block, true));
    EXPECT_EQ(Messages.Texts, std::vector<std::string>{"File read error!(100)"});
    EXPECT_EQ(Cameras(S).size(), C.Cameras);
    auto List = Objects(S);
    ASSERT_EQ(List.size(), C.Objects);
    if (!List.empty()) {
      EXPECT_EQ(KeysOf(*List[0]), C.Keys);
    }
  }
}

// Without reset, a second read appends its camera and keeps the focal value; with reset, earlier
// cameras go and the focal value returns to 400.
TEST_F(SceneReadTest, ResetDecidesWhetherEarlierEntriesStay) {
  TSceneData Data;
  Data.Cameras.push_back({"One", SampleMotion(0)});
  std::vector<uint8_t> Block = WriteSceneData(Data);
  ASSERT_TRUE(ReadBytes(Block));
  S.SetFocal(123);
  ASSERT_TRUE(ReadBytes(Block, false));
  EXPECT_EQ(Cameras(S).size(), 2u);
  EXPECT_EQ(S.Focal, 123);
  ASSERT_TRUE(ReadBytes(Block, true));
  EXPECT_EQ(Cameras(S).size(), 1u);
  EXPECT_EQ(S.Focal, 400);
}

TEST_F(SceneReadTest, PendingErrorOfAnEarlierReadFailsTheFirstTest) {
  // A blob read cut short is not tested by the loader; the scene reports it.
  std::vector<uint8_t> Block = WriteSceneData(TSceneData{});
  Bytes = Block;
  S.ArchiveFile.OpenMemory(Bytes.data(), Bytes.size());
  std::vector<uint8_t> Blob(Block.size() + 10);
  // Asking for 10 more bytes than the block holds returns the short-read code and leaves it
  // pending.
  EXPECT_EQ(S.ArchiveFile.Read(Blob.data(), Blob.size()), kIoShortRead);
  EXPECT_FALSE(S.ReadScene(First, Second, false));
  EXPECT_EQ(Messages.Texts, std::vector<std::string>{"File read error!(100)"});
  EXPECT_EQ(S.ArchiveFile.IOResult(), 0);  // the scene's test took the code

  Messages.Texts.clear();
  S.ArchiveFile.Close();
  EXPECT_FALSE(S.ReadScene(First, Second, false));
  // Reading after Close fails with the not-open result, which the scene reports as 103.
  EXPECT_EQ(Messages.Texts, std::vector<std::string>{"File read error!(103)"});
}

class ArchiveFileTest : public ::testing::Test {
 protected:
  std::string Path;
  // Writes the 10 bytes "0123456789" to a fresh temporary file; TearDown removes it.
  void SetUp() override {
    char Name[] = "/tmp/kelvra_archiveXXXXXX";
    int Fd = mkstemp(Name);
    ASSERT_GE(Fd, 0);
    Path = Name;
    const char Content[] = "0123456789";
    ASSERT_EQ(write(Fd, Content, 10), 10);
    close(Fd);
  }
  void TearDown() override { std::remove(Path.c_str()); }
};

TEST_F(ArchiveFileTest, ReadsForwardAndKeepsAFailedReadPending) {
  TArchiveFile File;
  EXPECT_FALSE(File.IsOpen());
  EXPECT_EQ(File.BytesLeft(), 0u);
  char Buffer[16] = {};
  EXPECT_EQ(File.Read(Buffer, 1), kIoNotOpen);
  EXPECT_EQ(File.IOResult(), kIoNotOpen);
  // IOResult returns the pending code once and clears it, so the second call gives 0.
  EXPECT_EQ(File.IOResult(), 0);

  // Opening a missing file returns 2 directly and leaves no pending result.
  EXPECT_EQ(File.Open(Path + ".missing"), 2);
  EXPECT_FALSE(File.IsOpen());
  EXPECT_EQ(File.IOResult(), 0);

  ASSERT_EQ(File.Open(Path), 0);
  EXPECT_EQ(File.BytesLeft(), 10u);
  EXPECT_EQ(File.Read(Buffer, 4), 0);
  EXPECT_EQ(std::string(Buffer, 4), "0123");
  EXPECT_EQ(File.BytesLeft(), 6u);
  EXPECT_EQ(File.Read(Buffer, 0), 0);

  // Asking for more than is left: what is there is read, and 100 pends.
  std::memset(Buffer, '.', sizeof(Buffer));
  EXPECT_EQ(File.Read(Buffer, 8), kIoShortRead);
  // The 6 bytes that were left are copied; the rest of the buffer keeps its filler.
  EXPECT_EQ(std::string(Buffer, 8), "456789..");
  EXPECT_EQ(File.BytesLeft(), 0u);
  // While it pends, reads do nothing, even on another file.
  ASSERT_EQ(File.Open(Path), 0);  // opening starts afresh
  EXPECT_EQ(File.Read(Buffer, 11), kIoShortRead);
  std::memset(Buffer, '.', sizeof(Buffer));
  EXPECT_EQ(File.Read(Buffer, 1), kIoShortRead);
  EXPECT_EQ(Buffer[0], '.');
  EXPECT_EQ(File.IOResult(), kIoShortRead);
  EXPECT_EQ(File.IOResult(), 0);

  File.Close();
  EXPECT_EQ(File.Read(Buffer, 1), kIoNotOpen);
  EXPECT_EQ(File.IOResult(), kIoNotOpen);
}

TEST_F(ArchiveFileTest, SceneReadsFromAFileAfterTheEntryLength) {
  // As in the archive: a 4-byte length, then the scene block, read in place.
  TSceneData Data;
  Data.Cameras.push_back({"", SampleMotion(5)});
  std::vector<uint8_t> Block = WriteSceneData(Data);
  std::vector<uint8_t> Entry(4, 0);
  PutI32(Entry, 0, static_cast<int32_t>(Block.size()));
  Entry.insert(Entry.end(), Block.begin(), Block.end());
  FILE* F = std::fopen(Path.c_str(), "wb");
  ASSERT_NE(F, nullptr);
  ASSERT_EQ(std::fwrite(Entry.data(), 1, Entry.size(), F), Entry.size());
  std::fclose(F);

  MessageCapture Messages;
  Scene S;
  S.ResetScene();
  ASSERT_EQ(S.ArchiveFile.Open(Path), 0);
  uint8_t Length[4];
  // The length is read first, so ReadScene starts at the scene block, as it would inside the
  // archive.
  S.ArchiveFile.Read(Length, 4);
  ASSERT_EQ(S.ArchiveFile.IOResult(), 0);
  TFirstHeader First;
  TSecondHeader Second;
  EXPECT_TRUE(S.ReadScene(First, Second, false));
  ASSERT_NE(S.FirstCamera, nullptr);
  // The record was written with an empty name, which reads back as "Camera".
  EXPECT_EQ(S.FirstCamera->Name, "Camera");
  EXPECT_EQ(S.ArchiveFile.BytesLeft(), 0u);
  EXPECT_TRUE(Messages.Texts.empty());
}

}  // namespace

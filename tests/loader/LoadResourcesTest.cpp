// The archive loader in-process: a full archive made in code loads into the
// main form and the scene; every failure ends with its message, its line on
// standard error and its exit code (the halt handler throws instead of
// ending the test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "loader/ArchiveFixture.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraLoad.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/LoadResources.h"

namespace {

// Thrown by the test's halt handler instead of ending the process, carrying the exit code for Load
// and LoadInSteps to return.
struct THalted {
  int ExitCode;
};

// One message the loader showed. The defaulted == lets expected and recorded lists be compared as
// a whole.
struct TMessage {
  std::string Caption, Text;
  bool operator==(const TMessage&) const = default;
};

// A loading view that appends every Update(Progress, MaxValue) to a log the fixture owns, so the
// gauge can still be checked after the view is gone.
class GaugeView : public TLoadingView {
 public:
  explicit GaugeView(std::vector<std::pair<int32_t, int32_t>>* Log) : Log(Log) {}
  void Update(int32_t Progress, int32_t MaxValue) override { Log->push_back({Progress, MaxValue}); }
  // Not owned by the view; it points at LoaderTest::Gauge.
  std::vector<std::pair<int32_t, int32_t>>* Log;
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("kelvra-loader-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    OldDir = std::filesystem::current_path();
    // The loader is given Kelvra.dat by relative name, so the working directory moves into the
    // test folder. TearDown moves back before removing the folder.
    std::filesystem::current_path(Dir);

    // Replaces the process-wide hooks. Halts throw THalted, messages are recorded, and the start
    // menu picks resolution 0, windowed, and confirms at once. Each loading view logs into Gauge.
    SetHaltHandler([](int Code) { throw THalted{Code}; });
    SetMessageHandler([this](const std::string& Caption, const std::string& Text) {
      Messages.push_back({Caption, Text});
    });
    SetStartMenuRunner([](TfrmKelvraStartMenu& Menu) {
      Menu.rgbResolutionItemIndex = 0;
      Menu.chbWindowedChecked = true;
      Menu.btnOkClick();
      return TModalResult::Ok;
    });
    // The factory captures this, so TearDown clears it before the fixture goes away.
    SetLoadingViewFactory([this] { return std::make_unique<GaugeView>(&Gauge); });

    Form = std::make_unique<TfrmKelvra>();
    // Tests that count scene nodes read this engine's NodeCount.
    Form->SceneEngine = new Tvek3D(320, 200, 32, 0, 199, 0, 319);
    Form->Scene.ResetScene();
  }

  void TearDown() override {
    // The form goes first, while the hooks still point at this fixture. Then every hook is reset,
    // and the working directory is restored before the test folder is removed.
    Form.reset();
    SetLoadingViewFactory(nullptr);
    SetStartMenuRunner(nullptr);
    SetMessageHandler(nullptr);
    SetHaltHandler(nullptr);
    std::filesystem::current_path(OldDir);
    std::filesystem::remove_all(Dir);
  }

  void Save(const std::vector<uint8_t>& Archive) { SaveBytes("Kelvra.dat", Archive); }
  // A file that cannot be opened gives an empty vector.
  static std::vector<uint8_t> ReadBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }

  // Runs the loader; the exit code it ends with, or -1 when it returns.
  // With Memory it reads the bytes of the saved archive from memory, the
  // way the fuzzer loads archives.
  int Load(bool Memory = false) {
    std::vector<uint8_t> Bytes;
    // The archive's bytes are read before standard error is captured.
    if (Memory) Bytes = ReadBytes("Kelvra.dat");
    ::testing::internal::CaptureStderr();
    int Code = -1;
    // Only THalted is caught here; any other exception escapes and fails the test.
    try {
      if (Memory)
        LoadResourcesFromMemory(*Form, Bytes.data(), Bytes.size());
      else
        LoadResources(*Form);
    } catch (const THalted& Halted) {
      Code = Halted.ExitCode;
    }
    // Standard error is kept whether the load returned or halted.
    ErrorLines = ::testing::internal::GetCapturedStderr();
    return Code;
  }

  // Runs the loader in steps, as the page does: Open, then Step until it
  // returns true. Returned counts the steps that returned (-1: the opening
  // did not); after each, its progress is checked against the gauge. The
  // exit code it ends with, or -1 when the load completes.
  int LoadInSteps(int& Returned) {
    ::testing::internal::CaptureStderr();
    int Code = -1;
    Returned = -1;
    try {
      // The loader is built inside the try, so a halt in Open or in any Step is caught. If Open
      // halts, Returned stays -1.
      TResourceLoader Loader(*Form);
      Loader.Open();
      Returned = 0;
      for (bool Done = false; !Done;) {
        Done = Loader.Step();
        ++Returned;
        // After each step: Steps() matches the count, Done is set only on step kSteps, and the
        // gauge's last update is (step, 40). The loading window exists and the archive stays open
        // until the last step.
        EXPECT_EQ(Loader.Steps(), Returned);
        EXPECT_EQ(Done, Returned == TResourceLoader::kSteps);
        EXPECT_EQ(Gauge.back(), std::make_pair(Returned, 40));
        EXPECT_EQ(LoadingForm == nullptr, Done);
        EXPECT_EQ(Form->Scene.ArchiveFile.IsOpen(), !Done);
      }
      // Past the end a step does nothing more.
      const size_t Updates = Gauge.size();
      // A step after completion returns true at once and sends no gauge update.
      EXPECT_TRUE(Loader.Step());
      EXPECT_EQ(Gauge.size(), Updates);
    } catch (const THalted& Halted) {
      Code = Halted.ExitCode;
    }
    ErrorLines = ::testing::internal::GetCapturedStderr();
    return Code;
  }

  std::filesystem::path Dir, OldDir;
  std::vector<TMessage> Messages;
  std::vector<std::pair<int32_t, int32_t>> Gauge;
  std::string ErrorLines;
  std::unique_ptr<TfrmKelvra> Form;
};

// Walks the texture registry's linked list from FirstTexture, in registry order.
std::vector<std::string> TextureNames(const Scene& S) {
  std::vector<std::string> Names;
  for (const TTextureEntry* E = S.FirstTexture; E != nullptr; E = E->Next) Names.push_back(E->Name);
  return Names;
}

TEST_F(LoaderTest, FullArchiveLoadsIntoTheFormAndTheScene) {
  auto Entries = fixture::Entries();
  // A 40 x 30 picture at entry 1, smaller than a texture, to check the padding below.
  Entries[0] = fixture::Picture(40, 30, 0xC08040);  // smaller than a texture
  Save(WriteArchive(Entries));

  // -1 means the loader returned instead of halting.
  ASSERT_EQ(Load(), -1) << ErrorLines;
  EXPECT_TRUE(Messages.empty()) << Messages.front().Text;
  EXPECT_TRUE(ErrorLines.empty()) << ErrorLines;
  EXPECT_EQ(Form->IoCode, 0);
  EXPECT_FALSE(Form->Scene.ArchiveFile.IsOpen());
  EXPECT_EQ(LoadingForm, nullptr);
  ASSERT_FALSE(Gauge.empty());
  EXPECT_EQ(Gauge.back(), std::make_pair(40, 40));
  // 41 updates: 1 for showing the view, then 40 for the entries.
  EXPECT_EQ(Gauge.size(), 41u);  // shown once, then one step per entry

  // The registry holds upper-cased names, such as CHILD_SKIN.JPG for the entry labelled
  // child_skin.jpg.
  EXPECT_EQ(TextureNames(Form->Scene),
            (std::vector<std::string>{"CHILD_SKIN.JPG", "KOCSI_BAL.JPG", "SPORTSZELET.JPG",
                                      "WOODBLUE.JPG", "WOODGREEN.JPG", "WOODRED.JPG",
                                      "WOODYELLOW.JPG", "MARBLE1.JPG", "MARBLE2.JPG",
                                      "TITLEBACK.JPG", "JOGHCOVR.JPG", "TITLESPOT.JPG",
                                      "CHILD_FACE.JPG", "COLACAP.JPG"}));
  std::vector<std::string> Models;
  for (const TObjectDataEntry* E = Form->Scene.FirstObjectData; E != nullptr; E = E->Next) {
    Models.push_back(E->Name);
    // Every model entry in the default fixture is the same triangle, so each stored length equals
    // its size.
    EXPECT_EQ(E->Length, fixture::Triangle().size()) << E->Name;
  }
  EXPECT_EQ(Models, (std::vector<std::string>{
                        "BODY.V3D", "CSOKI.V3D", "FLOOR.V3D", "GATYA.V3D", "GOLYO.V3D",
                        "J3SZOG.V3D", "JFAL.V3D", "JFAL2.V3D", "JGULA.V3D", "JIV.V3D",
                        "JKOCKA.V3D", "JTEGLA.V3D", "JTETO.V3D", "MATCHBOX.V3D", "TITLEBACK.V3D",
                        "TITLESPOT.V3D", "JOGHCOVR.V3D", "JOGHBODY.V3D", "COLACAP.V3D"}));

  // Slots in the order of the table: the registry keeps the same pointers.
  const uint32_t* Found = nullptr;
  // Looking up "TitleSpot.jpg" finds "TITLESPOT.JPG", so the lookup ignores case. The pointer
  // found must be the very one the form's slot holds.
  ASSERT_TRUE(Form->Scene.FindTexture("TitleSpot.jpg", Found));
  EXPECT_EQ(Found, Form->TitleSpotTexture);
  ASSERT_TRUE(Form->Scene.FindTexture("JOGHCOVR.JPG", Found));
  EXPECT_EQ(Found, Form->MoreTextures[0]);
  const uint8_t* Data = nullptr;
  size_t Length = 0;
  ASSERT_TRUE(Form->Scene.FindObjectData("JOGHBODY.V3D", Data, Length));
  // JOGHBODY.V3D is 18th in the registry list yet sits in ModelData[14]: slot numbers follow the
  // form's table, not registry order.
  EXPECT_EQ(Data, Form->ModelData[14]);
  ASSERT_TRUE(Form->Scene.FindObjectData("TITLESPOT.V3D", Data, Length));
  EXPECT_EQ(Data, Form->TitleSpotData);
  EXPECT_EQ(Form->TitleSpotDataLength, Length);
  for (uint32_t* Image : Form->Images) EXPECT_NE(Image, nullptr);
  ASSERT_NE(Form->Sprite, nullptr);
  // 28 bytes = a 4-byte header + 4 bytes for each of the 3 x 2 pixels. The bytes must equal the
  // fixture's sprite.
  EXPECT_EQ(Form->SpriteLength, 4u + 4u * 3u * 2u);
  EXPECT_EQ(std::vector<uint8_t>(Form->Sprite, Form->Sprite + Form->SpriteLength), fixture::Sprite(3, 2));

  // The small texture keeps its own rows, padded with black to 256 x 256.
  const uint32_t* Small = Form->SceneTextures[0];
  // Pixels are 0xRRGGBB packed at the picture's own width of 40. Index 0 is the first pixel's red,
  // index 39 the end of row 0, and index 40 * 30 - 1 the last pixel. Index 1200, the first beyond
  // the picture, and the final slot of 256 * 256 are black.
  EXPECT_NEAR(int(Small[0] >> 16 & 0xFF), 0xC0, 4);
  EXPECT_NEAR(int(Small[39] & 0xFF), 0x40, 4);
  EXPECT_NEAR(int(Small[40 * 30 - 1] >> 8 & 0xFF), 0x80, 4);
  EXPECT_EQ(Small[40 * 30], 0u);
  EXPECT_EQ(Small[256 * 256 - 1], 0u);

  // The scene was read and built into the scene engine: every object listed.
  int Objects = 0;
  // Every built object must carry a model, and every model is the 3-vertex triangle.
  for (TSceneObject* O = Form->Scene.FirstObject; O != nullptr; O = O->Next) {
    ++Objects;
    ASSERT_NE(O->Model, nullptr);
    EXPECT_EQ(O->Model->VertexCount, 3);
  }
  EXPECT_EQ(Objects, 19);
  // The engine holds one node for each of the 19 objects.
  EXPECT_EQ(Form->SceneEngine->NodeCount, 19);
}

// Progressive and greyscale JPEG entries load like baseline colour ones.
TEST_F(LoaderTest, SoundArchiveFromMemoryLoadsLikeTheFile) {
  Save(fixture::Archive());
  // Load(true) reads Kelvra.dat into memory and hands the bytes to LoadResourcesFromMemory.
  ASSERT_EQ(Load(true), -1) << ErrorLines;
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Gauge.back(), std::make_pair(40, 40));
  // The same 14 textures as the load from the file.
  EXPECT_EQ(TextureNames(Form->Scene).size(), 14u);
  EXPECT_NE(Form->Scene.FirstObject, nullptr);
  EXPECT_FALSE(Form->Scene.ArchiveFile.IsOpen());
}

// The load in steps ends where the load in one call does: the same gauge,
// registries, pictures, models and scene.
TEST_F(LoaderTest, StepsLoadWhatTheWholeLoadLoads) {
  Save(fixture::Archive());
  int Returned = 0;
  ASSERT_EQ(LoadInSteps(Returned), -1) << ErrorLines;
  EXPECT_EQ(Returned, TResourceLoader::kSteps);
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(ErrorLines.empty()) << ErrorLines;
  const auto SteppedGauge = Gauge;
  // The stepped form is kept alive for comparison, while a fresh form and engine take its place
  // for a single-call load. The hooks still point at this same fixture.
  const std::unique_ptr<TfrmKelvra> Stepped = std::move(Form);

  Gauge.clear();
  Form = std::make_unique<TfrmKelvra>();
  Form->SceneEngine = new Tvek3D(320, 200, 32, 0, 199, 0, 319);
  Form->Scene.ResetScene();
  ASSERT_EQ(Load(), -1) << ErrorLines;
  const TfrmKelvra& Whole = *Form;

  // Both ways of loading must send identical gauge sequences.
  EXPECT_EQ(SteppedGauge, Gauge);
  EXPECT_EQ(TextureNames(Stepped->Scene), TextureNames(Whole.Scene));
  // Textures are at least 256 x 256 pixels, the pictures their use's size.
  auto SamePixels = [](const uint32_t* A, const uint32_t* B, size_t Count) {
    return A != nullptr && B != nullptr && std::equal(A, A + Count, B);
  };
  // 65536 = 256 x 256, the least a texture holds, so only that many pixels are compared.
  for (int I = 0; I < 9; ++I) EXPECT_TRUE(SamePixels(Stepped->SceneTextures[I], Whole.SceneTextures[I], 65536));
  for (int I = 0; I < 3; ++I) EXPECT_TRUE(SamePixels(Stepped->MoreTextures[I], Whole.MoreTextures[I], 65536));
  EXPECT_TRUE(SamePixels(Stepped->TitleBackTexture, Whole.TitleBackTexture, 256 * 256));
  EXPECT_TRUE(SamePixels(Stepped->TitleSpotTexture, Whole.TitleSpotTexture, 256 * 256));
  for (int I = 0; I < 5; ++I) {
    // kPictureUses gives each picture's drawn width and height, and exactly that many pixels are
    // compared.
    const size_t Pixels = size_t(kPictureUses[I].Width * kPictureUses[I].Height);
    EXPECT_TRUE(SamePixels(Stepped->Images[I], Whole.Images[I], Pixels)) << "picture " << I;
  }
  auto Bytes = [](const uint8_t* Data, size_t Length) { return std::vector<uint8_t>(Data, Data + Length); };
  EXPECT_EQ(Bytes(Stepped->Sprite, Stepped->SpriteLength), Bytes(Whole.Sprite, Whole.SpriteLength));
  for (int I = 0; I < 17; ++I) {
    EXPECT_EQ(Bytes(Stepped->ModelData[I], Stepped->ModelDataLength[I]),
              Bytes(Whole.ModelData[I], Whole.ModelDataLength[I]));
  }
  EXPECT_EQ(Bytes(Stepped->TitleBackData, Stepped->TitleBackDataLength),
            Bytes(Whole.TitleBackData, Whole.TitleBackDataLength));
  EXPECT_EQ(Bytes(Stepped->TitleSpotData, Stepped->TitleSpotDataLength),
            Bytes(Whole.TitleSpotData, Whole.TitleSpotDataLength));
  auto Models = [](const Scene& S) {
    std::vector<std::string> Names;
    for (const TObjectDataEntry* E = S.FirstObjectData; E != nullptr; E = E->Next) Names.push_back(E->Name);
    return Names;
  };
  EXPECT_EQ(Models(Stepped->Scene), Models(Whole.Scene));
  EXPECT_EQ(Stepped->SceneEngine->NodeCount, Whole.SceneEngine->NodeCount);
  // Both loads must build all 19 scene objects as engine nodes.
  EXPECT_EQ(Stepped->SceneEngine->NodeCount, 19);
}

TEST_F(LoaderTest, EveryJpegKindLoads) {
  auto Entries = fixture::Entries();
  TJpegOptions Progressive, Grey, Both;
  Progressive.Progressive = true;
  Grey.Greyscale = true;
  Both.Progressive = Both.Greyscale = true;
  // Entries 2, 3 and 15 become progressive colour, greyscale, and progressive greyscale pictures.
  Entries[1] = fixture::Picture(256, 256, 0x00FF00, Progressive);
  Entries[2] = fixture::Picture(64, 64, 0xFFFFFF, Grey);
  Entries[14] = fixture::Picture(320, 200, 0x808080, Both);
  Save(WriteArchive(Entries));
  ASSERT_EQ(Load(), -1) << ErrorLines;
  // The green 0x00FF00 picture must come out with bits 8..15 near 0xFF.
  EXPECT_NEAR(int(Form->SceneTextures[1][1000] >> 8 & 0xFF), 0xFF, 4);
  // White encoded as greyscale must come back exactly white in the low 24 bits.
  EXPECT_EQ(Form->SceneTextures[2][100] & 0xFFFFFF, 0xFFFFFFu);
  // The middle pixel (row 100, column 160) of the 320 x 200 grey picture must have three equal
  // colour bytes.
  const uint32_t Mid = Form->Images[0][320 * 100 + 160];
  EXPECT_EQ(Mid & 0xFF, Mid >> 8 & 0xFF);
  EXPECT_EQ(Mid & 0xFF, Mid >> 16 & 0xFF);
}

// One way the load can fail. ExitCode is the halt's code, and Messages are the expected messages
// in order. IoCode is the form's code afterwards, and Step is the step that meets the failure,
// with 40 for the scene.
struct TFailureCase {
  const char* Name;
  std::function<std::vector<uint8_t>()> Archive;  // empty: no archive at all
  int ExitCode;
  std::vector<TMessage> Messages;
  const char* ErrorLine;  // part of the line on standard error
  int IoCode;
  int Step;  // the loader's step that meets it (0: opening the archive)
};

// The case by its name in test output, not as the bytes of the record.
void PrintTo(const TFailureCase& Case, std::ostream* Out) { *Out << Case.Name; }

const TMessage kJpegLoadError{"Error", "Resource (jpeg) load error"};
// The message for entries whose length and bytes were read but whose content is refused.
const TMessage kRaisedError{"Kelvra", "Error reading resource file (Kelvra.dat)! Error code: 0"};
const TMessage kSceneError{"Kelvra", "Error reading Main scene data!"};
const TMessage kShortRead{"Error", "File read error!(100)"};

// The fixture archive truncated to Size bytes.
std::vector<uint8_t> Cut(size_t Size) {
  auto A = fixture::Archive();
  A.resize(Size);
  return A;
}

std::vector<uint8_t> WithEntry(int Number, std::vector<uint8_t> Content) {
  auto E = fixture::Entries();
  E[size_t(Number - 1)] = std::move(Content);
  return WriteArchive(E);
}

// The archive with entry Number's length field replaced.
std::vector<uint8_t> WithLength(int Number, uint32_t Length) {
  const auto E = fixture::Entries();
  auto A = WriteArchive(E);
  const size_t At = fixture::EntryOffset(E, Number);
  // Writes Length little-endian over the 4 length bytes at the entry's offset: 0xFFFFFFF0 becomes
  // F0 FF FF FF.
  for (int I = 0; I < 4; ++I) A[At + size_t(I)] = uint8_t(Length >> (8 * I));
  return A;
}

std::vector<uint8_t> V3DWithFace(int A, int B, int C) {
  auto V = fixture::Triangle();
  // After the 2-byte vertex and face counts come three 6-byte vertices (4 + 18), so bytes 22, 24
  // and 26 are the low bytes of the first face's three vertex numbers. This layout matches the 28
  // bytes that 3 vertices and 1 face need in the cases below.
  V[4 + 18] = uint8_t(A);
  V[4 + 20] = uint8_t(B);
  V[4 + 22] = uint8_t(C);
  return V;
}

const TFailureCase kFailures[] = {
    {"MissingArchive", nullptr, 2, {{"Kelvra", "Resource file (Kelvra.dat) open error: 2"}},
     "cannot be opened", 2, 0},
    {"EmptyArchive", [] { return std::vector<uint8_t>(); }, 2, {kJpegLoadError},
     "entry 1 (child_skin.jpg): its length cannot be read", 100, 1},
    {"CutInsideJpegEntry",
     [] { return Cut(fixture::EntryOffset(fixture::Entries(), 3) + 100); }, 2, {kJpegLoadError},
     "entry 3 (SportSzelet.JPG): length", 0, 3},
    {"CutInsideJpegLength",
     [] { return Cut(fixture::EntryOffset(fixture::Entries(), 17) + 2); }, 2, {kJpegLoadError},
     "entry 17 (picture): its length cannot be read", 100, 17},
    {"AbsurdJpegLength", [] { return WithLength(4, 0xFFFFFFF0u); }, 2, {kJpegLoadError},
     "entry 4 (WoodBlue.jpg): length 4294967280 but only", 0, 4},
    {"CutInsideSpriteReportedByTheNextJpeg",
     [] { return Cut(fixture::EntryOffset(fixture::Entries(), 16) + 10); }, 2, {kJpegLoadError},
     "entry 17 (picture): its length cannot be read: I/O error 100 left pending by entry 16 "
     "(TitleSpot.spr) (length 28 but only 6 bytes left in the file)",
     100, 17},
    {"CutInsideV3DEntry",
     [] { return Cut(fixture::EntryOffset(fixture::Entries(), 25) + 20); }, 254,
     {kShortRead, kSceneError}, "left pending by entry 25 (GOLYO.V3D)", 0, 40},
    {"AbsurdV3DLength", [] { return WithLength(30, 0x7FFFFFFFu); }, 254, {kShortRead, kSceneError},
     "left pending by entry 30 (JIV.V3D) (length 2147483647 but only", 0, 40},
    {"NoSceneEntry", [] { return Cut(fixture::EntryOffset(fixture::Entries(), 40)); }, 254,
     {kShortRead, kSceneError}, "entry 40 (main scene data): the main scene data cannot be read",
     0, 40},
    {"SceneCutShort", [] { return Cut(fixture::Archive().size() - 50); }, 254,
     {kShortRead, kSceneError}, "entry 40 (main scene data)", 0, 40},
    {"CorruptJpeg", [] { return WithEntry(5, {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3, 4, 5}); }, 2,
     {kRaisedError}, "entry 5 (WoodGreen.jpg): JPEG stream rejected: ", 0, 5},
    {"EmptyJpegEntry", [] { return WithEntry(6, {}); }, 2, {kRaisedError},
     "entry 6 (WoodRed.jpg): JPEG stream rejected", 0, 6},
    {"NarrowLogo", [] { return WithEntry(17, fixture::Picture(219, 60)); }, 2, {kRaisedError},
     "entry 17 (picture): picture of 219 x 60 pixels is smaller than the 220 x 60 it is drawn at",
     0, 17},
    {"ShortEndPicture", [] { return WithEntry(15, fixture::Picture(320, 199)); }, 2,
     {kRaisedError}, "entry 15 (picture): picture of 320 x 199 pixels is smaller", 0, 15},
    {"ShortCornerPicture", [] { return WithEntry(20, fixture::Picture(100, 49)); }, 2,
     {kRaisedError}, "entry 20 (picture): picture of 100 x 49", 0, 20},
    {"ShortSprite",
     [] {
       auto S = fixture::Sprite(3, 2);
       // Dropping one byte leaves 27 of the 28 bytes a 3 x 2 sprite needs.
       S.pop_back();
       return WithEntry(16, S);
     },
     2, {kRaisedError},
     "entry 16 (TitleSpot.spr): sprite of 3 x 2 pixels needs 28 bytes, the entry holds 27", 0, 16},
    {"EmptySprite", [] { return WithEntry(16, fixture::Sprite(0, 5)); }, 2, {kRaisedError},
     "entry 16 (TitleSpot.spr): sprite of 0 x 5 pixels is empty", 0, 16},
    {"SpriteWithoutHeader", [] { return WithEntry(16, {1, 0}); }, 2, {kRaisedError},
     "entry 16 (TitleSpot.spr): sprite of 2 bytes has no 4-byte size header", 0, 16},
    {"V3DNamingAMissingVertex", [] { return WithEntry(22, V3DWithFace(1, 2, 4)); }, 2,
     {kRaisedError}, "entry 22 (CSOKI.V3D): face 1 names vertex 4, outside 1..3", 0, 22},
    {"V3DShorterThanItsCounts",
     [] {
       auto V = fixture::Triangle();
       // 20 bytes hold the counts but fall short of the 28 that 3 vertices and 1 face need.
       V.resize(20);
       return WithEntry(35, V);
     },
     2, {kRaisedError},
     "entry 35 (TitleBack.v3d): V3D data of 20 bytes is shorter than the 28 its 3 vertices and 1 "
     "faces need",
     0, 35},
    {"V3DWithoutFaces", [] { return WithEntry(39, {3, 0, 0, 0}); }, 2, {kRaisedError},
     "entry 39 (COLACAP.V3D): face count 0 outside 1..32767", 0, 39},
    {"EmptyV3D", [] { return WithEntry(21, {}); }, 2, {kRaisedError},
     "entry 21 (BODY.V3D): V3D data of 0 bytes has no counts", 0, 21},
};

class LoaderFailure : public LoaderTest, public ::testing::WithParamInterface<TFailureCase> {
 protected:
  // A failed load says its one message and error line, keeps its I/O code,
  // and leaves neither the archive open nor the loading window up.
  void ExpectTheEndingOf(const TFailureCase& C) {
    EXPECT_EQ(Messages, C.Messages);
    // Exactly one newline: a failure writes a single line to standard error.
    EXPECT_NE(ErrorLines.find(C.ErrorLine), std::string::npos) << ErrorLines;
    EXPECT_EQ(std::count(ErrorLines.begin(), ErrorLines.end(), '\n'), 1) << ErrorLines;
    EXPECT_EQ(Form->IoCode, C.IoCode);
    EXPECT_FALSE(Form->Scene.ArchiveFile.IsOpen());
    EXPECT_EQ(LoadingForm, nullptr);
  }
};

TEST_P(LoaderFailure, EndsWithItsMessageLineAndExitCode) {
  const TFailureCase& C = GetParam();
  // Only MissingArchive has no Archive function, so no file is saved and opening fails.
  if (C.Archive) Save(C.Archive());
  EXPECT_EQ(Load(), C.ExitCode);
  ExpectTheEndingOf(C);
}

// In steps, every failure ends the same way, in the step that meets it; the
// steps before it returned.
TEST_P(LoaderFailure, EndsTheSameInTheStepThatMeetsIt) {
  const TFailureCase& C = GetParam();
  if (C.Archive) Save(C.Archive());
  int Returned = 0;
  EXPECT_EQ(LoadInSteps(Returned), C.ExitCode);
  // The steps before the failing one returned. A failure in opening (Step 0) leaves Returned at
  // -1.
  EXPECT_EQ(Returned, C.Step - 1);
  // The gauge counts an entry as it begins, the scene once it is read.
  if (C.Step > 0) {
    // The last gauge value is the failing step, capped at 39, because the scene's step 40 is
    // counted only once the scene is read.
    EXPECT_EQ(Gauge.back(), std::make_pair(std::min(C.Step, 39), 40));
  }
  ExpectTheEndingOf(C);
}

// The archive's bytes from memory end every way the file does (but the
// file that is not there).
class LoaderFailureFromMemory : public LoaderFailure {};

TEST_P(LoaderFailureFromMemory, EndsAsFromTheFile) {
  const TFailureCase& C = GetParam();
  // Every case here has an archive, since FailuresWithAnArchive leaves out MissingArchive.
  Save(C.Archive());
  EXPECT_EQ(Load(true), C.ExitCode);
  ExpectTheEndingOf(C);
}

INSTANTIATE_TEST_SUITE_P(All, LoaderFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Keeps only the cases that build an archive, because loading from memory has no file that could
// be missing.
std::vector<TFailureCase> FailuresWithAnArchive() {
  std::vector<TFailureCase> Cases;
  for (const TFailureCase& C : kFailures)
    if (C.Archive) Cases.push_back(C);
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(All, LoaderFailureFromMemory, ::testing::ValuesIn(FailuresWithAnArchive()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A texture wider than 256 pixels keeps its full rows; a smaller archive
// entry order is never guessed: an unnamed picture larger than its use loads.
TEST_F(LoaderTest, LargerPicturesLoadUnchanged) {
  auto Entries = fixture::Entries();
  // Entry 8 becomes a 300 x 260 texture, larger than 256 either way; its last pixel sits at index
  // 300 * 260 - 1, so its rows keep their own width. Entry 17, which NarrowLogo shows is drawn at
  // 220 x 60, becomes 240 x 64 and still loads into Images[1].
  Entries[7] = fixture::Picture(300, 260, 0x0000FF);
  Entries[16] = fixture::Picture(240, 64, 0xFF0000);
  Save(WriteArchive(Entries));
  ASSERT_EQ(Load(), -1) << ErrorLines;
  EXPECT_NEAR(int(Form->SceneTextures[7][300 * 260 - 1] & 0xFF), 0xFF, 4);
  EXPECT_NEAR(int(Form->Images[1][240 * 64 - 1] >> 16 & 0xFF), 0xFF, 4);
}

}  // namespace

// kelvra-archive on archives made in code: what list prints for sound and
// damaged entries, what extract writes, and the exit status.
#include <filesystem>
#include <string>
#include <vector>

#include "loader/ArchiveFixture.h"
#include "loader/ArchiveToolRun.h"

namespace {

using archive_tool::ReadAll;
using archive_tool::RunTool;
using archive_tool::TRun;

class ArchiveTool : public archive_tool::ToolTest {
 protected:
  // Writes the archive as Kelvra.dat in the test's folder and returns the path for the tool's
  // command line. Every call overwrites the same file.
  std::string Save(const std::vector<uint8_t>& Archive) {
    const std::string Path = (Dir / "Kelvra.dat").string();
    SaveBytes(Path, Archive);
    return Path;
  }
};

// Entry 10 (index 9) becomes a 256 x 256 progressive picture, so one listing shows both baseline
// and progressive streams. Each expected fragment is searched for on its own, so the columns
// between fragments are not pinned.
TEST_F(ArchiveTool, ListsEveryEntryWithWhatItDecodesTo) {
  auto Entries = fixture::Entries();
  TJpegOptions Progressive;
  Progressive.Progressive = true;
  Entries[9] = fixture::Picture(256, 256, 0x123456, Progressive);
  const TRun Run = RunTool("list " + Save(WriteArchive(Entries)));
  EXPECT_EQ(Run.Status, 0) << Run.Output;
  for (const char* Line : {
           " 1  child_skin.jpg     texture ",
           "JPEG 16 x 8 colour baseline, padded to a 256 x 256 texture\n"
           "      note: read as 256 x 256 pixels, a picture 16 pixels wide shows out of shape\n",
           "10  TitleBack.jpg      texture ",
           "JPEG 256 x 256 colour progressive\n",
           "15  (picture 15)       picture         678 bytes  JPEG 320 x 200 colour baseline\n",
           "16  TitleSpot.spr      sprite           28 bytes  sprite 3 x 2\n",
           "35  TitleBack.v3d      V3D              40 bytes  V3D 3 vertices, 1 faces, texel block\n",
           "40  (main scene data)  scene ",
           "scene 1 cameras, 19 objects, 38 keys",
       })
    EXPECT_NE(Run.Output.find(Line), std::string::npos) << Line << "\n" << Run.Output;
  // Beyond the expected lines appearing, a sound archive must have no entry reported as damaged.
  EXPECT_EQ(Run.Output.find("DAMAGED"), std::string::npos) << Run.Output;
}

// One damaged-archive case: Name becomes the test's name, Archive builds the bytes, and Line is a
// fragment the listing must contain.
struct TDamage {
  const char* Name;
  std::vector<uint8_t> (*Archive)();
  const char* Line;
};

// Number is 1-based, as the tool prints entries: With(2, ...) replaces Entries()[1].
std::vector<uint8_t> With(int Number, std::vector<uint8_t> Content) {
  auto E = fixture::Entries();
  E[size_t(Number - 1)] = std::move(Content);
  return WriteArchive(E);
}

const TDamage kDamages[] = {
    {"CutInsideAnEntry",
     [] {
       auto A = fixture::Archive();
       // EntryOffset points at entry 17's 4-byte length field. Keeping 4 + 10 bytes leaves the
       // length whole and 10 content bytes, which matches "ends 10 bytes into this entry".
       A.resize(fixture::EntryOffset(fixture::Entries(), 17) + 4 + 10);
       return A;
     },
     "17  (picture 17)       picture         372 bytes  DAMAGED: the file ends 10 bytes into this "
     "entry"},
    {"CutInsideALength",
     [] {
       auto A = fixture::Archive();
       // Only 3 of the 4 length bytes survive, so the length itself cannot be read.
       A.resize(fixture::EntryOffset(fixture::Entries(), 21) + 3);
       return A;
     },
     "21  BODY.V3D           V3D       DAMAGED: the file ends inside the length field"},
    {"CorruptJpeg", [] { return With(2, {0xFF, 0xD8, 0xFF, 0xD9}); },
     " 2  kocsi_bal.jpg      texture           4 bytes  DAMAGED: JPEG stream rejected: "},
    {"NarrowPicture", [] { return With(18, fixture::Picture(99, 50)); },
     "DAMAGED: picture of 99 x 50 pixels is smaller than the 100 x 50 it is drawn at"},
    {"ShortSprite",
     [] {
       auto S = fixture::Sprite(3, 2);
       // A 3 x 2 sprite needs 28 bytes: a 4-byte size header plus 4 bytes for each of its 6
       // pixels. Keeping 10 gives the mismatch the line expects.
       S.resize(10);
       return With(16, S);
     },
     "DAMAGED: sprite of 3 x 2 pixels needs 28 bytes, the entry holds 10"},
    {"BadV3D", [] { return With(23, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0}); },
     "23  Floor.v3d          V3D              16 bytes  DAMAGED: face 1 names vertex 2, outside "
     "1..1"},
    {"SceneCutShort",
     [] {
       auto A = fixture::Archive();
       // Dropping the last 10 bytes cuts into entry 40, the scene data. The tool reports what it
       // read before the cut: 37 keys where the sound archive lists 38.
       A.resize(A.size() - 10);
       return A;
     },
     "DAMAGED: scene data cut short: \"File read error!(100)\" after scene 1 cameras, 19 objects, "
     "37 keys"},
};

// Takes the per-test folder and Save from ArchiveTool, and one TDamage as its parameter.
class ArchiveToolDamage : public ArchiveTool, public ::testing::WithParamInterface<TDamage> {};

// Every damage case must make list exit with status 1, print the case's fragment, and print the
// refusal sentence.
TEST_P(ArchiveToolDamage, NamesTheEntryAndFails) {
  const TRun Run = RunTool("list " + Save(GetParam().Archive()));
  EXPECT_EQ(Run.Status, 1) << Run.Output;
  EXPECT_NE(Run.Output.find(GetParam().Line), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("The show would refuse this archive."), std::string::npos);
}

// Each case's Name becomes the test name, so names must be unique and valid as test identifiers.
INSTANTIATE_TEST_SUITE_P(All, ArchiveToolDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Scene objects whose model or texture the archive lacks are noted: the
// show builds them without a model or leaves them out.
TEST_F(ArchiveTool, NotesSceneReferencesTheArchiveLacks) {
  // Builds a scene of two objects and stores it as entry 40 in place of the fixture's scene.
  TSceneData Scene;
  TSceneObjectRecord Object;
  Object.Name = "Lamp";
  Object.ModelFile = "LAMP.V3D";
  // A texture name carrying a folder path. The later check expects no texture note for Lamp at
  // all.
  Object.TextureFile = "D:\\art\\WoodRed.jpg";
  Scene.Objects.push_back(Object);
  Object.Name = "Bare";
  Object.ModelFile = "BODY.V3D";
  // A texture name made only of spaces must be noted as no texture named.
  Object.TextureFile = "   ";
  Scene.Objects.push_back(Object);
  const TRun Run = RunTool("list " + Save(With(40, WriteSceneData(Scene))));
  // Notes do not fail the listing: the status stays 0.
  EXPECT_EQ(Run.Status, 0) << Run.Output;
  EXPECT_NE(Run.Output.find("note: object \"Lamp\": model \"LAMP.V3D\" is not in the archive"),
            std::string::npos)
      << Run.Output;
  EXPECT_EQ(Run.Output.find("\"Lamp\": texture"), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("note: object \"Bare\": no texture named"), std::string::npos);
}

TEST_F(ArchiveTool, ExtractWritesEntriesUnderTheirLabels) {
  const auto Entries = fixture::Entries();
  const std::filesystem::path Out = Dir / "out";
  const TRun Run = RunTool("extract " + Save(WriteArchive(Entries)) + " " + Out.string());
  ASSERT_EQ(Run.Status, 0) << Run.Output;
  EXPECT_EQ(ReadAll(Out / "child_skin.jpg"), Entries[0]);
  // Unnamed pictures are written as pictureN.jpg with their 1-based entry number, so picture17.jpg
  // holds Entries[16].
  EXPECT_EQ(ReadAll(Out / "picture17.jpg"), Entries[16]);
  EXPECT_EQ(ReadAll(Out / "TitleSpot.spr"), Entries[15]);
  EXPECT_EQ(ReadAll(Out / "COLACAP.V3D"), Entries[38]);
  EXPECT_EQ(ReadAll(Out / "scene.dat"), Entries[39]);
  // Decoded pictures: PNG files of the picture's size (IHDR: width, height).
  for (auto [Name, Width, Height] : {std::tuple{"child_skin.png", 16, 8},
                                     std::tuple{"picture15.png", 320, 200},
                                     std::tuple{"picture20.png", 100, 50}}) {
    const auto Png = ReadAll(Out / Name);
    ASSERT_GE(Png.size(), 24u) << Name;
    // Bytes 1..3 of a PNG signature spell PNG. IHDR stores width and height big-endian at bytes
    // 16..19 and 20..23; only the low two bytes of each are read, which is enough for sizes below
    // 65536.
    EXPECT_EQ(std::string(Png.begin() + 1, Png.begin() + 4), "PNG");
    EXPECT_EQ(Png[18] << 8 | Png[19], Width) << Name;
    EXPECT_EQ(Png[22] << 8 | Png[23], Height) << Name;
  }
  // Counts only the direct children of the output folder: 40 entries + 19 PNGs + 19 OBJs +
  // scene.toml = 79.
  size_t Files = 0;
  for (auto It = std::filesystem::directory_iterator(Out); It != std::filesystem::directory_iterator(); ++It)
    ++Files;
  // Every entry, a PNG beside each picture, an OBJ beside each model and
  // scene.toml beside scene.dat.
  EXPECT_EQ(Files, 40u + 19u + 19u + 1u);
  EXPECT_TRUE(std::filesystem::exists(Out / "COLACAP.obj"));
  EXPECT_TRUE(std::filesystem::exists(Out / "Floor.obj"));
  EXPECT_TRUE(std::filesystem::exists(Out / "scene.toml"));
}

TEST_F(ArchiveTool, UsageAndFileErrors) {
  // Status 2 covers usage and file errors: no command, a command without an archive, an unknown
  // command, and an archive that cannot be opened.
  EXPECT_EQ(RunTool("").Status, 2);
  EXPECT_EQ(RunTool("list").Status, 2);
  EXPECT_EQ(RunTool("show " + Save(fixture::Archive())).Status, 2);
  const TRun Missing = RunTool("list " + (Dir / "none.dat").string());
  EXPECT_EQ(Missing.Status, 2);
  EXPECT_NE(Missing.Output.find("cannot open"), std::string::npos);
}

}  // namespace

// kelvra-archive pack: a folder as extract writes it becomes the same archive
// again; pictures given as PNG are encoded; a folder the show would refuse
// is named entry by entry and nothing is written.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "loader/ArchiveFixture.h"
#include "loader/ArchiveToolRun.h"
#include "tools/artwork/PngWriter.h"

namespace {

namespace fs = std::filesystem;
using archive_tool::ReadAll;
using archive_tool::RunTool;
using archive_tool::TRun;

// SetUp writes the fixture archive to Kelvra.dat and runs extract into show. A failed extract ends
// the test before any pack.
class ArchivePack : public archive_tool::ToolTest {
 protected:
  // The fixture archive extracted into Dir/show, as a user starts.
  void SetUp() override {
    ToolTest::SetUp();
    Original = fixture::Archive();
    SaveBytes((Dir / "Kelvra.dat").string(), Original);
    const TRun Extract = RunTool("extract " + (Dir / "Kelvra.dat").string() + " " + Show().string());
    ASSERT_EQ(Extract.Status, 0) << Extract.Output;
  }
  fs::path Show() const { return Dir / "show"; }
  fs::path Out() const { return Dir / "Mine.dat"; }
  TRun Pack() { return RunTool("pack " + Show().string() + " " + Out().string()); }

  // The exact bytes extract started from, for the round-trip comparison.
  std::vector<uint8_t> Original;
};

TEST_F(ArchivePack, ExtractedFolderPacksToTheSameBytes) {
  const TRun Run = Pack();
  ASSERT_EQ(Run.Status, 0) << Run.Output;
  EXPECT_EQ(ReadAll(Out()), Original);
  // The report must name the output file and the archive's full size.
  EXPECT_NE(Run.Output.find(Out().string() + ": " + std::to_string(Original.size()) + " bytes written"),
            std::string::npos)
      << Run.Output;
}

// A picture given only as PNG is encoded with the archive's own settings;
// where the PNG beside a JPEG still shows the JPEG's picture, the JPEG is kept.
TEST_F(ArchivePack, PngPicturesAreEncoded) {
  TPicture Wood{256, 256, std::vector<uint32_t>(256 * 256)};
  // A deterministic pattern, so the expected JPEG can be encoded again from the same pixels.
  for (size_t I = 0; I < Wood.Pixels.size(); ++I) Wood.Pixels[I] = uint32_t(I * 2654435761u) & 0xC08040;
  // With the JPEG gone, pack has only the PNG and must encode it.
  fs::remove(Show() / "WoodRed.jpg");
  SavePng((Show() / "WoodRed.png").string(), Wood);
  TPicture Logo{300, 80, std::vector<uint32_t>(300 * 80, 0xFFD020)};
  fs::remove(Show() / "picture17.jpg");
  SavePng((Show() / "picture17.png").string(), Logo);

  const TRun Run = Pack();
  ASSERT_EQ(Run.Status, 0) << Run.Output;
  auto Expected = fixture::Entries();
  // Entries are 0-based here, so 5 and 16 are archive entries 6 and 17.
  Expected[5] = EncodeJpeg(Wood.Pixels, 256, 256, kArchivePictureOptions);
  Expected[16] = EncodeJpeg(Logo.Pixels, 300, 80, kArchivePictureOptions);
  EXPECT_EQ(ReadAll(Out()), WriteArchive(Expected));
  EXPECT_NE(Run.Output.find("JPEG 256 x 256 colour baseline, encoded from WoodRed.png"), std::string::npos)
      << Run.Output;
  // Accepted, as the show accepts it, with a word on how it will look.
  EXPECT_NE(Run.Output.find("JPEG 300 x 80 colour baseline, encoded from picture17.png\n      note: drawn as "
                            "220 x 60 pixels, a picture 300 pixels wide shows out of shape"),
            std::string::npos)
      << Run.Output;
}

// One refusal case: how the extracted folder is changed, and a substring the report must contain.
struct TRefusal {
  const char* Name;
  std::function<void(const fs::path& Show)> Change;
  const char* Line;  // what the report says about the entry
};

// Keeps only the first Bytes bytes of the file.
void Truncate(const fs::path& File, size_t Bytes) {
  auto Content = ReadAll(File);
  Content.resize(Bytes);
  SaveBytes(File.string(), Content);
}

const TRefusal kRefusals[] = {
    {"DamagedPng",
     [](const fs::path& Show) {
       fs::remove(Show / "WoodRed.jpg");
       Truncate(Show / "WoodRed.png", 60);
     },
     " 6  WoodRed.jpg        DAMAGED: WoodRed.png: damaged PNG file: "},
    {"DamagedJpeg",
     [](const fs::path& Show) {
       fs::remove(Show / "kocsi_bal.png");
       // Only a start marker and an end marker, 4 bytes with no picture between them.
       SaveBytes((Show / "kocsi_bal.jpg").string(), std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9});
     },
     " 2  kocsi_bal.jpg      texture           4 bytes  DAMAGED: kocsi_bal.jpg: JPEG stream rejected: "},
    {"PictureTooSmall",
     [](const fs::path& Show) {
       fs::remove(Show / "picture18.jpg");
       // One pixel narrower than the 100 x 50 the picture is drawn at.
       SavePng((Show / "picture18.png").string(), TPicture{99, 50, std::vector<uint32_t>(99 * 50)});
     },
     "DAMAGED: picture18.png: picture of 99 x 50 pixels is smaller than the 100 x 50 it is drawn at"},
    {"JpegAndPngDisagree",
     [](const fs::path& Show) {
       // A white 16 x 8 PNG, the size Entries gives named pictures, next to a JPEG of another
       // colour.
       SavePng((Show / "Marble1.png").string(), TPicture{16, 8, std::vector<uint32_t>(16 * 8, 0xFFFFFF)});
     },
     " 8  Marble1.JPG        REFUSED: Marble1.JPG and Marble1.png show different pictures: remove the one "
     "that should not be packed"},
    {"MissingModel",
     [](const fs::path& Show) {
       fs::remove(Show / "COLACAP.V3D");
       fs::remove(Show / "COLACAP.obj");
     },
     "39  COLACAP.V3D        MISSING: neither COLACAP.V3D nor COLACAP.obj is in the folder"},
    {"MissingPicture",
     [](const fs::path& Show) {
       fs::remove(Show / "picture15.jpg");
       fs::remove(Show / "picture15.png");
     },
     "15  (picture 15)       MISSING: neither picture15.jpg nor picture15.png is in the folder"},
    {"InvalidModel",
     [](const fs::path& Show) {
       fs::remove(Show / "Floor.obj");
       // The header gives one vertex and one face. The vertex is (0,0,0) and the face names
       // vertices 1, 1 and 2.
       SaveBytes((Show / "Floor.v3d").string(),
                 std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0});
     },
     "23  Floor.v3d          V3D              16 bytes  DAMAGED: Floor.v3d: face 1 names vertex 2, outside 1..1"},
    {"ShortSprite", [](const fs::path& Show) { Truncate(Show / "TitleSpot.spr", 10); },
     "DAMAGED: TitleSpot.spr: sprite of 3 x 2 pixels needs 28 bytes, the entry holds 10"},
    {"SceneCutShort",
     [](const fs::path& Show) {
       // With scene.toml gone, the shortened scene.dat is what pack must read.
       fs::remove(Show / "scene.toml");
       Truncate(Show / "scene.dat", ReadAll(Show / "scene.dat").size() - 10);
     },
     "DAMAGED: scene.dat: scene data cut short: \"File read error!(100)\""},
};

class ArchivePackRefusal : public ArchivePack, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(ArchivePackRefusal, NamesTheEntryAndWritesNothing) {
  // Applies the case's change to the folder SetUp extracted.
  GetParam().Change(Show());
  const TRun Run = Pack();
  // Status 1 means the folder was refused. Usage and file errors give 2.
  EXPECT_EQ(Run.Status, 1) << Run.Output;
  EXPECT_NE(Run.Output.find(GetParam().Line), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("Nothing written: the show would refuse this archive."), std::string::npos);
  // Every other entry is still checked and reported.
  EXPECT_NE(Run.Output.find("40  (main scene data)"), std::string::npos) << Run.Output;
  EXPECT_FALSE(fs::exists(Out()));
  // No partial or temporary file containing Mine.dat may remain in the folder either.
  for (const auto& File : fs::directory_iterator(Dir))
    EXPECT_EQ(File.path().filename().string().find("Mine.dat"), std::string::npos) << File.path();
}

// Each instance is named after its case, so a failure names the refusal.
INSTANTIATE_TEST_SUITE_P(All, ArchivePackRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ArchivePack, UsageAndFileErrors) {
  const TRun NoFolder = RunTool("pack " + (Dir / "none").string() + " " + Out().string());
  EXPECT_EQ(NoFolder.Status, 2);
  EXPECT_NE(NoFolder.Output.find("is not a folder"), std::string::npos) << NoFolder.Output;
  // A missing output path is a usage error.
  EXPECT_EQ(RunTool("pack " + Show().string()).Status, 2);
  // The output's folder does not exist: nothing is left behind.
  const TRun Unwritable = RunTool("pack " + Show().string() + " " + (Dir / "no/such/Mine.dat").string());
  EXPECT_EQ(Unwritable.Status, 2) << Unwritable.Output;
  EXPECT_NE(Unwritable.Output.find("kelvra-archive: "), std::string::npos);
  // Pack must not create the missing folders on its way to failing.
  EXPECT_FALSE(fs::exists(Dir / "no"));
}

}  // namespace

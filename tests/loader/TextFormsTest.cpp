// Models as OBJ and the scene as scene.toml: the show's own archive goes
// through its text forms and back byte for byte; what pack makes of OBJ and
// TOML a user writes, and what it refuses, line by line; and the README's
// worked example, played.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "loader/ArchiveFixture.h"
#include "loader/ArchiveToolRun.h"
#include "tools/archive/ArchiveCheck.h"
#include "tools/archive/ArchivePack.h"
#include "tools/archive/ObjModel.h"
#include "tools/archive/SceneToml.h"

namespace {

namespace fs = std::filesystem;
using archive_tool::ReadAll;
using archive_tool::RunTool;
using archive_tool::TRun;

// Binary mode, so "\r\n" in a case's text reaches the file unchanged.
void SaveText(const fs::path& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Text;
}

std::string ReadText(const fs::path& Path) {
  const auto Bytes = ReadAll(Path);
  return std::string(Bytes.begin(), Bytes.end());
}

// Every report line gets its own "\n", so an expected phrase may span two report lines.
std::string Joined(const std::vector<std::string>& Lines) {
  std::string Out;
  for (const std::string& L : Lines) Out += L + "\n";
  return Out;
}

// The 1-based number of the first line of Text that starts with Start.
int LineStarting(const std::string& Text, const std::string& Start) {
  int Line = 1;
  // At moves to just past each "\n". The break below stops the loop at the last line, where find
  // would give npos and npos + 1 would wrap At back to 0 forever.
  for (size_t At = 0; At < Text.size(); At = Text.find('\n', At) + 1, ++Line) {
    if (Text.compare(At, Start.size(), Start) == 0) return Line;
    if (Text.find('\n', At) == std::string::npos) break;
  }
  // -1 means no line starts with Start.
  return -1;
}

// ---- the show's own archive ----

const fs::path kShowArchive = fs::path(KELVRA_DATA_DIR) / "Kelvra.dat";

// Each entry with a text form goes to OBJ or TOML and back. It must return the exact original
// bytes, with no notes either way.
TEST(ShowTextForms, EveryModelAndTheSceneComeBackByteForByte) {
  const auto Archive = ReadAll(kShowArchive);
  ASSERT_FALSE(Archive.empty()) << kShowArchive;
  const TArchiveCheck Check = CheckArchive(Archive);
  ASSERT_FALSE(Check.Damaged);
  int Models = 0;
  for (const TEntryCheck& E : Check.Entries) {
    // Entries with no text form, such as pictures and sprites, are not part of this round trip.
    if (EntryTextName(E.Number).empty()) continue;
    const std::vector<uint8_t> Bytes(E.Data, E.Data + E.Length);
    std::string Text, Error;
    std::vector<std::string> Notes;
    TTextForm Back;
    if (IsModelEntry(E.Number)) {
      ++Models;
      ASSERT_TRUE(V3DToObj(E.Data, E.Length, EntryFileName(E.Number), Text, Notes, Error)) << Error;
      Back = ObjToV3D(Text, EntryTextName(E.Number));
    } else {
      ASSERT_TRUE(SceneToToml(E.Data, E.Length, Text, Notes, Error)) << Error;
      const auto Any = [](const std::string&) { return true; };
      Back = TomlToScene(Text, "scene.toml", Any, Any);
    }
    // gtest evaluates the streamed message only when the check fails, so front() is reached only
    // when Notes has an entry.
    EXPECT_TRUE(Notes.empty()) << EntryName(E.Number) << ": " << Notes.front();
    ASSERT_TRUE(Back.Ok()) << Back.Error;
    EXPECT_EQ(Back.Bytes, Bytes) << EntryName(E.Number);
    EXPECT_TRUE(Back.Notes.empty()) << EntryName(E.Number) << ": " << Back.Notes.front();
  }
  // The show's archive holds 19 model entries.
  EXPECT_EQ(Models, 19);
}

// Each test gets the show's archive extracted into Dir/show, with binaries and text forms side by
// side.
class ShowFolder : public archive_tool::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    const TRun Extract = RunTool("extract " + kShowArchive.string() + " " + Show().string());
    ASSERT_EQ(Extract.Status, 0) << Extract.Output;
    // The show's data has nothing where the scene's unused bytes are.
    EXPECT_EQ(Extract.Output.find("note:"), std::string::npos) << Extract.Output;
  }
  fs::path Show() const { return Dir / "show"; }
};

// With every binary that has a text form deleted, pack must rebuild the show's archive byte for
// byte from OBJ and TOML alone.
TEST_F(ShowFolder, TextFormsAloneMakeTheOriginalArchive) {
  for (int Number = 1; Number <= kResourceCount; ++Number)
    if (!EntryTextName(Number).empty()) {
      ASSERT_TRUE(fs::remove(Show() / EntryFileName(Number)));
    }
  const TRun Run = RunTool("pack " + Show().string() + " " + (Dir / "Mine.dat").string());
  ASSERT_EQ(Run.Status, 0) << Run.Output;
  EXPECT_NE(Run.Output.find("made from JIV.obj"), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("made from scene.toml"), std::string::npos) << Run.Output;
  EXPECT_EQ(ReadAll(Dir / "Mine.dat"), ReadAll(kShowArchive));
}

// README, "Make your own show": one model replaced by a cube, the first
// camera moved, packed and played; the frame at the same clock changes.
TEST_F(ShowFolder, WorkedExampleChangesTheFrame) {
#ifndef KELVRA_PROGRAM
  GTEST_SKIP() << "the program is not built here";
#else
  // The V3D goes, so pack must take JIV.obj: a 60-unit cube of 8 corners with one quad per side,
  // each using the 4 texels.
  fs::remove(Show() / "JIV.V3D");
  SaveText(Show() / "JIV.obj",
           "v -30 -30 -30\nv 30 -30 -30\nv 30 30 -30\nv -30 30 -30\n"
           "v -30 -30 30\nv 30 -30 30\nv 30 30 30\nv -30 30 30\n"
           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "f 1/1 2/2 3/3 4/4\nf 6/1 5/2 8/3 7/4\nf 5/1 1/2 4/3 8/4\n"
           "f 2/1 6/2 7/3 3/4\nf 4/1 3/2 7/3 8/4\nf 5/1 6/2 2/3 1/4\n");
  // Without scene.dat, pack builds the scene from the edited scene.toml.
  fs::remove(Show() / "scene.dat");
  std::string Scene = ReadText(Show() / "scene.toml");
  const std::string Camera = "name = \"Camera 1\"\nposition = { x = 0, y = 0, z = 0 }";
  ASSERT_NE(Scene.find(Camera), std::string::npos);
  // Moves the first camera from y 0 to y -60.
  Scene.replace(Scene.find(Camera), Camera.size(), "name = \"Camera 1\"\nposition = { x = 0, y = -60, z = 0 }");
  SaveText(Show() / "scene.toml", Scene);
  // Packs into the folder as Kelvra.dat, the archive name the program looks for under --data.
  const TRun Pack = RunTool("pack " + Show().string() + " " + (Show() / "Kelvra.dat").string());
  ASSERT_EQ(Pack.Status, 0) << Pack.Output;
  // Both runs play the same song, whose position is part of the compared clock.
  fs::copy_file(fs::path(KELVRA_DATA_DIR) / "Kelvra.xm", Show() / "Kelvra.xm");

  // Two seconds into the scene at 20 frames a second: the first camera's turn.
  auto Frame = [&](const fs::path& Data, const std::string& Name) {
    // Each run captures into its own folder under Dir and keeps its output in a log next to it. A
    // failure shows that log.
    const fs::path Out = Dir / Name;
    const std::string Command = std::string(KELVRA_PROGRAM) + " --data " + Data.string() + " --capture " +
                                Out.string() +
                                " --resolution 320x200 --fps 20 --start-position 3 --max-seconds 2 --frames 20"
                                " > " + (Dir / (Name + ".log")).string() + " 2>&1";
    const int Status = std::system(Command.c_str());
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << ReadText(Dir / (Name + ".log"));
    // Frame 20, two seconds in at 20 frames a second, the time the clock comparison below checks.
    return ReadAll(Out / "frame_000020.png");
  };
  const auto Original = Frame(KELVRA_DATA_DIR, "original");
  const auto Mine = Frame(Show(), "mine");
  ASSERT_FALSE(Original.empty());
  ASSERT_FALSE(Mine.empty());
  // The cube and the moved camera must make a visible difference.
  EXPECT_NE(Original, Mine);
  // The same clock in both: frame 20's time, song position, row and part.
  auto Clock = [&](const std::string& Name) {
    const std::string T = ReadText(Dir / Name / "timeline.tsv");
    const size_t At = T.find("\n20\t");
    // The slice runs from the newline before row "20" to the last tab of that row. It keeps every
    // column but the last, so the runs must agree on all the others.
    return At == std::string::npos ? std::string() : T.substr(At, T.find_last_of('\t', T.find('\n', At + 1)) - At);
  };
  EXPECT_FALSE(Clock("original").empty());
  EXPECT_EQ(Clock("original"), Clock("mine"));
#endif
}

// ---- what pack makes of a user's OBJ and TOML ----

// The fixture archive extracted once; every case packs a copy.
class TextFormCase : public archive_tool::ToolTest {
 protected:
  // The fixture archive is written and extracted fresh for each test, so a case's edits never
  // reach another.
  void SetUp() override {
    ToolTest::SetUp();
    SaveBytes((Dir / "Kelvra.dat").string(), fixture::Archive());
    const TRun Extract = RunTool("extract " + (Dir / "Kelvra.dat").string() + " " + Show().string());
    ASSERT_EQ(Extract.Status, 0) << Extract.Output;
  }
  fs::path Show() const { return Dir / "show"; }

  // Number counts from 1, like the archive's entries.
  std::vector<uint8_t> ArchiveWith(int Number, const std::vector<uint8_t>& Content) const {
    auto Entries = fixture::Entries();
    Entries[size_t(Number - 1)] = Content;
    return WriteArchive(Entries);
  }
};

struct TObjCase {
  const char* Name;
  std::string Obj;
  const char* Line;  // what pack says about the model
  TV3DMesh Mesh;     // what it packs, when it is taken (no vertices: refused)
};

// T, when given, holds one texel pair per vertex; empty means no texel block.
TV3DMesh Mesh(std::vector<std::array<int32_t, 3>> V, std::vector<std::array<int32_t, 3>> F,
              std::vector<std::array<int32_t, 2>> T = {}) {
  return TV3DMesh{std::move(V), std::move(F), std::move(T)};
}

// NegativeIndices reaches it with "f -4 -2 -1" after the fourth v, which names vertices 1, 3 and
// 4.
const std::vector<std::array<int32_t, 3>> kSquare = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

std::string ManyVertices() {
  std::string S;
  for (int I = 0; I < 32768; ++I) S += "v 0 0 0\n";
  return S + "f 1 2 3\n";
}

// A texel u, v becomes u × 256, (1 − v) × 256; "vt 0.5 0.25" gives 128, 192. In SeamVertex, vertex
// 1 is used with vt 1 and vt 4, so it becomes vertex 5 with texel 0, 256. Coordinates round to the
// nearest whole unit: 32767.4 fits, but 32767.6 gives 32768 and is refused. A fan from the first
// corner gives a pentagon 3 triangles. 32768 vertices is one over the limit, so the refusal names
// the last v line.
const TObjCase kObjCases[] = {
    {"Quad", "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nf 1 2 3 4\n",
     "made from Floor.obj\n      note: Floor.obj: 1 polygons split into triangles",
     Mesh(kSquare, {{1, 2, 3}, {1, 3, 4}})},
    {"PentagonFan", "v 0 0 0\nv 10 0 0\nv 12 8 0\nv 5 14 0\nv -2 8 0\nf 1 2 3 4 5\n",
     "V3D 5 vertices, 3 faces, no texel block, made from Floor.obj",
     Mesh({{0, 0, 0}, {10, 0, 0}, {12, 8, 0}, {5, 14, 0}, {-2, 8, 0}}, {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}})},
    {"NegativeIndices", "v 0 0 0\nv 10 0 0\nv 10 10 0\nf -3 -2 -1\nv 0 10 0\nf -4 -2 -1\n",
     "V3D 4 vertices, 2 faces, no texel block, made from Floor.obj",
     Mesh(kSquare, {{1, 2, 3}, {1, 3, 4}})},
    {"TexelsOnEveryCorner", "v 0 0 0\nv 10 0 0\nv 10 10 0\nvt 0 1\nvt 0.5 1\nvt 0.5 0.25\nf 1/1 2/2 3/3\n",
     "V3D 3 vertices, 1 faces, texel block, made from Floor.obj",
     Mesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {{1, 2, 3}}, {{0, 0}, {128, 0}, {128, 192}})},
    {"SeamVertex",
     "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nvt 0 1\nvt 1 1\nvt 1 0\nvt 0 0\nf 1/1 2/2 3/3\nf 1/4 3/3 4/2\n",
     "note: Floor.obj: 1 vertices with two texel coordinates made into two vertices",
     Mesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, {{1, 2, 3}, {5, 3, 4}},
          {{0, 0}, {256, 0}, {256, 256}, {256, 0}, {0, 256}})},
    {"NotWhole", "v 0.4 0 0\nv 10 -0.25 0\nv 10 10 0\nf 1 2 3\n",
     "note: Floor.obj: 2 vertices rounded to whole file units, moved by at most 0.4",
     Mesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {{1, 2, 3}})},
    {"NoFinalNewline", "v 0 0 0\nv 10 0 0\nv 10 10 0\nf 1 2 3", "made from Floor.obj",
     Mesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {{1, 2, 3}})},
    {"WindowsLineEnds", "v 0 0 0\r\nv 10 0 0\r\nv 10 10 0\r\nf 1 2 3\r\n", "made from Floor.obj",
     Mesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {{1, 2, 3}})},
    {"Materials", "mtllib box.mtl\nv 0 0 0\nv 10 0 0\nv 10 10 0\nusemtl red\nf 1 2 3\n",
     "note: Floor.obj line 1: materials (mtllib, usemtl) are ignored; the scene chooses the texture",
     Mesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {{1, 2, 3}})},
    {"PartialTexels", "v 0 0 0\nv 10 0 0\nv 10 10 0\nvt 0 0\nf 1/1 2/1 3/1\nf 1/1 2 3/1\n",
     "REFUSED: Floor.obj line 6: vt on some corners but not others (line 5 has them, this corner not)", {}},
    {"OutOfRange", "v 0 0 0\nv 32767.4 0 0\nv 32767.6 0 0\nf 1 2 3\n",
     "REFUSED: Floor.obj line 3: coordinate 32767.600000 is outside -32768..32767 after rounding", {}},
    {"IndexOutOfRange", "v 0 0 0\nv 10 0 0\nv 10 10 0\n\nf 1 2 9\n",
     "REFUSED: Floor.obj line 5: the face names vertex 9, the file has 3 vertices", {}},
    {"RelativeIndexTooFar", "v 0 0 0\nv 10 0 0\nv 10 10 0\nf -4 -2 -1\n",
     "REFUSED: Floor.obj line 4: the face names a vertex before the first", {}},
    {"IndexZero", "v 0 0 0\nv 10 0 0\nv 10 10 0\nf 0 1 2\n",
     "REFUSED: Floor.obj line 4: corner \"0\" names number 0; OBJ counts from 1", {}},
    {"TexelIndexOutOfRange", "v 0 0 0\nv 10 0 0\nv 10 10 0\nvt 0 0\nf 1/1 2/2 3/1\n",
     "REFUSED: Floor.obj line 5: the face names vt 2, the file has 1", {}},
    {"Empty", "", "REFUSED: Floor.obj (all 0 lines): no faces; a model needs at least one triangle", {}},
    {"OnlyVertices", "v 0 0 0\nv 1 1 1\n", "REFUSED: Floor.obj (all 2 lines): no faces", {}},
    {"NotANumber", "v 0 0 0\nv 10 zero 0\nv 10 10 0\nf 1 2 3\n",
     "REFUSED: Floor.obj line 2: \"zero\" is not a number", {}},
    {"NotANumberWindows", "v 0 0 0\r\n# comment\r\nv 10 0 0\r\nv 10 10 0\r\nf 1 2 x\r\n",
     "REFUSED: Floor.obj line 5: corner \"x\" is not a vertex number", {}},
    {"TooManyVertices", ManyVertices(), "REFUSED: Floor.obj line 32768: more than 32767 vertices (the file has 32768)",
     {}},
};

class ObjCases : public TextFormCase, public ::testing::WithParamInterface<TObjCase> {};

TEST_P(ObjCases, PackTakesOrRefusesWithTheLine) {
  const TObjCase& C = GetParam();
  // Without Floor.v3d, entry 23 can only come from the case's Floor.obj.
  fs::remove(Show() / "Floor.v3d");
  SaveText(Show() / "Floor.obj", C.Obj);
  const TPackResult Result = AssembleArchive(Show().string());
  const std::string Report = Joined(Result.Lines);
  // The report lists entry 23 whether the model is taken or refused.
  EXPECT_NE(Report.find(std::string("23  Floor.v3d  ")), std::string::npos) << Report;
  EXPECT_NE(Report.find(C.Line), std::string::npos) << Report;
  if (C.Mesh.Vertices.empty()) {
    // A refusal fails the whole pack with status 1 and yields no archive.
    EXPECT_EQ(Result.Status, 1) << Report;
    EXPECT_TRUE(Result.Archive.empty());
  } else {
    ASSERT_EQ(Result.Status, 0) << Report;
    // A taken model must equal the fixture archive with only entry 23 replaced.
    EXPECT_EQ(Result.Archive, ArchiveWith(23, WriteV3D(C.Mesh)));
  }
}

INSTANTIATE_TEST_SUITE_P(All, ObjCases, ::testing::ValuesIn(kObjCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Both forms in the folder: the V3D goes in as long as the OBJ describes it.
TEST_F(TextFormCase, ModelInBothFormsMustAgree) {
  TRun Run = RunTool("pack " + Show().string() + " " + (Dir / "Mine.dat").string());
  ASSERT_EQ(Run.Status, 0) << Run.Output;
  // With the extracted Floor.v3d and Floor.obj both present and agreeing, the archive comes out
  // unchanged.
  EXPECT_EQ(ReadAll(Dir / "Mine.dat"), fixture::Archive());
  // A third vertex at y 11 makes the OBJ describe a different model from the V3D beside it.
  SaveText(Show() / "Floor.obj", "v 0 0 0\nv 10 0 0\nv 0 11 0\nvt 0 1\nvt 1 1\nvt 0 0\nf 1/1 2/2 3/3\n");
  const TPackResult Result = AssembleArchive(Show().string());
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Joined(Result.Lines).find("23  Floor.v3d          REFUSED: Floor.v3d and Floor.obj describe different "
                                      "models: remove the one that should not be packed"),
            std::string::npos)
      << Joined(Result.Lines);
}

// Edits of the extracted scene.toml: the camera is "Start" at z = -500.
struct TTomlCase {
  const char* Name;
  const char* Find;     // a line of the extracted file ...
  const char* Replace;  // ... and what it becomes
  const char* Line;     // what pack says, "@" standing for the line's number
  std::function<void(TSceneData&)> Expect;  // the scene it packs; empty: refused
};

// "increasing" packs as 1 and "decreasing" as 2, while a plain number goes in as is. MovedCamera
// puts the lowest 32-bit value in z, which must be taken; Beyond32Bits shows one past the top
// refused.
const TTomlCase kTomlCases[] = {
    {"Directions", "approach = { z = \"none\", y = \"none\", x = \"none\" }",
     "approach = { z = \"increasing\", y = 7, x = \"decreasing\" }", "made from scene.toml",
     [](TSceneData& S) {
       S.Cameras[0].Motion.ApproachDirZ = 1;
       S.Cameras[0].Motion.ApproachDirY = 7;
       S.Cameras[0].Motion.ApproachDirX = 2;
     }},
    {"RawDirectionWrittenBack", "turn_direction = { z = \"none\", y = \"none\", x = \"none\" }",
     "turn_direction = { z = 2, y = 1, x = 0 }", "made from scene.toml",
     [](TSceneData& S) {
       // TurnDirX keeps its decoded "none" value, so writing x = 0 back leaving it alone shows
       // "none" is 0.
       S.Cameras[0].Motion.TurnDirZ = 2;
       S.Cameras[0].Motion.TurnDirY = 1;
     }},
    {"MovedCamera", "position = { x = 0, y = 0, z = -500 }", "position = { x = 5, y = -60, z = -2147483648 }",
     "made from scene.toml",
     [](TSceneData& S) {
       S.Cameras[0].Motion.X = 5;
       S.Cameras[0].Motion.Y = -60;
       S.Cameras[0].Motion.Z = INT32_MIN;
     }},
    {"UnknownKey", "turn_y = 0", "colour = 3\nturn_y = 0",
     "REFUSED: scene.toml line @, key colour of camera 1: unknown key", {}},
    {"UnknownInnerKey", "position = { x = 0, y = 0, z = -500 }", "position = { x = 0, y = 0, zz = -500 }",
     "REFUSED: scene.toml line @, key position.zz of camera 1: unknown key", {}},
    {"UnknownTable", "[[camera]]", "[[camra]]", "REFUSED: scene.toml line @, key camra: unknown key", {}},
    {"MissingField", "travel_time_ms = 1000", "", "REFUSED: scene.toml line @: camera 1 has no travel_time_ms", {}},
    {"NegativeTime", "travel_time_ms = 1000", "travel_time_ms = -1",
     "REFUSED: scene.toml line @, key travel_time_ms of camera 1: -1 is outside 0..4294967295", {}},
    {"Beyond32Bits", "position = { x = 0, y = 0, z = -500 }", "position = { x = 2147483648, y = 0, z = -500 }",
     "REFUSED: scene.toml line @, key position.x of camera 1: 2147483648 is outside -2147483648..2147483647", {}},
    {"ByteOutOfRange", "approach = { z = \"none\", y = \"none\", x = \"none\" }",
     "approach = { z = 256, y = \"none\", x = \"none\" }",
     "REFUSED: scene.toml line @, key approach.z of camera 1: 256 is outside 0..255", {}},
    {"UnknownDirection", "approach = { z = \"none\", y = \"none\", x = \"none\" }",
     "approach = { z = \"up\", y = \"none\", x = \"none\" }",
     "REFUSED: scene.toml line @, key approach.z of camera 1: \"up\" is not \"increasing\", \"decreasing\" or "
     "\"none\"",
     {}},
    {"NameTooLong", "name = \"Start\"", "name = \"A camera with a long name\"",
     "REFUSED: scene.toml line @, key name of camera 1: \"A camera with a long name\" is longer than the 20 "
     "characters it has room for",
     {}},
    {"WrongType", "travel_time_ms = 1000", "travel_time_ms = \"1000\"",
     "REFUSED: scene.toml line @, key travel_time_ms of camera 1: a whole number is needed, not a string", {}},
    {"WrongTypeFraction", "turn_y = 0", "turn_y = 0.5",
     "REFUSED: scene.toml line @, key turn_y of camera 1: a whole number is needed, not a number with a fraction",
     {}},
    {"ModelNotInFolder", "model = \"C:\\\\models\\\\BODY.V3D\"", "model = \"C:\\\\models\\\\BOYD.V3D\"",
     "REFUSED: scene.toml line @, key model of object 1: \"C:\\models\\BOYD.V3D\" is not in the folder", {}},
    {"TextureNotInFolder", "texture = \"child_skin.jpg\"", "texture = \"child_skn.jpg\"",
     "REFUSED: scene.toml line @, key texture of object 1: \"child_skn.jpg\" is not in the folder", {}},
    {"NoTexture", "texture = \"child_skin.jpg\"", "texture = \"\"",
     "note: object \"CHILD BODY\": no texture named", [](TSceneData& S) { S.Objects[0].TextureFile = ""; }},
    {"NotToml", "turn_y = 0", "turn_y = = 0", "REFUSED: scene.toml line @: ", {}},
};

class TomlCases : public TextFormCase, public ::testing::WithParamInterface<TTomlCase> {};

TEST_P(TomlCases, PackTakesOrRefusesWithTheLineAndKey) {
  const TTomlCase& C = GetParam();
  // Without scene.dat, pack must build entry 40 from the edited scene.toml.
  fs::remove(Show() / "scene.dat");
  std::string Text = ReadText(Show() / "scene.toml");
  const size_t At = Text.find(C.Find);
  ASSERT_NE(At, std::string::npos) << C.Find;
  // Counted before the edit; the replacement starts where Find stood, so this is also the number
  // of its first line.
  const int Line = LineStarting(Text, C.Find);
  // An empty Replace also removes the line's "\n", so the key vanishes without leaving a blank
  // line.
  Text.replace(At, std::string(C.Find).size() + (C.Replace[0] == 0 ? 1 : 0), C.Replace);
  SaveText(Show() / "scene.toml", Text);

  const TPackResult Result = AssembleArchive(Show().string());
  const std::string Report = Joined(Result.Lines);
  std::string Expected = C.Line;
  if (Expected.find('@') != std::string::npos)
    // A missing field is named at its table's line, the camera's header.
    Expected.replace(Expected.find('@'), 1,
                     std::to_string(std::string(C.Name) == "MissingField" ? LineStarting(Text, "[[camera]]") : Line));
  EXPECT_NE(Report.find(Expected), std::string::npos) << Report;
  // Entry 40 is reported whether the scene is taken or refused.
  EXPECT_NE(Report.find("40  (main scene data)"), std::string::npos) << Report;
  if (!C.Expect) {
    EXPECT_EQ(Result.Status, 1) << Report;
    return;
  }
  ASSERT_EQ(Result.Status, 0) << Report;
  // The expected archive is the fixture scene, decoded, edited by the case and encoded again at
  // entry 40.
  const auto Original = fixture::SceneData();
  TSceneData Scene;
  size_t Used = 0;
  std::string Error;
  ASSERT_TRUE(DecodeSceneData(Original.data(), Original.size(), Scene, Used, Error)) << Error;
  C.Expect(Scene);
  EXPECT_EQ(Result.Archive, ArchiveWith(40, WriteSceneData(Scene)));
}

INSTANTIATE_TEST_SUITE_P(All, TomlCases, ::testing::ValuesIn(kTomlCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Scene data with something where the show reads nothing: extract says the
// text leaves it out, and the binary still goes in while it is there.
TEST_F(TextFormCase, UnusedSceneBytesAreNamedAndLeftOut) {
  auto Scene = fixture::SceneData();
  // Five bytes the show does not read are set: one in the header and one in the camera record,
  // plus three appended.
  Scene[3] = 0x5A;                       // first header block
  Scene[724 + 21] = 0x11;                // camera record, unused after the name
  Scene.insert(Scene.end(), {1, 2, 3});  // after the data
  SaveBytes((Dir / "Odd.dat").string(), ArchiveWith(40, Scene));
  const TRun Extract = RunTool("extract " + (Dir / "Odd.dat").string() + " " + (Dir / "odd").string());
  ASSERT_EQ(Extract.Status, 0) << Extract.Output;
  EXPECT_NE(Extract.Output.find("note: scene.toml leaves out 5 bytes of scene.dat that the show does not read"),
            std::string::npos)
      << Extract.Output;
  // While scene.dat is in the folder, pack takes it with the odd bytes included.
  TPackResult Result = AssembleArchive((Dir / "odd").string());
  ASSERT_EQ(Result.Status, 0) << Joined(Result.Lines);
  EXPECT_EQ(Result.Archive, ArchiveWith(40, Scene));
  fs::remove(Dir / "odd" / "scene.dat");
  Result = AssembleArchive((Dir / "odd").string());
  ASSERT_EQ(Result.Status, 0) << Joined(Result.Lines);
  // From scene.toml alone the five bytes are gone, so entry 40 is the fixture's scene again.
  EXPECT_EQ(Result.Archive, ArchiveWith(40, fixture::SceneData()));
}

}  // namespace

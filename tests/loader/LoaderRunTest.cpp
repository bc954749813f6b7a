// The program itself on archives made in code, headless: every way the
// archive can fail ends the process with its exit code and its message (on
// standard error, as --no-dialogs shows messages), and a sound archive loads
// through to the music check.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "loader/ArchiveFixture.h"

namespace {

struct TRun {
  int ExitCode;
  std::string Output;
};

// Runs the show on Dir at 320 x 200 in a window, without a display or sound.
TRun RunShow(const std::filesystem::path& Dir) {
  const std::string Command =
      // The show keeps what it loads until the process ends; leaks are not
      // what these runs look for.
      "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " + std::string(KELVRA_PROGRAM) +
      " --resolution 0 --windowed --no-dialogs --data " + Dir.string() + " 2>&1";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) return {-1, ""};
  TRun Run{-1, ""};
  std::array<char, 4096> Buffer;
  size_t Got;
  while ((Got = std::fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0) Run.Output.append(Buffer.data(), Got);
  const int Raw = ::pclose(Pipe);
  Run.ExitCode = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  return Run;
}

std::vector<uint8_t> Cut(int Entry, size_t Into) {
  auto A = fixture::Archive();
  A.resize(fixture::EntryOffset(fixture::Entries(), Entry) + Into);
  return A;
}

std::vector<uint8_t> With(int Entry, std::vector<uint8_t> Content) {
  auto E = fixture::Entries();
  E[size_t(Entry - 1)] = std::move(Content);
  return WriteArchive(E);
}

struct TCase {
  const char* Name;
  std::vector<uint8_t> (*Archive)();  // null: no archive
  int ExitCode;
  std::vector<const char*> Lines;     // in the output, in this order
};

const TCase kCases[] = {
    {"SoundArchiveLoadsThroughToTheMusicCheck", [] { return fixture::Archive(); }, 0,
     {"Music file (Kelvra.xm not exists!"}},
    {"MissingArchive", nullptr, 2,
     {"Kelvra.dat: cannot be opened", "Resource file (Kelvra.dat) open error: 2"}},
    {"CutInsideAJpegEntry", [] { return Cut(9, 100); }, 2,
     {"entry 9 (Marble2.JPG): length", "Resource (jpeg) load error"}},
    {"CutInsideAV3DEntry", [] { return Cut(33, 10); }, 254,
     {"File read error!(100)", "left pending by entry 33 (JTETO.V3D)",
      "Error reading Main scene data!"}},
    {"CorruptJpeg", [] { return With(12, {0xFF, 0xD8, 0xFF, 0xD9}); }, 2,
     {"entry 12 (TitleSpot.jpg): JPEG stream rejected",
      "Error reading resource file (Kelvra.dat)! Error code: 0"}},
    {"PictureSmallerThanItsUse", [] { return With(15, fixture::Picture(160, 100)); }, 2,
     {"entry 15 (picture): picture of 160 x 100 pixels is smaller than the 320 x 200",
      "Error reading resource file (Kelvra.dat)! Error code: 0"}},
    {"ShortSprite",
     [] {
       auto S = fixture::Sprite(8, 8);
       S.resize(100);
       return With(16, S);
     },
     2,
     {"entry 16 (TitleSpot.spr): sprite of 8 x 8 pixels needs 260 bytes, the entry holds 100",
      "Error reading resource file (Kelvra.dat)! Error code: 0"}},
    {"MalformedV3D",
     [] {
       TV3DMesh Mesh;
       Mesh.Vertices = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}};
       Mesh.Faces = {{1, 2, 3}};
       auto V = WriteV3D(Mesh);
       V[4 + 18 + 4] = 9;  // the face's third corner
       return With(36, V);
     },
     2,
     {"entry 36 (TitleSpot.v3d): face 1 names vertex 9, outside 1..3",
      "Error reading resource file (Kelvra.dat)! Error code: 0"}},
};

class LoaderRun : public ::testing::TestWithParam<TCase> {};

TEST_P(LoaderRun, EndsWithTheArchivesExitCodeAndMessage) {
  const TCase& C = GetParam();
  const auto Dir = std::filesystem::temp_directory_path() /
                   ("kelvra-run-" + std::to_string(::getpid()) + "-" + C.Name);
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  if (C.Archive != nullptr) SaveBytes((Dir / "Kelvra.dat").string(), C.Archive());

  const TRun Run = RunShow(Dir);
  EXPECT_EQ(Run.ExitCode, C.ExitCode) << Run.Output;
  size_t At = 0;
  for (const char* Line : C.Lines) {
    const size_t Found = Run.Output.find(Line, At);
    EXPECT_NE(Found, std::string::npos) << "\"" << Line << "\" in order in:\n" << Run.Output;
    if (Found != std::string::npos) At = Found;
  }
  std::filesystem::remove_all(Dir);
}

INSTANTIATE_TEST_SUITE_P(All, LoaderRun, ::testing::ValuesIn(kCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace

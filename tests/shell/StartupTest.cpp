// Runs the program as a user would and checks what it shows and how it ends.
// Messages go to standard error (--no-dialogs); keys are injected through
// KELVRA_TEST_INPUT; KELVRA_TEST_REPORT lists the windows shown, the client
// size and the display mode at start and end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "loader/ArchiveFixture.h"
#include "frontends/capture/CaptureFiles.h"
#include "fixtures/QuietSong.h"
#include "tools/song/OddSongs.h"

extern char** environ;

namespace {

struct RunResult {
  int exitCode = -1;  // 128 + signal when killed
  std::string output;
  bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
  size_t At(const std::string& text) const { return output.find(text); }
};

bool HaveXvfb() {
  static const bool have = std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xauth >/dev/null 2>&1") == 0;
  return have;
}

// Runs the program with Args. Env entries are added to (or replace) the
// environment; an empty value removes the variable. OnLine sees every line of
// output as it comes, with the child's pid.
RunResult RunKelvra(std::vector<std::string> args, std::map<std::string, std::string> env, const std::string& xvfbScreen = "",
              const std::function<void(const std::string&, pid_t)>& onLine = nullptr) {
  std::vector<std::string> argv;
  if (!xvfbScreen.empty()) {
    // Tests run side by side: each looks for a free display from a number
    // of its own, so that two servers seldom race for the same one (-n goes
    // before -a, which searches from it).
    const std::string firstDisplay = std::to_string(100 + getpid() % 800);
    argv = {"xvfb-run", "-n", firstDisplay, "-a", "-s", "-screen 0 " + xvfbScreen};
    env["SDL_VIDEODRIVER"] = "";
  } else if (!env.count("SDL_VIDEODRIVER")) {
    env["SDL_VIDEODRIVER"] = "offscreen";
  }
  argv.push_back(KELVRA_PROGRAM);
  argv.push_back("--no-dialogs");
  argv.insert(argv.end(), args.begin(), args.end());
  env["SDL_AUDIODRIVER"] = "dummy";
  env["KELVRA_TEST_REPORT"] = "1";
  // The sanitizer build of the program must not fail on the graphics
  // stack's own leaks.
  env["ASAN_OPTIONS"] = "detect_leaks=0";

  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string s = *e;
    const std::string key = s.substr(0, s.find('='));
    if (!env.count(key)) envStrings.push_back(s);
  }
  for (const auto& [k, v] : env)
    if (!v.empty()) envStrings.push_back(k + "=" + v);
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : envStrings) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int fds[2];
  // Close-on-exec: only the program's standard output and error hold the
  // pipe, not the X server that xvfb-run starts beside it.
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // A group of its own: a run that overstays is ended with everything it
  // started (xvfb-run's server and the program hold the pipe open too).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  RunResult result;
  const int spawned = posix_spawnp(&pid, cargv[0], &actions, &attributes, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    ADD_FAILURE() << "cannot start " << cargv[0];
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string line;
  bool killed = false;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, 200);
    const auto now = std::chrono::steady_clock::now();
    if (now > deadline && !killed) {
      kill(-pid, SIGKILL);
      killed = true;
      ADD_FAILURE() << "the program did not end within 60 s";
    }
    // Something outside the group may still hold the pipe open.
    if (killed && now > deadline + std::chrono::seconds(10)) break;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      result.output += buffer[i];
      if (buffer[i] == '\n') {
        if (onLine) onLine(line, pid);
        line.clear();
      } else {
        line += buffer[i];
      }
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A data directory, with or without the music file.
struct DataDir {
  std::string path;
  explicit DataDir(bool withMusic) : DataDir(fixture::Archive(), withMusic ? QuietSong() : std::vector<uint8_t>()) {}
  // An empty Song leaves the music file out.
  DataDir(const std::vector<uint8_t>& Archive, const std::vector<uint8_t>& Song) {
    char pattern[] = "/tmp/kelvra-start-XXXXXX";
    path = mkdtemp(pattern);
    SaveBytes(path + "/Kelvra.dat", Archive);
    if (!Song.empty()) SaveBytes(path + "/Kelvra.xm", Song);
  }
  ~DataDir() {
    std::remove((path + "/Kelvra.xm").c_str());
    std::remove((path + "/Kelvra.dat").c_str());
    rmdir(path.c_str());
  }
};

constexpr const char* kDirectX = "DirectX mode error. The selected resolution not applicable this machine!";
constexpr const char* kNoMusic = "Music file (Kelvra.xm not exists!";

TEST(Startup, LeavingTheMenuEndsWith255BeforeAnyOtherWindow) {
  DataDir data(true);
  for (const char* keys : {"menu=Escape", "menu=Down W Escape"}) {
    const RunResult r = RunKelvra({"--data", data.path}, {{"KELVRA_TEST_INPUT", keys}});
    EXPECT_EQ(r.exitCode, 255) << r.output;
    EXPECT_TRUE(r.Has("test: window menu shown")) << r.output;
    EXPECT_FALSE(r.Has("window main")) << r.output;
    EXPECT_FALSE(r.Has("window loading")) << r.output;
  }
}

// The chosen resolution reads at a glance: a black dot in the middle of its
// white disc, the other discs plain white. (A black disc that nearly fills a
// thin ring reads as a hollow, empty button.)
TEST(Startup, MenuMarksTheChosenResolutionWithADotInItsDisc) {
  DataDir data(true);
  char pattern[] = "/tmp/kelvra-snap-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const RunResult r = RunKelvra({"--data", data.path}, {{"KELVRA_TEST_INPUT", "menu=Escape"}, {"KELVRA_TEST_SNAPSHOTS", dir}});
  ASSERT_EQ(r.exitCode, 255) << r.output;
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  std::string error;
  ASSERT_TRUE(ReadPng(dir + "/menu.png", pixels, width, height, error)) << error;
  std::remove((dir + "/menu.png").c_str());
  rmdir(dir.c_str());
  ASSERT_EQ(width, 317);
  ASSERT_EQ(height, 360);
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; };
  const auto white = [](uint32_t p) { return (p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) > 200; };
  const auto dark = [](uint32_t p) { return (p & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && ((p >> 16) & 0xFF) < 100; };

  // The discs sit in a column below the group's caption, one every 16 rows;
  // the first (not chosen) gives their column, top and size.
  constexpr int kTop = 212, kPitch = 16, kItems = 5;
  int first = -1, last = -1, top = 0, size = 0;
  for (int x = 8; x < 48; ++x) {
    int y = kTop;
    while (y < kTop + kPitch && !white(at(x, y))) ++y;
    int run = 0;
    while (y + run < height && white(at(x, y + run))) ++run;
    if (run > size) first = x, top = y, size = run;
    if (run == size) last = x;
  }
  ASSERT_GE(size, 9) << "no disc found below the caption";
  const int column = (first + last) / 2;
  for (int item = 0; item < kItems; ++item) {
    const int discTop = top + kPitch * item;
    int darkRows = 0;
    for (int y = discTop; y < discTop + size; ++y) darkRows += dark(at(column, y));
    const bool chosen = item == 1;  // the menu's default
    SCOPED_TRACE("item " + std::to_string(item));
    EXPECT_EQ(dark(at(column, discTop + size / 2)), chosen);
    EXPECT_TRUE(white(at(column, discTop + 1)));
    EXPECT_TRUE(white(at(column, discTop + size - 2)));
    if (chosen) {
      EXPECT_GE(darkRows, 2);
      EXPECT_LE(darkRows, size - 4) << "the dot leaves no white ring of 2 pixels";
    } else {
      EXPECT_EQ(darkRows, 0);
    }
  }
}

TEST(Startup, MenuChoiceByKeysThenMissingMusic) {
  DataDir data(false);
  // Down twice: 640x400 ... the message comes after the choice, and the window
  // closes without being shown.
  const RunResult r = RunKelvra({"--data", data.path}, {{"KELVRA_TEST_INPUT", "menu=Down Down W Return"}});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(r.Has(std::string("Kelvra: ") + kNoMusic)) << r.output;
  EXPECT_FALSE(r.Has("window main shown")) << r.output;
  EXPECT_FALSE(r.Has(kDirectX)) << r.output;
}

TEST(Startup, EscapeClosesTheShowWithZero) {
  DataDir data(true);
  const RunResult r =
      RunKelvra({"--data", data.path, "--resolution", "2", "--windowed"}, {{"KELVRA_TEST_INPUT", "main=Escape"}});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(r.Has("test: window main shown")) << r.output;
  EXPECT_FALSE(r.Has("window menu")) << "a resolution on the command line skips the menu\n" << r.output;
}

TEST(Startup, SigtermClosesLikeEscape) {
  DataDir data(true);
  const RunResult r = RunKelvra({"--data", data.path, "--resolution", "0", "--windowed"}, {}, "",
                          [](const std::string& line, pid_t pid) {
                            if (line == "test: window main shown") kill(pid, SIGTERM);
                          });
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(r.Has("test: display at end")) << r.output;
}

TEST(Startup, BadArgumentsEndWith64) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--resolution", "9"}, {"--frobnicate"}, {"--data", "/nonexistent/kelvra"}}) {
    const RunResult r = RunKelvra(args, {});
    EXPECT_EQ(r.exitCode, 64) << r.output;
    EXPECT_TRUE(r.Has("kelvra: ")) << r.output;
    EXPECT_TRUE(r.Has("Usage: kelvra")) << r.output;
    EXPECT_FALSE(r.Has("test: window")) << r.output;
  }
  EXPECT_EQ(RunKelvra({"--help"}, {}).exitCode, 0);
  EXPECT_EQ(RunKelvra({"--version"}, {}).exitCode, 0);
}

TEST(Startup, FullScreenAtAnUnofferedSizeLeavesTheDisplayAlone) {
  DataDir data(true);
  // The offscreen display offers one size only.
  const RunResult r = RunKelvra({"--data", data.path, "--resolution", "320x200", "--fullscreen"}, {});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(r.Has(std::string("Kelvra: ") + kDirectX)) << r.output;
  EXPECT_FALSE(r.Has(kNoMusic)) << r.output;
  EXPECT_FALSE(r.Has("window main shown")) << r.output;
  EXPECT_TRUE(r.Has("test: display at start 1024x768")) << r.output;
  EXPECT_TRUE(r.Has("test: display at end 1024x768")) << r.output;
}

// The show takes whatever song it is given: odd ones play until Escape (or
// close the show themselves), and one the library refuses ends set-up with
// the music error.
TEST(Startup, OddSongsPlayUntilEscapeOrEndWithTheMusicError) {
  for (const TOddSong& song : OddSongs()) {
    if (song.Name != "JumpToItself" && song.Name != "OneRowPatterns" && song.Name != "SpeedZero" &&
        song.Name != "SixtyFourChannels" && song.Name != "OneHundredTwentyEightChannels")
      continue;
    SCOPED_TRACE(song.Name);
    DataDir data(fixture::Archive(), song.Bytes);
    const RunResult r = RunKelvra({"--data", data.path, "--resolution", "0", "--windowed", "--no-vsync"},
                                  {{"KELVRA_TEST_INPUT", "main=Escape"}});
    if (song.Name == "OneHundredTwentyEightChannels") {
      EXPECT_EQ(r.exitCode, 3) << r.output;
      EXPECT_TRUE(r.Has("MIDAS error: Invalid module file: Kelvra.xm")) << r.output;
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.output;
      EXPECT_TRUE(r.Has("test: window main shown")) << r.output;
    }
  }
}

// ---- in a real X server

TEST(StartupX11, WindowedClientAreaIsTheFrameSize) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  DataDir data(true);
  struct Case {
    std::vector<std::string> args;
    const char* client;
  } cases[] = {
      {{"--resolution", "0", "--windowed"}, "test: client 320x200"},
      {{"--resolution", "640x480", "--windowed"}, "test: client 640x480"},
      {{"--resolution", "1", "--windowed", "--scale", "2"}, "test: client 640x480"},
  };
  for (auto& c : cases) {
    c.args.insert(c.args.end(), {"--data", data.path});
    const RunResult r = RunKelvra(c.args, {{"KELVRA_TEST_INPUT", "main=Escape"}}, "1024x768x24");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.Has(c.client)) << r.output;
  }
}

TEST(StartupX11, FullScreenOnlyAtAnOfferedSize) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  DataDir data(true);
  // Xvfb offers its screen's size only: 320x240 is refused, 640x480 taken.
  RunResult r = RunKelvra({"--data", data.path, "--resolution", "1", "--fullscreen"}, {}, "640x480x24");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(r.Has(kDirectX)) << r.output;
  EXPECT_TRUE(r.Has("test: display at end 640x480")) << r.output;

  r = RunKelvra({"--data", data.path, "--resolution", "4", "--fullscreen"}, {{"KELVRA_TEST_INPUT", "main=Escape"}},
          "640x480x24");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(r.Has(kDirectX)) << r.output;
  EXPECT_TRUE(r.Has("test: window main shown")) << r.output;
  EXPECT_TRUE(r.Has("test: display at end 640x480")) << r.output;
}

// The program itself among the processes started under Pid (xvfb-run
// starts it as a grandchild); 0 when it is not there (yet).
pid_t ProgramUnder(pid_t Pid) {
  std::vector<pid_t> todo = {Pid};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "kelvra") return p;
    std::ifstream children("/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children");
    for (pid_t c; children >> c;) todo.push_back(c);
  }
  return 0;
}

// Ctrl+C, a kill and a closed terminal end a full-screen show as Escape does:
// exit code 0, the display as it was and the cursor shown again.
TEST(StartupX11, SignalsRestoreTheDisplayAndCursorAsEscapeDoes) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  DataDir data(true);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    bool sent = false;
    const RunResult r = RunKelvra({"--data", data.path, "--resolution", "4", "--fullscreen", "--no-vsync"}, {},
                                  "640x480x24", [&](const std::string& line, pid_t pid) {
                                    if (line != "test: frames running" || sent) return;
                                    const pid_t program = ProgramUnder(pid);
                                    ASSERT_NE(program, 0);
                                    kill(program, signal);
                                    sent = true;
                                  });
    EXPECT_TRUE(sent) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.Has("test: cursor hidden")) << r.output;
    EXPECT_TRUE(r.Has("test: display at end 640x480")) << r.output;
    EXPECT_GT(r.At("test: cursor shown at end"), r.At("test: frames running")) << r.output;
  }
}

// A damaged archive is refused before the display mode changes, a refused
// song after it: either way the display ends as it began.
TEST(StartupX11, DamagedFilesInFullScreenLeaveTheDisplayAsItWas) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  auto entries = fixture::Entries();
  entries[4] = {0xFF, 0xD8, 0xFF, 0xD9};
  std::vector<uint8_t> refusedSong;
  for (const TOddSong& song : OddSongs())
    if (song.Name == "OneHundredTwentyEightChannels") refusedSong = song.Bytes;
  struct {
    std::vector<uint8_t> Archive, Song;
    int ExitCode;
  } cases[] = {{WriteArchive(entries), QuietSong(), 2}, {fixture::Archive(), refusedSong, 3}};
  for (const auto& c : cases) {
    DataDir data(c.Archive, c.Song);
    const RunResult r = RunKelvra({"--data", data.path, "--resolution", "4", "--fullscreen"},
                                  {{"KELVRA_TEST_INPUT", "main=Escape"}}, "640x480x24");
    EXPECT_EQ(r.exitCode, c.ExitCode) << r.output;
    EXPECT_TRUE(r.Has("test: display at end 640x480")) << r.output;
  }
}

TEST(StartupX11, FullScreenDesktopNeedsNoModeChange) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  DataDir data(true);
  const RunResult r = RunKelvra({"--data", data.path, "--resolution", "0", "--fullscreen-desktop"},
                          {{"KELVRA_TEST_INPUT", "main=Escape"}}, "1024x768x24");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(r.Has(kDirectX)) << r.output;
  EXPECT_TRUE(r.Has("test: window main shown")) << r.output;
  EXPECT_TRUE(r.Has("test: display at end 1024x768")) << r.output;
}

}  // namespace

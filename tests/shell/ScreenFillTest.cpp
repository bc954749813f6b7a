// The show's picture as the X server shows it: the program runs on an Xvfb
// screen of its own, with and without a window manager, shows its test card
// (KELVRA_TEST_PATTERN: white with one-pixel black lines) and the screen is
// read back with XGetImage. xdotool plays the user: Alt+Enter and a resize.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/QuietSong.h"
#include "loader/ArchiveFixture.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool Have(const char* Command) {
  return std::system((std::string("command -v ") + Command + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process in a group of its own, its output read through a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string output;

  Child(const std::vector<std::string>& Args, const std::map<std::string, std::string>& Env, bool KeepOutput) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string s = *e;
      if (!Env.count(s.substr(0, s.find('=')))) envStrings.push_back(s);
    }
    for (const auto& [k, v] : Env)
      if (!v.empty()) envStrings.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    std::vector<std::string> args = Args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (KeepOutput) {
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
      posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    out = fds[0];
  }
  ~Child() {
    Stop();
    if (out >= 0) close(out);
  }
  // Reads what came until Text is in the output or Seconds pass.
  bool WaitFor(const std::string& Text, double Seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(Seconds);
    while (output.find(Text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out, buffer, sizeof buffer);
      if (n <= 0) return output.find(Text) != std::string::npos;
      output.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // SIGTERM (the show closes as on Escape), then SIGKILL after five seconds.
  int Stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const Rect& R) {
  return Out << R.w << "x" << R.h << " at " << R.x << "," << R.y;
}

// An Xvfb screen that picks a free display itself, and optionally a window
// manager on it.
class XScreen {
 public:
  XScreen(int Width, int Height) : width(Width), height(Height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    server = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 std::to_string(Width) + "x" + std::to_string(Height) + "x24", "-nolisten", "tcp"},
        std::map<std::string, std::string>{}, false);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    name = ":" + number;
    for (int i = 0; i < 400 && display == nullptr; ++i) {
      display = XOpenDisplay(name.c_str());
      if (display == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~XScreen() {
    manager.reset();
    if (display != nullptr) XCloseDisplay(display);
  }
  bool Ok() const { return display != nullptr; }

  bool StartWindowManager() {
    manager = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"},
                                      std::map<std::string, std::string>{{"DISPLAY", name}}, false);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 200; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                             &count, &after, &data) == Success &&
          data != nullptr) {
        XFree(data);
        if (count == 1) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The screen's pixels as 0x00RRGGBB.
  std::vector<uint32_t> Read() {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
            static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixels;
  }

  // The viewable window called Kelvra, on the screen.
  bool ShowWindow(Rect& Where) {
    Window found = 0;
    std::function<void(Window)> walk = [&](Window w) {
      char* title = nullptr;
      XWindowAttributes a;
      if (XFetchName(display, w, &title) != 0 && title != nullptr) {
        if (std::strcmp(title, "Kelvra") == 0 && XGetWindowAttributes(display, w, &a) != 0 &&
            a.map_state == IsViewable)
          found = w;
        XFree(title);
      }
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display, w, &root, &parent, &children, &count) == 0) return;
      for (unsigned i = 0; i < count; ++i) walk(children[i]);
      if (children != nullptr) XFree(children);
    };
    walk(DefaultRootWindow(display));
    if (found == 0) return false;
    XWindowAttributes a;
    Window child = 0;
    if (XGetWindowAttributes(display, found, &a) == 0) return false;
    XTranslateCoordinates(display, found, DefaultRootWindow(display), 0, 0, &Where.x, &Where.y, &child);
    Where.w = a.width;
    Where.h = a.height;
    window = found;
    return true;
  }

  // Waits until the show's window has Width x Height.
  bool WaitForWindowSize(int Width, int Height, Rect& Where) {
    for (int i = 0; i < 200; ++i) {
      if (ShowWindow(Where) && Where.w == Width && Where.h == Height) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // xdotool on this screen.
  bool Xdotool(const std::vector<std::string>& Args) {
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), Args.begin(), Args.end());
    Child c(all, {{"DISPLAY", name}}, false);
    int status = 0;
    waitpid(c.pid, &status, 0);
    c.pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // The keys go where the pointer is when nobody manages the focus.
  bool Key(const std::string& Keys, const Rect& Over) {
    return Xdotool({"mousemove", std::to_string(Over.x + Over.w / 2), std::to_string(Over.y + Over.h / 2)}) &&
           Xdotool({"key", Keys});
  }

  int width, height;
  std::string name;
  Display* display = nullptr;
  Window window = 0;

 private:
  std::unique_ptr<Child> server, manager;
};

int Level(uint32_t P) { return static_cast<int>(((P >> 16 & 0xFF) + (P >> 8 & 0xFF) + (P & 0xFF)) / 3); }

// The lit part of Area: where the white card shows.
Rect LitBox(const std::vector<uint32_t>& Pixels, int Width, const Rect& Area) {
  int x0 = Area.x + Area.w, y0 = Area.y + Area.h, x1 = Area.x - 1, y1 = Area.y - 1;
  for (int y = Area.y; y < Area.y + Area.h; ++y)
    for (int x = Area.x; x < Area.x + Area.w; ++x)
      if (Level(Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]) > 128) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  return x1 < x0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// A one-pixel black line of the card across a white run of Levels: it must
// reach black, and each of its two edges may take at most two pixels between
// black and white.
void ExpectSharpLine(const std::vector<int>& Levels, const std::string& What) {
  int darkest = 255, between = 0;
  for (int v : Levels) {
    darkest = std::min(darkest, v);
    if (v > 24 && v < 231) ++between;
  }
  EXPECT_LE(darkest, 24) << What << ": the line does not reach black";
  EXPECT_LE(between, 4) << What << ": the line's edges are blurred over " << between << " pixels";
}

// The card's black column and row, looked for in the first half of the picture.
void ExpectSharpCard(const std::vector<uint32_t>& Pixels, int Width, const Rect& Picture) {
  std::vector<int> row, column;
  const int y = Picture.y + Picture.h * 3 / 4, x = Picture.x + Picture.w * 3 / 4;
  for (int i = Picture.x; i < Picture.x + Picture.w / 2; ++i)
    row.push_back(Level(Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(i)]));
  for (int i = Picture.y; i < Picture.y + Picture.h / 2; ++i)
    column.push_back(Level(Pixels[static_cast<size_t>(i) * static_cast<size_t>(Width) + static_cast<size_t>(x)]));
  ExpectSharpLine(row, "column line");
  ExpectSharpLine(column, "row line");
}

// A data directory with the small fixture archive and a quiet song.
struct DataDir {
  std::string path;
  DataDir() {
    char pattern[] = "/tmp/kelvra-screen-XXXXXX";
    path = mkdtemp(pattern);
    SaveBytes(path + "/Kelvra.dat", fixture::Archive());
    SaveBytes(path + "/Kelvra.xm", QuietSong());
  }
  ~DataDir() {
    std::remove((path + "/Kelvra.xm").c_str());
    std::remove((path + "/Kelvra.dat").c_str());
    rmdir(path.c_str());
  }
};

std::unique_ptr<Child> StartShow(const XScreen& S, const DataDir& Data, std::vector<std::string> Args) {
  std::vector<std::string> argv = {KELVRA_PROGRAM, "--no-dialogs", "--data", Data.path};
  argv.insert(argv.end(), Args.begin(), Args.end());
  return std::make_unique<Child>(argv,
                                 std::map<std::string, std::string>{{"DISPLAY", S.name},
                                                                    {"SDL_VIDEODRIVER", ""},
                                                                    {"SDL_AUDIODRIVER", "dummy"},
                                                                    {"KELVRA_TEST_REPORT", "1"},
                                                                    {"KELVRA_TEST_PATTERN", "1"},
                                                                    {"ASAN_OPTIONS", "detect_leaks=0"}},
                                 true);
}

// Reads the screen until the lit part of Area is Expected, or twenty seconds
// pass (frames reach the screen a moment after the window changes); gives the
// last reading and its lit part.
std::vector<uint32_t> ReadUntil(XScreen& S, const Rect& Area, const Rect& Expected, Rect& Lit) {
  std::vector<uint32_t> pixels;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  do {
    pixels = S.Read();
    Lit = pixels.empty() ? Rect{} : LitBox(pixels, S.width, Area);
    if (Lit == Expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < deadline);
  return pixels;
}

// Reads the screen until the show's window is lit all over, or twenty
// seconds pass: the window is looked up at each reading, since it takes its
// size before its place (a window manager moves it a moment later).
void ReadWindowUntilLit(XScreen& S, Rect& Window, Rect& Lit) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  do {
    S.ShowWindow(Window);
    const std::vector<uint32_t> pixels = S.Read();
    Lit = pixels.empty() ? Rect{} : LitBox(pixels, S.width, Window);
    if (Lit == Window) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < deadline);
}

enum class Manager { Bare, Openbox };

bool Prepare(XScreen& S, Manager M) {
  if (!S.Ok()) {
    ADD_FAILURE() << "no Xvfb screen";
    return false;
  }
  if (M == Manager::Openbox && !S.StartWindowManager()) {
    ADD_FAILURE() << "openbox did not take the screen";
    return false;
  }
  return true;
}

// What the test needs and this machine lacks; empty when nothing is missing.
std::string Missing(Manager M) {
  if (!Have("Xvfb") || !Have("xdotool")) return "Xvfb or xdotool is not installed";
  if (M == Manager::Openbox && !Have("openbox")) return "openbox is not installed (the test set-up installs it)";
  return {};
}

void DesktopFullScreenFills(Manager M) {
  if (const std::string missing = Missing(M); !missing.empty()) GTEST_SKIP() << missing;
  XScreen screen(1920, 1080);
  if (!Prepare(screen, M)) return;
  DataDir data;
  const struct {
    std::vector<std::string> args;
    Rect picture;
  } cases[] = {
      {{"--resolution", "320x200"}, {240, 0, 1440, 1080}},                    // 4:3, as the monitors of 2000
      {{"--resolution", "320x200", "--aspect", "square"}, {96, 0, 1728, 1080}},
      {{"--resolution", "640x480"}, {240, 0, 1440, 1080}},
      {{"--resolution", "320x200", "--scaling", "whole"}, {320, 40, 1280, 1000}},  // 4 x 5 blocks
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    std::vector<std::string> args = c.args;
    args.push_back("--fullscreen-desktop");
    auto show = StartShow(screen, data, args);
    ASSERT_TRUE(show->WaitFor("test: frames running", 120)) << show->output;
    Rect window, lit;
    EXPECT_TRUE(screen.WaitForWindowSize(1920, 1080, window)) << "the window is " << window;
    const std::vector<uint32_t> pixels = ReadUntil(screen, {0, 0, screen.width, screen.height}, c.picture, lit);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(lit, c.picture);
    ExpectSharpCard(pixels, screen.width, lit);
    EXPECT_EQ(show->Stop(), 0);
  }
}

TEST(ScreenFill, DesktopFullScreenWithoutAWindowManager) { DesktopFullScreenFills(Manager::Bare); }

TEST(ScreenFill, DesktopFullScreenUnderAWindowManager) { DesktopFullScreenFills(Manager::Openbox); }

// Alt+Enter to the desktop's full screen and back gives the window its size
// again; a resized window keeps the picture filled, its pixels square.
void AltEnterAndResize(Manager M, bool Preview = false) {
  if (const std::string missing = Missing(M); !missing.empty()) GTEST_SKIP() << missing;
  XScreen screen(1920, 1080);
  if (!Prepare(screen, M)) return;
  DataDir data;
  std::vector<std::string> args = {"--resolution", "320x240", "--windowed", "--scale", "2"};
  if (Preview) args.push_back("--watch");
  auto show = StartShow(screen, data, args);
  ASSERT_TRUE(show->WaitFor("test: frames running", 120)) << show->output;
  Rect window;
  ASSERT_TRUE(screen.WaitForWindowSize(640, 480, window)) << "the window is " << window;
  Rect lit;
  ReadWindowUntilLit(screen, window, lit);
  EXPECT_EQ(lit, window);

  ASSERT_TRUE(screen.Key("alt+Return", window));
  Rect full;
  EXPECT_TRUE(screen.WaitForWindowSize(1920, 1080, full)) << "full screen is " << full << "\n" << show->output;
  std::vector<uint32_t> pixels =
      ReadUntil(screen, {0, 0, screen.width, screen.height}, Rect{240, 0, 1440, 1080}, lit);
  EXPECT_EQ(lit, (Rect{240, 0, 1440, 1080}));
  ExpectSharpCard(pixels, screen.width, lit);

  ASSERT_TRUE(screen.Key("alt+Return", full));
  Rect again;
  EXPECT_TRUE(screen.WaitForWindowSize(640, 480, again)) << "the window came back as " << again << "\n"
                                                         << show->output;
  ReadWindowUntilLit(screen, again, lit);
  EXPECT_EQ(lit, again);

  ASSERT_TRUE(screen.Xdotool({"windowsize", std::to_string(screen.window), "1000", "500"}));
  Rect resized;
  ASSERT_TRUE(screen.WaitForWindowSize(1000, 500, resized)) << "resized to " << resized;
  const Rect filled{resized.x + 166, resized.y, 667, 500};
  ReadUntil(screen, resized, filled, lit);
  EXPECT_EQ(lit, filled);
  EXPECT_EQ(show->Stop(), 0);
}

TEST(ScreenFill, AltEnterAndResizingWithoutAWindowManager) { AltEnterAndResize(Manager::Bare); }

TEST(ScreenFill, AltEnterAndResizingUnderAWindowManager) { AltEnterAndResize(Manager::Openbox); }

TEST(ScreenFill, AltEnterAndResizingInThePreview) { AltEnterAndResize(Manager::Openbox, true); }

}  // namespace

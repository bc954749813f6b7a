/*
 * Turns the command line into a TCommandLine through one table of options, each with a lambda that
 * checks and stores its value. The same table drives both usage texts, so an option added there is
 * parsed and documented at once. ParseCommandLine applies the options in the order given, stops at
 * the first error, and only then runs the checks that depend on several options together, which is
 * why their order on the command line does not matter. The helpers after it print help or version,
 * refuse bad arguments and enter the data directory.
 */
#include "shell/DemoKelvraArgs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "services/system/SystemFiles.h"
#include "shell/DemoKelvraStartMenu.h"

namespace {

// Sizes of the resolution table's rows, for --resolution WxH.
const char* const kSizes[5] = {"320x200", "320x240", "512x384", "640x400", "640x480"};

// Only plain decimal digits are accepted, at most nine, so strtol cannot overflow and signs such
// as "+3" or "-1" are refused. Leading zeros are fine: "007" gives 7. Value is written only on
// success, so a failed parse leaves the field's previous value.
bool ParseInt(const std::string& Text, int32_t Low, int32_t High, int32_t& Value) {
  if (Text.empty() || Text.size() > 9) return false;
  for (char c : Text)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(Text.c_str(), nullptr, 10);
  if (v < Low || v > High) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

struct TOption {
  const char* Name;
  // Value is also the placeholder shown in the usage text.
  const char* Value;  // null: a switch without a value
  const char* Help;
  // Applies the option; returns an error text, empty when accepted.
  std::function<std::string(TCommandLine&, const std::string&)> Apply;
};

// Built once on first use; the table's order is the order of the usage text.
const std::vector<TOption>& Options() {
  static const std::vector<TOption> options = {
      {"--resolution", "N|WxH",
       "0..4 (320x200, 320x240, 512x384, 640x400, 640x480), or any WxH from 320x200 to 7680x4320 "
       "(beyond the original); skips the start menu",
       [](TCommandLine& c, const std::string& v) -> std::string {
         int32_t n = 0;
         // A single digit picks the table row directly, and a size equal to a row's size, such as
         // "640x480", maps to that row instead of an own size.
         if (ParseInt(v, 0, 4, n)) {
           c.Resolution = n;
           return {};
         }
         for (int i = 0; i < 5; ++i)
           if (v == kSizes[i]) {
             c.Resolution = i;
             return {};
           }
         // The split is at the first 'x'. "640x" leaves an empty height and "x480" an empty width,
         // both refused by ParseInt. The 99999 bound only limits parsing; the real range check is
         // FrameSizeAllowed's.
         const std::string::size_type x = v.find('x');
         int32_t width = 0, height = 0;
         if (x == std::string::npos || !ParseInt(v.substr(0, x), 1, 99999, width) ||
             !ParseInt(v.substr(x + 1), 1, 99999, height))
           return "invalid resolution '" + v + "' (0..4, or WxH such as 1920x1080)";
         if (!FrameSizeAllowed(width, height))
           return "resolution " + v + " is out of range: the frame is 320 to 7680 pixels wide and 200 to 4320 high";
         // An own size is recorded as kOwnSizeIndex plus the width and height, the form the
         // capture settings and start menu use.
         c.Resolution = kOwnSizeIndex;
         c.FrameWidth = width;
         c.FrameHeight = height;
         return {};
       }},
      {"--windowed", nullptr, "show the frame in a window",
       [](TCommandLine& c, const std::string&) -> std::string {
         // Each mode switch checks the other's choice, so a conflict is caught whichever comes
         // first.
         if (c.Window == TWindowChoice::FullScreen) return "--windowed conflicts with full-screen mode";
         c.Window = TWindowChoice::Windowed;
         return {};
       }},
      {"--fullscreen", nullptr, "switch the display to the frame's size",
       [](TCommandLine& c, const std::string&) -> std::string {
         if (c.Window == TWindowChoice::Windowed) return "--fullscreen conflicts with --windowed";
         c.Window = TWindowChoice::FullScreen;
         return {};
       }},
      {"--fullscreen-desktop", nullptr, "full screen without a mode change, the picture filling the desktop",
       [](TCommandLine& c, const std::string&) -> std::string {
         if (c.Window == TWindowChoice::Windowed) return "--fullscreen-desktop conflicts with --windowed";
         // Desktop full screen is recorded as full screen plus a flag, so a later --windowed is
         // refused too; repeating --fullscreen with it is allowed.
         c.Window = TWindowChoice::FullScreen;
         c.FullScreenDesktop = true;
         return {};
       }},
      {"--scale", "N", "open the window N times the frame's size (1..16); it can be resized",
       [](TCommandLine& c, const std::string& v) -> std::string {
         // ParseInt writes straight into c.Scale, which it changes only on success.
         if (!ParseInt(v, 1, 16, c.Scale)) return "invalid scale '" + v + "' (1..16)";
         return {};
       }},
      {"--scaling", "sharp|whole",
       "how the frame fills a larger window or screen: sharp (default) fills it, whole keeps whole "
       "factors with black bands",
       [](TCommandLine& c, const std::string& v) -> std::string {
         if (!ParseScaling(v.c_str(), c.Scaling)) return "invalid scaling '" + v + "' (sharp or whole)";
         // Recorded separately so a capture can refuse a scaling that was given explicitly.
         c.ScalingGiven = true;
         return {};
       }},
      {"--aspect", "4:3|square",
       "the shape of the 320x200 and 640x400 frames' pixels: 4:3 as on the monitors of 2000 (1.2 times "
       "taller) or square; default 4:3 in full screen, square in a window",
       [](TCommandLine& c, const std::string& v) -> std::string {
         // c.Aspect is only assigned once the text has been parsed.
         TAspect aspect = TAspect::Square;
         if (!ParseAspect(v.c_str(), aspect)) return "invalid aspect '" + v + "' (4:3 or square)";
         c.Aspect = aspect;
         return {};
       }},
      {"--data", "DIR", "the directory holding Kelvra.dat and Kelvra.xm (default: the current one, else the installed data)",
       [](TCommandLine& c, const std::string& v) -> std::string {
         if (v.empty()) return "--data needs a directory";
         c.DataDirectory = v;
         return {};
       }},
      {"--watch", nullptr,
       "preview: reload the data folder (Kelvra.dat or loose files) when a file changes, fly a free "
       "camera and key the flight's cameras from it; its keys are listed below",
       [](TCommandLine& c, const std::string&) -> std::string {
         c.Watch = true;
         return {};
       }},
      {"--no-vsync", nullptr, "make frames as fast as possible instead of with the display's refresh",
       [](TCommandLine& c, const std::string&) -> std::string {
         c.NoVsync = true;
         return {};
       }},
      {"--threads", "N",
       "draw each frame with N threads (1..64; default: one for each processor core); every N gives the "
       "same frames",
       [](TCommandLine& c, const std::string& v) -> std::string {
         if (!ParseInt(v, 1, 64, c.Threads)) return "invalid thread count '" + v + "' (1..64)";
         return {};
       }},
      {"--lossless", nullptr,
       "a .mkv capture in lossless FFV1 video and FLAC sound, for masters (large files)",
       [](TCommandLine& c, const std::string&) -> std::string {
         c.Lossless = true;
         return {};
       }},
      {"--no-dialogs", nullptr, "write messages to standard error instead of showing message boxes",
       [](TCommandLine& c, const std::string&) -> std::string {
         c.NoDialogs = true;
         return {};
       }},
      {"--capture", "PATH",
       "make the show offline into PATH: a directory of PNG frames, a .mp4/.mkv/.webm video, or /dev/null",
       [](TCommandLine& c, const std::string& v) -> std::string {
         if (v.empty()) return "--capture needs a path";
         c.CapturePath = v;
         return {};
       }},
      {"--fps", "N", "frames per second of show time in a capture (1..1000, default 60)",
       [](TCommandLine& c, const std::string& v) -> std::string {
         if (!ParseInt(v, 1, 1000, c.Fps)) return "invalid frame rate '" + v + "' (1..1000)";
         c.FpsGiven = true;
         return {};
       }},
      {"--max-seconds", "S", "end a capture after S seconds of show time (1..21600, default 600)",
       [](TCommandLine& c, const std::string& v) -> std::string {
         if (!ParseInt(v, 1, 21600, c.MaxSeconds)) return "invalid --max-seconds '" + v + "' (1..21600)";
         c.MaxSecondsGiven = true;
         return {};
       }},
      {"--frames", "N,N,...", "in a directory capture, write only these frames (numbered from 0) as PNG",
       [](TCommandLine& c, const std::string& v) -> std::string {
         // Each --frames replaces the earlier list. "3,10" gives 3 (at 0, end 1) then 10 (at 2,
         // end 4), and at becomes 5, past the size. Because the loop runs while at <= size, an
         // empty value or a trailing comma leaves an empty piece, which ParseInt refuses.
         c.CaptureFrames.clear();
         size_t at = 0;
         while (at <= v.size()) {
           size_t end = v.find(',', at);
           if (end == std::string::npos) end = v.size();
           int32_t n = 0;
           if (!ParseInt(v.substr(at, end - at), 0, 99999999, n)) return "invalid frame list '" + v + "'";
           c.CaptureFrames.push_back(n);
           at = end + 1;
         }
         return {};
       }},
      {"--start-position", "P", "start the show at order position P (0..13), as if it had played up to there",
       [](TCommandLine& c, const std::string& v) -> std::string {
         // Position 14 is not accepted here.
         if (!ParseInt(v, 0, 13, c.StartPosition)) return "invalid start position '" + v + "' (0..13)";
         return {};
       }},
      {"--help", nullptr, "show this help",
       [](TCommandLine& c, const std::string&) -> std::string {
         c.Help = true;
         return {};
       }},
      {"--version", nullptr, "show the version",
       [](TCommandLine& c, const std::string&) -> std::string {
         c.Version = true;
         return {};
       }},
  };
  return options;
}

}  // namespace

TParseResult ParseCommandLine(int Argc, const char* const* Argv, TCommandLine& Out) {
  TParseResult result;
  // Argv[0] is the program and is skipped.
  for (int i = 1; i < Argc; ++i) {
    std::string arg = Argv[i];
    std::string value;
    bool hasValue = false;
    const size_t eq = arg.find('=');
    // Only arguments that start with "--" are split at the first '=', so "--data=a=b" gives the
    // directory "a=b".
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      hasValue = true;
    }
    // The short alias is applied after the split, so "-h=x" stays unknown.
    if (arg == "-h") arg = "--help";
    const TOption* option = nullptr;
    for (const auto& o : Options())
      if (arg == o.Name) option = &o;
    if (option == nullptr) {
      result.Ok = false;
      result.Error = "unknown argument '" + std::string(Argv[i]) + "'";
      return result;
    }
    // A missing inline value is taken from the next argument whatever it looks like: "--data
    // --help" makes "--help" the directory.
    if (option->Value != nullptr && !hasValue) {
      if (i + 1 >= Argc) {
        result.Ok = false;
        result.Error = arg + " needs a value (" + option->Value + ")";
        return result;
      }
      value = Argv[++i];
    } else if (option->Value == nullptr && hasValue) {
      result.Ok = false;
      result.Error = arg + " takes no value";
      return result;
    }
    // Options applied before a failing one stay in Out.
    const std::string error = option->Apply(Out, value);
    if (!error.empty()) {
      result.Ok = false;
      result.Error = error;
      return result;
    }
  }
  // A capture has no window: it is always made as in a window, without dialogs.
  if (!Out.CapturePath.empty()) {
    if (Out.Watch) {
      result.Ok = false;
      result.Error = "--watch is a live preview: it does not apply to --capture";
      return result;
    }
    if (Out.Window == TWindowChoice::FullScreen) {
      result.Ok = false;
      result.Error = "--capture makes no window: full-screen options do not apply";
      return result;
    }
    // When both are given, --aspect is the one named.
    if (Out.ScalingGiven || Out.Aspect) {
      result.Ok = false;
      result.Error = std::string(Out.Aspect ? "--aspect" : "--scaling") +
                     " shapes what a screen shows: a capture keeps the frame's own pixels";
      return result;
    }
    const std::string& path = Out.CapturePath;
    // The suffix check is case-sensitive: "out.MKV" is refused.
    if (Out.Lossless && (path.size() < 4 || path.compare(path.size() - 4, 4, ".mkv") != 0)) {
      result.Ok = false;
      result.Error = "--lossless makes a .mkv video: the capture's path must end in .mkv";
      return result;
    }
    Out.Window = TWindowChoice::Windowed;
    Out.NoDialogs = true;
    // A negative Resolution means none was given; the capture then uses row 4, 640x480, as the
    // usage text says.
    if (Out.Resolution < 0) Out.Resolution = 4;
  } else if (Out.FpsGiven || Out.MaxSecondsGiven || !Out.CaptureFrames.empty() || Out.Lossless) {
    result.Ok = false;
    result.Error = std::string(Out.FpsGiven           ? "--fps"
                               : Out.MaxSecondsGiven  ? "--max-seconds"
                               : Out.Lossless         ? "--lossless"
                                                      : "--frames") +
                   " applies only to --capture";
  }
  return result;
}

namespace {

std::string OptionLine(const TOption& O) {
  // The name column is padded to 28 characters; a longer one moves the help text to the next line,
  // indented by 28.
  std::string left = std::string("  ") + O.Name + (O.Value ? std::string(" ") + O.Value : std::string());
  if (left.size() < 28) left.resize(28, ' ');
  else left += "\n" + std::string(28, ' ');
  return left + O.Help + "\n";
}

}  // namespace

std::string UsageText() {
  std::string text = "Usage: kelvra [options]\n\nWith no options the start menu asks for the resolution and mode.\n\nOptions:\n";
  for (const auto& o : Options()) text += OptionLine(o);
  text += "\nEscape ends the show; Alt+Enter switches between a window and full screen on the desktop.\n"
          "A capture is made at 640x480 unless --resolution says otherwise.\n";
  return text;
}

// Lists a fixed subset of the table's lines in this array's order, each found by name.
std::string CaptureUsageText(const std::string& Program) {
  static const char* const kCaptureOptions[] = {"--capture", "--data",       "--resolution",     "--fps",
                                                "--frames",  "--max-seconds", "--start-position", "--help"};
  std::string text = "Usage: " + Program + " --capture DIR [options]\n\n" +
                     "Makes the show offline into DIR: PNG frames, audio.wav and timeline.tsv.\n\nOptions:\n";
  for (const char* name : kCaptureOptions)
    for (const auto& o : Options())
      if (std::strcmp(o.Name, name) == 0) text += OptionLine(o);
  return text;
}

bool AnswerHelpOrVersion(const TCommandLine& Args, const std::string& Usage) {
  if (!Args.Help && !Args.Version) return false;
  // With both flags set, help is printed, not the version.
  std::fputs(Args.Help ? Usage.c_str() : VersionText().c_str(), stdout);
  return true;
}

int RefuseArguments(const std::string& Error, const std::string& Usage) {
  std::fprintf(stderr, "kelvra: %s\n%s", Error.c_str(), Usage.c_str());
  return kBadArgumentsExit;
}

bool EnterDataDirectory(TCommandLine& Args, std::string& Error) {
  if (Args.DataDirectory.empty()) return true;
  // A relative capture path is made absolute against the directory before the chdir, which would
  // otherwise change what it points at. If getcwd fails, the path stays relative.
  if (!Args.CapturePath.empty() && !IsAbsolutePath(Args.CapturePath)) {
    char here[4096];
    if (getcwd(here, sizeof here) != nullptr) Args.CapturePath = std::string(here) + "/" + Args.CapturePath;
  }
  if (chdir(Args.DataDirectory.c_str()) != 0) {
    // errno is read right after the failing chdir, before anything else can change it.
    Error = "--data: cannot enter '" + Args.DataDirectory + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string VersionText() { return "kelvra 1.0.0 (Party version, 28 oct 2000)\n"; }

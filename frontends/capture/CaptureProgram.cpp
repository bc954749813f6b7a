/*
 * Runs a capture from the command line. The path picks the sink: "/dev/null" discards, a name that
 * VideoContainer recognises goes through ffmpeg, and anything else becomes a directory of frames
 * and sound. The sink is prepared before the show loads. RunCapture then drives the show, calling
 * the progress bar and the stop check along the way. The stop check polls the signals noted by
 * TStopSignals. When the capture ends, the result's End chooses the closing message and the exit
 * code.
 */
#include "frontends/capture/CaptureProgram.h"

#include <libopenmpt/libopenmpt.hpp>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "frontends/capture/CaptureSinks.h"
#include "services/midas/SongTime.h"
#include "shell/Capture.h"
#include "shell/DemoKelvraMain.h"

namespace {

using TClockNow = std::chrono::steady_clock;

// Drops the fraction and clamps negatives to zero: 125.9 gives "2:05" and -3 gives "0:00".
std::string Clock(double Seconds) {
  if (Seconds < 0) Seconds = 0;
  const long total = static_cast<long>(Seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

// The progress bar: frames kept, song position, speed against real time and
// the time left, redrawn on one line of a terminal a few times a second, or
// written as a line every ten seconds when standard error is not one.
class TProgressBar {
 public:
  // Last starts at Begun, so the first line is drawn only after one full interval.
  TProgressBar(int64_t StartMs, int64_t EndMs, uint32_t StartPosition, bool Terminal)
      : StartMs(StartMs), EndMs(EndMs), StartPosition(StartPosition), Terminal(Terminal),
        Begun(TClockNow::now()), Last(Begun) {}

  void Update(const TCaptureProgress& P) {
    const auto now = TClockNow::now();
    // The first frame after the run-up sets the baseline for speed, so time spent running up to
    // the start position does not lower the reported speed.
    if (!P.RunningUp && FirstMs < 0) {
      FirstMs = P.Elapsed;
      FirstReal = std::chrono::duration<double>(now - Begun).count();
    }
    const auto every = Terminal ? std::chrono::milliseconds(150) : std::chrono::milliseconds(10000);
    // Lines are throttled: every 150 ms on a terminal, every 10 s otherwise.
    if (now - Last < every) return;
    Last = now;
    const double real = std::chrono::duration<double>(now - Begun).count();
    std::string line;
    char text[200];
    if (P.RunningUp) {
      std::snprintf(text, sizeof text, "running up to position %u: position %2u row %2u, %s of show time",
                    StartPosition, P.Position, P.Row, Clock(P.Elapsed / 1000.0).c_str());
      line = text;
    } else {
      const double shown = (P.Elapsed - FirstMs) / 1000.0;
      // Speed is show time over real time since the baseline: 30 s of show in 10 s gives 3.0x.
      const double speed = real - FirstReal > 0 ? shown / (real - FirstReal) : 0.0;
      double fraction = EndMs > StartMs ? static_cast<double>(P.Elapsed - StartMs) / (EndMs - StartMs) : 0.0;
      // Clamped to 0..1; when EndMs is not after StartMs the fraction stays 0 and the time left
      // shows as "?".
      fraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
      // Scales to 24 cells: a fraction of 0.5 gives 12 '#' followed by 12 '.'.
      const int filled = static_cast<int>(fraction * 24);
      std::string bar(static_cast<size_t>(filled), '#');
      bar.resize(24, '.');
      // Remaining show time divided by speed: 60 s left at 3.0x gives 20 s.
      const double left = speed > 0 ? (EndMs - P.Elapsed) / 1000.0 / speed : 0.0;
      std::snprintf(text, sizeof text, "[%s] %3d%%  %lld frames  position %2u row %2u  %.1fx real time  %s left",
                    bar.c_str(), static_cast<int>(fraction * 100), static_cast<long long>(P.FramesKept),
                    P.Position, P.Row, speed, EndMs > StartMs ? Clock(left).c_str() : "?");
      line = text;
    }
    if (Terminal) {
      // The carriage return goes back to the line's start and the escape erases the rest, so a
      // shorter line leaves no tail of the previous one.
      std::fprintf(stderr, "\r%s\033[K", line.c_str());
      Drawn = true;
    } else {
      std::fprintf(stderr, "kelvra: %s\n", line.c_str());
    }
    std::fflush(stderr);
  }

  void Finish() {
    // Only a line drawn on a terminal is erased; lines written to a log stay.
    if (Drawn) std::fputs("\r\033[K", stderr);
    Drawn = false;
    std::fflush(stderr);
  }

  double Seconds() const { return std::chrono::duration<double>(TClockNow::now() - Begun).count(); }

 private:
  int64_t StartMs, EndMs;
  uint32_t StartPosition;
  bool Terminal;
  bool Drawn = false;
  TClockNow::time_point Begun, Last;
  int64_t FirstMs = -1;
  double FirstReal = 0;
};

// Interruption: SIGINT (Ctrl+C), SIGTERM and SIGHUP (the terminal closed)
// stop the capture at the next frame, with every file completed. The
// handler only notes the first signal; the capture loop asks after each
// frame. Signals that were ignored when the program started (nohup, a
// background job) stay ignored.
volatile std::sig_atomic_t StopSignal = 0;

// Only the first signal is kept, so a second Ctrl+C changes neither the message nor the exit code.
extern "C" void NoteStopSignal(int Signal) {
  if (StopSignal == 0) StopSignal = Signal;
}

class TStopSignals {
 public:
  TStopSignals() {
    StopSignal = 0;
#if defined(_WIN32)
    // Ctrl+C and Ctrl+Break in a console; closing the console ends the
    // process with the files as they are.
    for (size_t i = 0; i < kCount; ++i) {
      Old[i] = std::signal(kSignals[i], NoteStopSignal);
      Installed[i] = Old[i] != SIG_ERR;
      // std::signal has already installed the handler by the time the old one is known, so an
      // ignored signal gets SIG_IGN back and is not restored by the destructor.
      if (Old[i] == SIG_IGN) {
        std::signal(kSignals[i], SIG_IGN);
        Installed[i] = false;
      }
    }
#elif !defined(__EMSCRIPTEN__)
    struct sigaction action = {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    // Writes, reads and waits go on after the handler: the capture stops at
    // a frame's end, not in the middle of one.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kCount; ++i) {
      struct sigaction old = {};
      // The current action is read before anything is installed, so an ignored signal never gets
      // the handler, even briefly.
      if (sigaction(kSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
      Installed[i] = sigaction(kSignals[i], &action, &Old[i]) == 0;
    }
#endif
  }
  // Puts back only the handlers this object replaced.
  ~TStopSignals() {
#if defined(_WIN32)
    for (size_t i = 0; i < kCount; ++i)
      if (Installed[i]) std::signal(kSignals[i], Old[i]);
#elif !defined(__EMSCRIPTEN__)
    for (size_t i = 0; i < kCount; ++i)
      if (Installed[i]) sigaction(kSignals[i], &Old[i], nullptr);
#endif
  }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // Zero until a signal arrives, then that signal's number.
  int Signal() const { return StopSignal; }

 private:
#ifdef _WIN32
  static constexpr size_t kCount = 2;
  static constexpr int kSignals[kCount] = {SIGINT, SIGBREAK};
  using THandler = void (*)(int);
  THandler Old[kCount] = {};
  bool Installed[kCount] = {};
#elif !defined(__EMSCRIPTEN__)
  static constexpr size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction Old[kCount] = {};
  bool Installed[kCount] = {};
#endif
};

const char* SignalName(int Signal) {
  switch (Signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP: return "SIGHUP";
#endif
#ifdef SIGBREAK
    case SIGBREAK: return "SIGBREAK";
#endif
    default: return "a signal";
  }
}

}  // namespace

// Reads the whole file, loads it with libopenmpt and seeks to row 0 of order Position. It returns
// that time in milliseconds, or -1 when the file cannot be opened, the position is past the last
// order, or loading throws.
int64_t SongMsAtPosition(const std::string& MusicFile, uint32_t Position) {
  std::ifstream file(MusicFile, std::ios::binary);
  if (!file) return -1;
  std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  try {
    std::ostringstream log;
    openmpt::module module(data, log);
    if (Position >= static_cast<uint32_t>(module.get_num_orders())) return -1;
    const double seconds = module.set_position_order_row(static_cast<int32_t>(Position), 0);
    return SongMsFromSeconds(seconds);
  } catch (const std::exception&) {
    return -1;
  }
}

// Copies the capture options field by field; CaptureFrames becomes the list of frames a directory
// sink keeps.
TCaptureCommand CaptureCommandFrom(const TCommandLine& Args) {
  TCaptureCommand capture;
  capture.Path = Args.CapturePath;
  capture.Resolution = Args.Resolution;
  capture.FrameWidth = Args.FrameWidth;
  capture.Lossless = Args.Lossless;
  capture.FrameHeight = Args.FrameHeight;
  capture.Fps = Args.Fps;
  capture.MaxSeconds = Args.MaxSeconds;
  capture.StartPosition = static_cast<uint32_t>(Args.StartPosition);
  capture.Frames.assign(Args.CaptureFrames.begin(), Args.CaptureFrames.end());
  return capture;
}

int RunCaptureProgram(const TCaptureCommand& Command) {
  // The output is checked before the show is loaded, so a wrong path costs
  // nothing.
  std::unique_ptr<TCaptureSink> sink;
  std::string error;
  // The path is compared as text, so another spelling of the null device is treated as a directory
  // or a video.
  const bool nowhere = Command.Path == "/dev/null";
  const std::string container = VideoContainer(Command.Path);
  if (nowhere) {
    sink = std::make_unique<TNullSink>();
  } else if (!container.empty()) {
    // A frame list is only honoured by a directory sink, so a video with one is refused before
    // ffmpeg is looked for.
    if (!Command.Frames.empty()) {
      std::fprintf(stderr, "kelvra: --frames applies to a capture into a directory, not to a video\n");
      return kCaptureCannotCreate;
    }
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty()) {
#ifdef _WIN32
      std::fprintf(stderr,
                   "kelvra: a video needs ffmpeg.exe, which is not on PATH (put the folder that holds "
                   "ffmpeg.exe on PATH); a directory as PATH gives PNG frames and audio.wav\n");
#else
      std::fprintf(stderr,
                   "kelvra: a video needs the ffmpeg program, which is not on PATH "
                   "(on Debian: sudo apt-get install ffmpeg); a directory as PATH gives PNG frames and audio.wav\n");
#endif
      return kCaptureNoFfmpeg;
    }
    auto video = std::make_unique<TVideoSink>(Command.Path, ffmpeg, Command.Lossless);
    if (!video->Prepare(error)) {
      std::fprintf(stderr, "kelvra: cannot write the video '%s': %s\n", Command.Path.c_str(), error.c_str());
      return kCaptureCannotCreate;
    }
    sink = std::move(video);
  } else {
    auto directory = std::make_unique<TDirectorySink>(Command.Path);
    directory->OnlyFrames(Command.Frames);
    if (!directory->Prepare(error)) {
      std::fprintf(stderr, "kelvra: cannot write the capture to '%s': %s\n", Command.Path.c_str(), error.c_str());
      return kCaptureCannotCreate;
    }
    sink = std::move(directory);
  }

  // For the progress bar: where the show ends (position 14) or the time limit.
  const int64_t startMs = Command.StartPosition > 0 ? SongMsAtPosition(kMusicFileName, Command.StartPosition) : 0;
  int64_t endMs = SongMsAtPosition(kMusicFileName, 14);
  // The time limit counts from the start position: a start at 60000 ms with 120 seconds gives a
  // limit of 180000 ms. If position 14 lies at 240000 ms, or does not exist (-1), the bar ends at
  // 180000 ms.
  const int64_t limitMs = (startMs > 0 ? startMs : 0) + int64_t{Command.MaxSeconds} * 1000;
  if (endMs < 0 || endMs > limitMs) endMs = limitMs;
  const std::clock_t cpuStart = std::clock();
  // A negative setting means automatic: a terminal on standard error gets the redrawn line.
  const bool terminal = Command.ProgressOnTerminal < 0 ? isatty(2) != 0 : Command.ProgressOnTerminal != 0;
  TProgressBar bar(startMs > 0 ? startMs : 0, endMs, Command.StartPosition, terminal);

  TCaptureSettings settings;
  settings.Resolution = Command.Resolution;
  settings.FrameWidth = Command.FrameWidth;
  settings.FrameHeight = Command.FrameHeight;
  settings.Fps = Command.Fps;
  settings.MaxSeconds = Command.MaxSeconds;
  settings.StartPosition = Command.StartPosition;
  TCaptureProgressHandler progress;
  // Without --progress the bar draws nothing, but Finish and Seconds still use it.
  if (Command.Progress) progress = [&bar](const TCaptureProgress& P) { bar.Update(P); };
  const TStopSignals signals;
  // Said when the capture stops, before the output is ended: a video's
  // encoder may take a moment to finish, and nothing more is needed from
  // the user meanwhile.
  const auto stop = [&](const TCaptureProgress& P) {
    const int signal = signals.Signal();
    if (signal == 0) return false;
    bar.Finish();
    if (P.RunningUp) {
      std::fprintf(stderr, "kelvra: %s: stopped while running up to position %u, before any frame was kept\n",
                   SignalName(signal), Command.StartPosition);
    } else {
      // The message depends on the sink: nothing kept, ffmpeg still closing the video, or files
      // complete up to the frame.
      const char* files = nowhere ? "nothing was kept, as asked"
                          : !container.empty()
                              ? "ffmpeg is finishing the video, which then holds everything up to there"
                              : "the files hold everything up to there";
      std::fprintf(stderr, "kelvra: %s: stopped at frame %lld, %s of show time; %s\n", SignalName(signal),
                   static_cast<long long>(P.FramesKept),
                   Clock(static_cast<double>(P.FramesKept) / Command.Fps).c_str(), files);
    }
    std::fflush(stderr);
    return true;
  };
  const TCaptureResult result = RunCapture(settings, *sink, progress, stop);
  bar.Finish();

  // Show time comes from frames kept: 1500 frames at 30 fps is 50 s, shown as "0:50".
  const double shown = static_cast<double>(result.FramesKept) / Command.Fps;
  const double seconds = bar.Seconds();
  // std::clock measures this process's processor time, which can exceed wall time when several
  // threads run.
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const std::string where = nowhere ? std::string("nowhere") : "'" + Command.Path + "'";
  switch (result.End) {
    case TCaptureEnd::Closed:
    // A time limit adds one line, then falls through to the same summary and exit code 0 as a
    // normal close.
    case TCaptureEnd::TimeLimit:
      if (result.End == TCaptureEnd::TimeLimit)
        std::fprintf(stderr,
                     "kelvra: capture stopped after %d seconds of show time (--max-seconds %d), "
                     "at position %u row %u\n",
                     Command.MaxSeconds, Command.MaxSeconds, result.LastPosition, result.LastRow);
      std::fprintf(stderr,
                   "kelvra: %lld frames, %s of show time, to %s in %.1f s (%.1f frames/s, %.1fx real time); "
                   "%.1f s of processor time in this process\n",
                   static_cast<long long>(result.FramesKept), Clock(shown).c_str(), where.c_str(), seconds,
                   seconds > 0 ? result.FramesKept / seconds : 0.0, seconds > 0 ? shown / seconds : 0.0, cpu);
      return 0;
    case TCaptureEnd::NotStarted:
      std::fprintf(stderr, "kelvra: nothing captured: the show closed during its set-up\n");
      return kCaptureNothing;
    case TCaptureEnd::NotReached:
      std::fprintf(stderr, "kelvra: nothing captured: the show never reached order position %u\n",
                   Command.StartPosition);
      return kCaptureNotReached;
    case TCaptureEnd::SinkFailed:
      std::fprintf(stderr, "kelvra: the capture to %s failed: %s\n", where.c_str(), result.Error.c_str());
      return kCaptureWriteFailed;
    case TCaptureEnd::Stopped:
      // As shells expect of a program ended by a signal.
      return 128 + signals.Signal();
  }
  // Reached only for an End value the switch does not name.
  return kCaptureWriteFailed;
}

#include "platform/midas/midasdll.h"
#include "platform/midas/SongTime.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/midas/MidasAudioOutput.h"

namespace {

constexpr int kRate = MIDASofflineRate;
// The position is sampled every kMarkFrames frames (1.3 ms at 48 kHz).
constexpr size_t kMarkFrames = 64;
// Marks kept for the status readings: 2048 * 64 frames, 2.7 s of sound,
// far more than any output's latency.
constexpr size_t kMarkCount = 2048;
// Marks gathered by one render call before they are published.
constexpr size_t kMarkBatch = 64;

// Where the song is at the end of a stretch of rendered sound.
struct TMark {
  TMidasClock::time_point At;  // when that sound is heard
  uint32_t Order = 0;
  uint32_t Pattern = 0;
  uint32_t Row = 0;
  uint32_t Loops = 0;
  int64_t SongMs = 0;
};

struct TLibrary {
  bool StartedUp = false;
  bool Initialised = false;
  bool BackgroundPlay = false;
  bool OfflineMode = false;    // chosen for the next background play
  bool OfflineActive = false;  // background play started offline
  uint32_t StartPosition = 0;
  uint32_t StartRow = 0;
  std::atomic<bool> Paused{false};

  int LastError = MIDAS_errOK;
  std::string LastText;

  TMidasOutputFactory Factory;
  TMidasOutputFactory SilentFactory;
  std::unique_ptr<TMidasAudioOutput> Output;

  // Loaded modules; handle i + 1 is Modules[i]. Only the show's thread
  // changes this list, and never the entry that is playing.
  std::vector<std::unique_ptr<openmpt::module>> Modules;

  // The play. The renderer holds RenderLock while it reads the module; the
  // show's thread takes it only to start or stop a play, never to ask for
  // the position.
  std::mutex RenderLock;
  openmpt::module* Playing = nullptr;
  MIDASmodulePlayHandle PlayHandle = 0;
  MIDASmodule PlayModule = 0;
  MIDASmodulePlayHandle NextPlayHandle = 1;
  bool Ended = false;
  std::string RenderFailure;  // why the play ended early, when libopenmpt failed
  uint32_t Loops = 0;
  uint32_t LastOrder = 0;

  // Published marks, oldest first from MarkHead, and the latest one.
  std::mutex MarkLock;
  std::array<TMark, kMarkCount> Marks;
  size_t MarkHead = 0;
  size_t MarkFill = 0;
  TMark Start;   // the position before any sound is heard
  TMark Latest;  // the end of the last rendered sound
};

TLibrary& Lib() {
  static TLibrary lib;
  return lib;
}

const char* GenericText(int code) {
  switch (code) {
    case MIDAS_errOK: return "OK";
    case MIDAS_errUndefined: return "Undefined error";
    case MIDAS_errNotInitialized: return "MIDAS is not initialized";
    case MIDAS_errAlreadyInitialized: return "MIDAS is already initialized";
    case MIDAS_errFileOpen: return "Unable to open file";
    case MIDAS_errInvalidModule: return "Invalid module file";
    case MIDAS_errInvalidHandle: return "Invalid handle";
    case MIDAS_errAlreadyPlaying: return "A module is already playing";
    case MIDAS_errNotPlaying: return "No module is playing";
    case MIDAS_errOutOfMemory: return "Not enough memory";
    case MIDAS_errBadArgument: return "Invalid argument";
    default: return "Unknown error";
  }
}

int Fail(int code, const std::string& detail = std::string()) {
  TLibrary& lib = Lib();
  lib.LastError = code;
  lib.LastText = GenericText(code);
  if (!detail.empty()) lib.LastText += ": " + detail;
  return 0;
}

openmpt::module* FindModule(MIDASmodule module) {
  TLibrary& lib = Lib();
  if (module == 0 || module > lib.Modules.size()) return nullptr;
  return lib.Modules[module - 1].get();
}

void ResetMarks(const TMark& start) {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.MarkLock);
  lib.MarkHead = 0;
  lib.MarkFill = 0;
  lib.Start = start;
  lib.Latest = start;
}

void PublishMarks(const TMark* marks, size_t count) {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.MarkLock);
  for (size_t i = 0; i < count; ++i) {
    size_t slot = (lib.MarkHead + lib.MarkFill) % kMarkCount;
    if (lib.MarkFill == kMarkCount) {
      lib.MarkHead = (lib.MarkHead + 1) % kMarkCount;
    } else {
      ++lib.MarkFill;
    }
    lib.Marks[slot] = marks[i];
  }
  if (count > 0) lib.Latest = marks[count - 1];
}

// The mark of the sound being heard at Now: the latest one whose time has
// come; before the first, the starting position.
TMark MarkAt(TMidasClock::time_point now) {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.MarkLock);
  if (lib.OfflineActive) return lib.Latest;
  TMark found = lib.Start;
  size_t lo = 0, hi = lib.MarkFill;  // marks are in time order: bisect
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (lib.Marks[(lib.MarkHead + mid) % kMarkCount].At <= now) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo > 0) found = lib.Marks[(lib.MarkHead + lo - 1) % kMarkCount];
  return found;
}

TMidasClock::duration FramesToDuration(uint64_t frames) {
  return std::chrono::duration_cast<TMidasClock::duration>(
      std::chrono::nanoseconds(static_cast<int64_t>(frames * 1000000000ull / kRate)));
}

// Where the play stands after the sound read so far.
TMark MarkOfPlay(openmpt::module& play, TMidasClock::time_point at) {
  TMark mark;
  mark.At = at;
  mark.Order = static_cast<uint32_t>(std::max(0, play.get_current_order()));
  mark.Pattern = static_cast<uint32_t>(std::max(0, play.get_current_pattern()));
  mark.Row = static_cast<uint32_t>(std::max(0, play.get_current_row()));
  mark.SongMs = SongMsFromSeconds(play.get_position_seconds());
  return mark;
}

// Renders Frames frames of the play into Out and publishes where the song is
// along the way. Runs on the output's thread, or on the caller's offline.
void Render(int16_t* out, size_t frames, TMidasClock::time_point heardAt) {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.RenderLock);
  if (!lib.Playing || lib.Paused.load(std::memory_order_relaxed)) {
    std::fill(out, out + 2 * frames, int16_t{0});
    return;
  }
  std::array<TMark, kMarkBatch> batch;
  size_t batched = 0;
  size_t done = 0;
  try {
    while (done < frames) {
      size_t n = std::min(kMarkFrames, frames - done);
      size_t got = 0;
      if (!lib.Ended) got = lib.Playing->read_interleaved_stereo(kRate, n, out + 2 * done);
      if (got < n) {
        lib.Ended = true;
        std::fill(out + 2 * (done + got), out + 2 * (done + n), int16_t{0});
      }
      TMark mark = MarkOfPlay(*lib.Playing, heardAt + FramesToDuration(done + n));
      done += n;
      if (mark.Order < lib.LastOrder) ++lib.Loops;
      lib.LastOrder = mark.Order;
      mark.Loops = lib.Loops;
      batch[batched++] = mark;
      if (batched == kMarkBatch) {
        PublishMarks(batch.data(), batched);
        batched = 0;
      }
    }
  } catch (const std::exception& e) {
    // libopenmpt may throw from any call. The play ends there, as a song
    // that ends does (silence, the status stays where it was), and the
    // failure is kept for the offline render to report.
    lib.Ended = true;
    if (lib.RenderFailure.empty()) lib.RenderFailure = e.what();
    std::fill(out + 2 * done, out + 2 * frames, int16_t{0});
  }
  PublishMarks(batch.data(), batched);
}

// ---- the silent output: a thread that consumes sound at the real pace

class TSilentOutput final : public TMidasAudioOutput {
 public:
  ~TSilentOutput() override { Close(); }

  bool Open(int rate, TMidasRender render, std::string&) override {
    Close();
    Stop = false;
    Thread = std::thread([this, rate, render = std::move(render)] {
      constexpr size_t kBlock = 512;
      std::vector<int16_t> buffer(2 * kBlock);
      const auto start = TMidasClock::now();
      uint64_t frames = 0;
      // Each block is rendered a little before it is due, as a device would.
      const auto lead = std::chrono::milliseconds(10);
      while (!Stop.load(std::memory_order_relaxed)) {
        auto due = start + std::chrono::duration_cast<TMidasClock::duration>(std::chrono::nanoseconds(
                               static_cast<int64_t>(frames * 1000000000ull / static_cast<uint64_t>(rate))));
        std::this_thread::sleep_until(due - lead);
        render(buffer.data(), kBlock, due);
        frames += kBlock;
      }
    });
    return true;
  }

  void Close() override {
    Stop = true;
    if (Thread.joinable()) Thread.join();
  }

 private:
  std::thread Thread;
  std::atomic<bool> Stop{false};
};

void StopPlay() {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.RenderLock);
  lib.Playing = nullptr;
  lib.PlayHandle = 0;
  lib.PlayModule = 0;
}

}  // namespace

std::unique_ptr<TMidasAudioOutput> MakeSilentAudioOutput() { return std::make_unique<TSilentOutput>(); }

void MIDASsetOutputFactory(TMidasOutputFactory Factory) { Lib().Factory = std::move(Factory); }

void MIDASsetSilentOutputFactory(TMidasOutputFactory Factory) { Lib().SilentFactory = std::move(Factory); }

int MIDASstartup() {
  Lib().StartedUp = true;
  return 1;
}

int MIDASinit() {
  TLibrary& lib = Lib();
  if (lib.Initialised) return Fail(MIDAS_errAlreadyInitialized);
  lib.Initialised = true;
  lib.LastError = MIDAS_errOK;
  lib.LastText.clear();
  return 1;
}

int MIDASstartBackgroundPlay(uint32_t) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  if (lib.BackgroundPlay) return 1;
  lib.BackgroundPlay = true;
  if (lib.OfflineMode) {
    lib.OfflineActive = true;
    return 1;
  }
  std::string error;
  if (lib.Factory) {
    lib.Output = lib.Factory();
    if (lib.Output && lib.Output->Open(kRate, Render, error)) return 1;
    if (!lib.Output) error = "no audio output";
  } else {
    error = "no audio output in this build";
  }
  // No device: the music runs on silently at its real pace so that the show
  // keeps its timing.
  std::fprintf(stderr, "Kelvra: no audio device (%s); the music plays silently\n", error.c_str());
  std::fflush(stderr);
  lib.Output = lib.SilentFactory ? lib.SilentFactory() : MakeSilentAudioOutput();
  if (!lib.Output) lib.Output = MakeSilentAudioOutput();
  lib.Output->Open(kRate, Render, error);
  return 1;
}

namespace {

// Makes a module of Size bytes at Data; Name is what the error text calls it.
MIDASmodule LoadModuleBytes(const uint8_t* data, size_t size, const std::string& name) {
  TLibrary& lib = Lib();
  std::ostringstream log;  // the reader's remarks are not the show's output
  try {
    auto module = std::make_unique<openmpt::module>(data, size, log);
    lib.Modules.push_back(std::move(module));
  } catch (const std::bad_alloc&) {
    return Fail(MIDAS_errOutOfMemory);
  } catch (const std::exception& e) {
    // The reader's own words are terse; its header probe tells what kind
    // of failure it was.
    const char* kind = "damaged module";
    int probe = openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, data, size, size);
    if (probe == openmpt::probe_file_header_result_failure) kind = "not a module format that libopenmpt knows";
    if (probe == openmpt::probe_file_header_result_wantmoredata) kind = "the file ends too soon";
    return Fail(MIDAS_errInvalidModule, name + ": " + kind + " (" + e.what() + ")");
  }
  return static_cast<MIDASmodule>(lib.Modules.size());
}

}  // namespace

MIDASmodule MIDASloadModule(const char* fileName) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  if (!fileName) return Fail(MIDAS_errBadArgument, "no file name");
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return Fail(MIDAS_errFileOpen, fileName);
  std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return Fail(MIDAS_errFileOpen, fileName);
  return LoadModuleBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size(), fileName);
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int loopSong) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  openmpt::module* mod = FindModule(module);
  if (!mod) return Fail(MIDAS_errInvalidHandle);
  if (lib.Playing) return Fail(MIDAS_errAlreadyPlaying);
  TMark start;
  try {
    if (lib.StartPosition >= static_cast<uint32_t>(mod->get_num_orders())) {
      return Fail(MIDAS_errBadArgument, "start position beyond the order list");
    }
    mod->set_repeat_count(loopSong ? -1 : 0);
    // No dither: libopenmpt seeds it at random, and the same song must give
    // the same sound on every run.
    mod->ctl_set_integer("dither", 0);
    double seconds = mod->set_position_order_row(static_cast<int32_t>(lib.StartPosition),
                                                static_cast<int32_t>(lib.StartRow));
    start.Pattern =
        static_cast<uint32_t>(std::max(0, mod->get_order_pattern(static_cast<int32_t>(lib.StartPosition))));
    start.SongMs = SongMsFromSeconds(seconds);
  } catch (const std::bad_alloc&) {
    return Fail(MIDAS_errOutOfMemory);
  } catch (const std::exception& e) {
    return Fail(MIDAS_errInvalidModule, std::string("the module cannot be played: ") + e.what());
  }
  start.At = TMidasClock::now();
  start.Order = lib.StartPosition;
  start.Row = lib.StartRow;
  ResetMarks(start);
  std::lock_guard<std::mutex> guard(lib.RenderLock);
  lib.Playing = mod;
  lib.PlayModule = module;
  lib.PlayHandle = lib.NextPlayHandle++;
  if (lib.NextPlayHandle == 0) lib.NextPlayHandle = 1;
  lib.Ended = false;
  lib.RenderFailure.clear();
  lib.Loops = 0;
  lib.LastOrder = lib.StartPosition;
  return lib.PlayHandle;
}

int MIDASgetPlayStatus(MIDASmodulePlayHandle playHandle, MIDASplayStatus* status) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  if (playHandle == 0 || playHandle != lib.PlayHandle) return Fail(MIDAS_errInvalidHandle);
  if (!status) return Fail(MIDAS_errBadArgument, "no status record");
  TMark mark = MarkAt(TMidasClock::now());
  status->position = mark.Order;
  status->pattern = mark.Pattern;
  status->row = mark.Row;
  status->syncInfo = -1;
  status->songLoopCount = mark.Loops;
  return 1;
}

int MIDASstopModule(MIDASmodulePlayHandle playHandle) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  if (playHandle == 0 || playHandle != lib.PlayHandle) return Fail(MIDAS_errInvalidHandle);
  StopPlay();
  return 1;
}

int MIDASfreeModule(MIDASmodule module) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  if (!FindModule(module)) return Fail(MIDAS_errInvalidHandle);
  if (lib.PlayModule == module) StopPlay();
  lib.Modules[module - 1].reset();
  return 1;
}

int MIDASstopBackgroundPlay() {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  if (lib.Output) lib.Output->Close();
  lib.Output.reset();
  lib.BackgroundPlay = false;
  lib.OfflineActive = false;
  return 1;
}

int MIDASclose() {
  TLibrary& lib = Lib();
  if (lib.Output) lib.Output->Close();
  lib.Output.reset();
  StopPlay();
  lib.Modules.clear();
  lib.BackgroundPlay = false;
  lib.OfflineActive = false;
  lib.Initialised = false;
  return 1;
}

int MIDASgetLastError() { return Lib().LastError; }

const char* MIDASgetErrorMessage(int errorCode) {
  TLibrary& lib = Lib();
  if (errorCode == lib.LastError && !lib.LastText.empty()) return lib.LastText.c_str();
  return GenericText(errorCode);
}

// ---- extensions

int MIDASsetOfflineMode(int offline) {
  // Background play that is running keeps its way of playing.
  Lib().OfflineMode = offline != 0;
  return 1;
}

int MIDASsetStartPosition(uint32_t position) {
  Lib().StartPosition = position;
  return 1;
}

int MIDASsetStartRow(uint32_t row) {
  Lib().StartRow = row;
  return 1;
}

int MIDASsetPaused(int paused) {
  Lib().Paused = paused != 0;
  return 1;
}

int MIDASrenderOffline(MIDASmodulePlayHandle playHandle, int16_t* out, uint32_t frameCount) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  if (!lib.OfflineActive) return Fail(MIDAS_errBadArgument, "not in offline play");
  if (playHandle == 0 || playHandle != lib.PlayHandle) return Fail(MIDAS_errInvalidHandle);
  if (!out && frameCount > 0) return Fail(MIDAS_errBadArgument, "no buffer");
  Render(out, frameCount, TMidasClock::time_point{});
  if (!lib.RenderFailure.empty()) {
    return Fail(MIDAS_errInvalidModule, "the module cannot be played on: " + lib.RenderFailure);
  }
  return 1;
}

int64_t MIDASgetSongTime(MIDASmodulePlayHandle playHandle) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) {
    Fail(MIDAS_errNotInitialized);
    return -1;
  }
  if (playHandle == 0 || playHandle != lib.PlayHandle) {
    Fail(MIDAS_errInvalidHandle);
    return -1;
  }
  return MarkAt(TMidasClock::now()).SongMs;
}

MIDASmodule MIDASloadModuleMemory(const void* data, uint32_t size) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  if (!data && size > 0) return Fail(MIDAS_errBadArgument, "no module bytes");
  static const uint8_t empty = 0;
  return LoadModuleBytes(data ? static_cast<const uint8_t*>(data) : &empty, size, "module in memory");
}

#include "services/midas/midasdll.h"
#include "services/midas/SongTime.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "services/midas/MidasAudioOutput.h"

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
  uint64_t Frame = 0;  // frames of the play rendered up to there
  uint32_t Order = 0;
  uint32_t Pattern = 0;
  uint32_t Row = 0;
  uint32_t Loops = 0;
  int64_t SongMs = 0;
};

// Count frames of the play, from Frame on, start to be heard at At.
struct TAnchor {
  uint64_t Frame = 0;
  uint64_t Count = 0;
  TMidasClock::time_point At;
  uint32_t Output = 0;  // the output that took them
};
constexpr size_t kAnchorCount = 256;
// How much earlier than the end of the sound before it a stretch may be
// said to be heard: the jitter of a device's callbacks, let through so that
// the times do not drift late.
constexpr auto kAnchorSlack = std::chrono::milliseconds(10);

// Mixing ahead: the library's own thread keeps a ring of rendered sound
// that the output takes from, so that a late mixer does not starve the
// device. Frames per turn of the mixer (10.7 ms at 48 kHz).
constexpr size_t kMixChunk = 512;
// A device that has taken nothing for this long while sound was waiting
// counts as gone; before it has taken the play's first sound, it may take
// longer (a sound server can wait a few hundred milliseconds before it
// asks for more).
constexpr auto kDeviceSilenceLimit = std::chrono::milliseconds(1000);
constexpr auto kDeviceStartLimit = std::chrono::milliseconds(3000);

struct TLibrary {
  ~TLibrary();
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
  std::unique_ptr<TMidasAudioOutput> LostOutput;  // closed with background play
  bool OutputIsDevice = false;
  // Pulls of any other output than this one are answered with silence.
  std::atomic<uint32_t> OutputId{0};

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
  uint64_t RenderedFrames = 0;  // of the play

  // The ring of mixed-ahead sound (MixAheadFrames > 0), in frames of the
  // play: RingWrite rendered, RingRead taken by the output. RingLock comes
  // after RenderLock and before MarkLock.
  size_t MixAheadFrames = 0;
  std::mutex RingLock;
  std::condition_variable RingWake;
  std::vector<int16_t> Ring;
  uint64_t RingWrite = 0;
  uint64_t RingRead = 0;
  bool MixerStop = false;
  std::string LostWhy;   // set when the output says its device is gone
  bool LostHandled = false;
  bool DeviceStarted = false;  // the output has taken sound of this play
  TMidasClock::time_point LastPull;
  std::thread Mixer;

  // Published marks, oldest first from MarkHead, and the latest one; the
  // anchors that tie frames of the play to when they are heard.
  std::mutex MarkLock;
  std::array<TMark, kMarkCount> Marks;
  size_t MarkHead = 0;
  size_t MarkFill = 0;
  TMark Start;   // the position before any sound is heard
  TMark Latest;  // the end of the last rendered sound
  std::array<TAnchor, kAnchorCount> Anchors;
  size_t AnchorHead = 0;
  size_t AnchorFill = 0;
  uint64_t AnchorEpoch = 0;  // counts play starts and stops
  TMidasClock::duration OutputShift{0};  // of the current output's times
  uint32_t ShiftedOutput = 0;
  uint64_t HeardFrames = 0;  // never goes back

  // The show's clock (MIDASgetClockMs), in microseconds.
  bool ClockFollows = false;  // follows the heard sound of the play
  int64_t ClockBaseUs = 0;    // its value when the play started
  int64_t ClockUs = 0;        // its last value
  TMidasClock::time_point ClockWall;
  bool ClockStarted = false;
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

TMidasClock::duration FramesToDuration(uint64_t frames) {
  return std::chrono::duration_cast<TMidasClock::duration>(
      std::chrono::nanoseconds(static_cast<int64_t>(frames * 1000000000ull / kRate)));
}

int64_t WallUs(TMidasClock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

// Called with MarkLock held.
int64_t ShowClockUsLocked(TMidasClock::time_point now);

// A new play (or none): no marks, no anchors, nothing heard. Called with
// MarkLock held.
void ResetMarksLocked(const TMark& start) {
  TLibrary& lib = Lib();
  lib.MarkHead = 0;
  lib.MarkFill = 0;
  lib.Start = start;
  lib.Latest = start;
  lib.AnchorHead = 0;
  lib.AnchorFill = 0;
  ++lib.AnchorEpoch;
  lib.HeardFrames = 0;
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

// Frames of the play heard by Now: from the latest anchor whose time has
// come, as far as that stretch reaches (a gap before the next stretch is a
// drop-out, and the count waits in it). Never less than before. Called
// with MarkLock held.
uint64_t HeardFramesLocked(TMidasClock::time_point now) {
  TLibrary& lib = Lib();
  size_t lo = 0, hi = lib.AnchorFill;  // anchors are in time order: bisect
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (lib.Anchors[(lib.AnchorHead + mid) % kAnchorCount].At <= now) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return lib.HeardFrames;
  const TAnchor& a = lib.Anchors[(lib.AnchorHead + lo - 1) % kAnchorCount];
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - a.At).count();
  const uint64_t into = static_cast<uint64_t>(ns) * kRate / 1000000000ull;
  lib.HeardFrames = std::max(lib.HeardFrames, a.Frame + std::min(into, a.Count));
  return lib.HeardFrames;
}

// Count frames from Frame on are heard from At on, said by output Output.
// Epoch is the play they belong to.
void PublishAnchor(uint64_t frame, uint64_t count, TMidasClock::time_point at, uint32_t output, uint64_t epoch) {
  TLibrary& lib = Lib();
  if (count == 0) return;
  std::lock_guard<std::mutex> guard(lib.MarkLock);
  if (epoch != lib.AnchorEpoch) return;  // a play that has ended since
  if (output != lib.OutputId.load()) return;  // an output that has been replaced
  if (lib.AnchorFill > 0) {
    const TAnchor& prev = lib.Anchors[(lib.AnchorHead + lib.AnchorFill - 1) % kAnchorCount];
    // An output that takes over (the silent one, when a device went away)
    // goes on where the last one's sound ends, not before it: its times are
    // shifted as a whole, so the clock neither jumps nor goes back.
    if (output != prev.Output && output != lib.ShiftedOutput) {
      const auto prevEnd = prev.At + FramesToDuration(prev.Count);
      lib.OutputShift = prevEnd > at ? prevEnd - at : TMidasClock::duration{0};
      lib.ShiftedOutput = output;
    }
    if (output == lib.ShiftedOutput) at += lib.OutputShift;
    // A device plays its buffers one after the other: one taken early (a
    // callback ahead of its time, the burst of a dying device) is heard
    // after the one before, give or take the timing's jitter. Later ones
    // are drop-outs, and the count waits through them.
    const auto prevEnd = prev.At + FramesToDuration(prev.Count);
    at = std::max({at, prev.At, prevEnd - kAnchorSlack});
  }
  size_t slot = (lib.AnchorHead + lib.AnchorFill) % kAnchorCount;
  if (lib.AnchorFill == kAnchorCount) {
    lib.AnchorHead = (lib.AnchorHead + 1) % kAnchorCount;
  } else {
    ++lib.AnchorFill;
  }
  lib.Anchors[slot] = TAnchor{frame, count, at, output};
}

// The mark of the sound being heard at Now: the latest one whose sound has
// been heard; before the first, the starting position.
TMark MarkAt(TMidasClock::time_point now) {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.MarkLock);
  if (lib.OfflineActive) return lib.Latest;
  const uint64_t heard = HeardFramesLocked(now);
  TMark found = lib.Start;
  size_t lo = 0, hi = lib.MarkFill;  // marks are in frame order: bisect
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (lib.Marks[(lib.MarkHead + mid) % kMarkCount].Frame <= heard) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo > 0) found = lib.Marks[(lib.MarkHead + lo - 1) % kMarkCount];
  return found;
}

int64_t ShowClockUsLocked(TMidasClock::time_point now) {
  TLibrary& lib = Lib();
  if (!lib.ClockStarted) {
    lib.ClockStarted = true;
    lib.ClockWall = now;
  }
  int64_t us;
  if (lib.ClockFollows) {
    const uint64_t heard = HeardFramesLocked(now);
    us = lib.ClockBaseUs + static_cast<int64_t>(heard * 1000000ull / kRate);
  } else {
    us = lib.ClockUs + WallUs(now - lib.ClockWall);
  }
  lib.ClockUs = std::max(lib.ClockUs, us);
  lib.ClockWall = now;
  return lib.ClockUs;
}

// Where the play stands after the sound read so far.
TMark MarkOfPlay(openmpt::module& play, uint64_t frame) {
  TMark mark;
  mark.Frame = frame;
  mark.Order = static_cast<uint32_t>(std::max(0, play.get_current_order()));
  mark.Pattern = static_cast<uint32_t>(std::max(0, play.get_current_pattern()));
  mark.Row = static_cast<uint32_t>(std::max(0, play.get_current_row()));
  mark.SongMs = SongMsFromSeconds(play.get_position_seconds());
  return mark;
}

// Renders Frames frames of the play into Out and publishes where the song is
// along the way. Called with RenderLock held, on the mixer's thread, the
// output's or the caller's offline. False when nothing plays (Out is
// silence then).
bool RenderLocked(int16_t* out, size_t frames) {
  TLibrary& lib = Lib();
  if (!lib.Playing || lib.Paused.load(std::memory_order_relaxed)) {
    std::fill(out, out + 2 * frames, int16_t{0});
    return false;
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
      TMark mark = MarkOfPlay(*lib.Playing, lib.RenderedFrames + done + n);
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
  lib.RenderedFrames += frames;
  PublishMarks(batch.data(), batched);
  return true;
}

// What an output asks for: Frames frames heard from HeardAt on. Output
// tells which output asks; one that has been replaced gets silence.
void Pull(uint32_t output, int16_t* out, size_t frames, TMidasClock::time_point heardAt) {
  TLibrary& lib = Lib();
  if (output != lib.OutputId.load()) {
    std::fill(out, out + 2 * frames, int16_t{0});
    return;
  }
  if (lib.MixAheadFrames == 0) {
    // Rendered here and now, on the output's thread.
    std::lock_guard<std::mutex> render(lib.RenderLock);
    const uint64_t from = lib.RenderedFrames;
    uint64_t epoch;
    {
      std::lock_guard<std::mutex> marks(lib.MarkLock);
      epoch = lib.AnchorEpoch;
    }
    if (RenderLocked(out, frames)) PublishAnchor(from, frames, heardAt, output, epoch);
    return;
  }
  // Taken from the ring; what it lacks is silence, a drop-out that the
  // clock waits through.
  uint64_t from, epoch;
  size_t taken;
  {
    std::lock_guard<std::mutex> ring(lib.RingLock);
    lib.LastPull = TMidasClock::now();
    const size_t capacity = lib.Ring.size() / 2;
    from = lib.RingRead;
    taken = static_cast<size_t>(std::min<uint64_t>(frames, lib.RingWrite - lib.RingRead));
    for (size_t done = 0; done < taken;) {
      const size_t at = static_cast<size_t>((from + done) % capacity);
      const size_t n = std::min(taken - done, capacity - at);
      std::copy(lib.Ring.begin() + static_cast<std::ptrdiff_t>(2 * at),
                lib.Ring.begin() + static_cast<std::ptrdiff_t>(2 * (at + n)), out + 2 * done);
      done += n;
    }
    lib.RingRead += taken;
    if (taken > 0) lib.DeviceStarted = true;
    std::lock_guard<std::mutex> marks(lib.MarkLock);
    epoch = lib.AnchorEpoch;
  }
  lib.RingWake.notify_one();
  std::fill(out + 2 * taken, out + 2 * frames, int16_t{0});
  PublishAnchor(from, taken, heardAt, output, epoch);
}

// Renders for the offline capture: no anchors, the status is the latest mark.
void Render(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> guard(Lib().RenderLock);
  RenderLocked(out, frames);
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

// Empties the ring and forgets what was heard: a play starts or stops.
// Called with RenderLock held.
void ResetPlayLocked(const TMark& start, bool follow) {
  TLibrary& lib = Lib();
  lib.RenderedFrames = 0;
  std::lock_guard<std::mutex> ring(lib.RingLock);
  lib.RingWrite = 0;
  lib.RingRead = 0;
  lib.DeviceStarted = false;
  lib.LastPull = TMidasClock::now();
  std::lock_guard<std::mutex> marks(lib.MarkLock);
  const int64_t now = ShowClockUsLocked(TMidasClock::now());
  ResetMarksLocked(start);
  lib.ClockFollows = follow;
  lib.ClockBaseUs = now;
  lib.ClockWall = TMidasClock::now();
}

void StopPlay() {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.RenderLock);
  lib.Playing = nullptr;
  lib.PlayHandle = 0;
  lib.PlayModule = 0;
  // Where the play stood stays the status; the clock goes on with the wall.
  TMark last;
  {
    std::lock_guard<std::mutex> marks(lib.MarkLock);
    last = lib.OfflineActive ? lib.Latest : lib.Start;
  }
  ResetPlayLocked(last, false);
}

std::unique_ptr<TMidasAudioOutput> MakeSilent() {
  TLibrary& lib = Lib();
  std::unique_ptr<TMidasAudioOutput> out = lib.SilentFactory ? lib.SilentFactory() : MakeSilentAudioOutput();
  if (!out) out = MakeSilentAudioOutput();
  return out;
}

// Opens Output with a pull of its own; a pull of an earlier output gets
// silence from now on.
bool OpenOutput(TMidasAudioOutput& output, std::string& error) {
  TLibrary& lib = Lib();
  const uint32_t id = lib.OutputId.load() + 1;
  lib.OutputId.store(id);
  return output.Open(
      kRate, [id](int16_t* out, size_t frames, TMidasClock::time_point heardAt) { Pull(id, out, frames, heardAt); },
      error);
}

// The device went away (or stopped asking for sound): the silent output
// takes over from the sound heard so far. Runs on the mixer's thread.
void TakeOverSilently(const std::string& why) {
  TLibrary& lib = Lib();
  std::fprintf(stderr, "Kelvra: %s; the show goes on silently\n", why.c_str());
  std::fflush(stderr);
  // Nothing more of the lost output counts. What it took but nobody heard
  // (a dying device may take several buffers at once) goes back to the
  // ring, as far as the ring still holds it: the silent output goes on from
  // the sound heard so far.
  lib.OutputId.fetch_add(1);
  {
    std::lock_guard<std::mutex> ring(lib.RingLock);
    std::lock_guard<std::mutex> marks(lib.MarkLock);
    const uint64_t capacity = lib.Ring.size() / 2;
    const uint64_t heard = HeardFramesLocked(TMidasClock::now());
    const uint64_t kept = lib.RingWrite > capacity ? lib.RingWrite - capacity : 0;
    lib.RingRead = std::min(lib.RingRead, std::max(heard, kept));
    while (lib.AnchorFill > 0) {
      TAnchor& last = lib.Anchors[(lib.AnchorHead + lib.AnchorFill - 1) % kAnchorCount];
      if (last.Frame < lib.RingRead) {
        last.Count = std::min(last.Count, lib.RingRead - last.Frame);
        break;
      }
      --lib.AnchorFill;
    }
  }
  lib.LostOutput = std::move(lib.Output);
  lib.OutputIsDevice = false;
  lib.Output = MakeSilent();
  std::string error;
  OpenOutput(*lib.Output, error);
}

// The mixer: keeps the ring full ahead of the output, and watches the
// device.
void MixerLoop() {
  TLibrary& lib = Lib();
  MIDASraiseAudioThreadPriority(0);
  std::vector<int16_t> chunk(2 * kMixChunk);
  std::unique_lock<std::mutex> ring(lib.RingLock);
  lib.LastPull = TMidasClock::now();
  while (!lib.MixerStop) {
    if (!lib.LostWhy.empty() && !lib.LostHandled) {
      lib.LostHandled = true;
      const std::string why = lib.LostWhy;
      ring.unlock();
      TakeOverSilently(why);
      ring.lock();
      lib.LastPull = TMidasClock::now();
      continue;
    }
    const size_t capacity = lib.Ring.size() / 2;
    if (lib.RingWrite - lib.RingRead + kMixChunk > capacity) {
      const auto limit = lib.DeviceStarted ? kDeviceSilenceLimit : kDeviceStartLimit;
      if (lib.OutputIsDevice && !lib.LostHandled && TMidasClock::now() - lib.LastPull > limit)
        lib.LostWhy = "the audio device stopped asking for sound";
      lib.RingWake.wait_for(ring, std::chrono::milliseconds(10));
      continue;
    }
    ring.unlock();
    bool rendered = false;
    {
      std::lock_guard<std::mutex> render(lib.RenderLock);
      rendered = RenderLocked(chunk.data(), kMixChunk);
      if (rendered) {
        // Nobody else writes the ring, and a new play would have taken
        // RenderLock to empty it: the chunk belongs at RingWrite.
        std::lock_guard<std::mutex> put(lib.RingLock);
        const size_t at = static_cast<size_t>(lib.RingWrite % capacity);
        const size_t first = std::min(kMixChunk, capacity - at);
        std::copy(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * first),
                  lib.Ring.begin() + static_cast<std::ptrdiff_t>(2 * at));
        std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(2 * first), chunk.end(), lib.Ring.begin());
        lib.RingWrite += kMixChunk;
      }
    }
    ring.lock();
    if (!rendered) {
      // Nothing plays: the device's silence is no sign of trouble.
      lib.LastPull = TMidasClock::now();
      lib.RingWake.wait_for(ring, std::chrono::milliseconds(10));
    }
  }
}

void StopMixer(TLibrary& lib) {
  if (!lib.Mixer.joinable()) return;
  {
    std::lock_guard<std::mutex> ring(lib.RingLock);
    lib.MixerStop = true;
  }
  lib.RingWake.notify_all();
  lib.Mixer.join();
}

// Ends background play's thread and outputs.
void CloseOutputs(TLibrary& lib) {
  StopMixer(lib);
  if (lib.Output) lib.Output->Close();
  lib.Output.reset();
  if (lib.LostOutput) lib.LostOutput->Close();
  lib.LostOutput.reset();
  lib.OutputIsDevice = false;
}

// A process that ends without closing the library (exit from a toolkit's
// error handler) still ends the mixer's and the outputs' threads before the
// ring, the locks and the modules they use are gone.
TLibrary::~TLibrary() { CloseOutputs(*this); }

}  // namespace

std::unique_ptr<TMidasAudioOutput> MakeSilentAudioOutput() { return std::make_unique<TSilentOutput>(); }

void MIDASraiseAudioThreadPriority(int above) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  sched_param param{};
  param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 9 + std::clamp(above, 0, 10));
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
  // Never lower a priority that someone else raised further.
  const id_t self = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (errno == 0 && nice > -10) setpriority(PRIO_PROCESS, self, -10);
#elif defined(_WIN32)
  (void)above;
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
#else
  (void)above;
#endif
}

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
  {
    std::lock_guard<std::mutex> ring(lib.RingLock);
    lib.Ring.assign(2 * lib.MixAheadFrames, 0);
    lib.RingWrite = lib.RingRead = 0;
    lib.MixerStop = false;
    lib.LostWhy.clear();
    lib.LostHandled = false;
  }
  std::string error;
  bool opened = false;
  if (lib.Factory) {
    lib.Output = lib.Factory();
    opened = lib.Output && OpenOutput(*lib.Output, error);
    if (!lib.Output) error = "no audio output";
  } else {
    error = "no audio output in this build";
  }
  lib.OutputIsDevice = opened;
  if (!opened) {
    // No device: the music runs on silently at its real pace so that the
    // show keeps its timing.
    std::fprintf(stderr, "Kelvra: no audio device (%s); the music plays silently\n", error.c_str());
    std::fflush(stderr);
    lib.Output = MakeSilent();
    OpenOutput(*lib.Output, error);
  }
  if (lib.MixAheadFrames > 0) lib.Mixer = std::thread(MixerLoop);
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
  start.Order = lib.StartPosition;
  start.Row = lib.StartRow;
  std::unique_lock<std::mutex> guard(lib.RenderLock);
  // The show's clock holds still until the play's first sound is heard,
  // then runs with the sound; played offline, nothing is heard.
  ResetPlayLocked(start, lib.BackgroundPlay && !lib.OfflineActive);
  lib.Playing = mod;
  lib.PlayModule = module;
  lib.PlayHandle = lib.NextPlayHandle++;
  if (lib.NextPlayHandle == 0) lib.NextPlayHandle = 1;
  lib.Ended = false;
  lib.RenderFailure.clear();
  lib.Loops = 0;
  lib.LastOrder = lib.StartPosition;
  guard.unlock();
  lib.RingWake.notify_all();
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
  CloseOutputs(lib);
  lib.BackgroundPlay = false;
  lib.OfflineActive = false;
  return 1;
}

int MIDASclose() {
  TLibrary& lib = Lib();
  CloseOutputs(lib);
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
  Render(out, frameCount);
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

int MIDASsetMixAhead(uint32_t frames) {
  // Taken at the next background play; at least two turns of the mixer.
  Lib().MixAheadFrames = frames == 0 ? 0 : std::max<size_t>(frames, 2 * kMixChunk);
  return 1;
}

void MIDASaudioOutputLost(const char* why) {
  TLibrary& lib = Lib();
  {
    std::lock_guard<std::mutex> ring(lib.RingLock);
    if (lib.LostWhy.empty()) lib.LostWhy = why != nullptr && *why != '\0' ? why : "the audio device went away";
  }
  lib.RingWake.notify_all();
}

uint32_t MIDASgetClockMs() {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.MarkLock);
  return static_cast<uint32_t>(static_cast<uint64_t>(ShowClockUsLocked(TMidasClock::now()) / 1000));
}

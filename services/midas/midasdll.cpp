// The music library's calls. The play's rendering (MidasPlay), the mixing
// ring and the outputs (MidasMixRing), the silent output and what is heard
// when (MidasHeardClock) have units of their own.
#include "services/midas/midasdll.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "services/midas/MidasAudioOutput.h"
#include "services/midas/MidasLibrary.h"
#include "services/midas/MidasMixRing.h"
#include "services/midas/MidasPlay.h"
#include "services/midas/SongTime.h"

namespace {

// Each known code has fixed text; any other value, negative ones included, gets the unknown text.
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

// Stores the code and its text, with the detail after a colon when one is given, and returns 0 so
// that a caller can return it as a failed result, handle 0 or false; for example
// Fail(MIDAS_errFileOpen, "a.mod") leaves "Unable to open file: a.mod".
int Fail(int code, const std::string& detail = std::string()) {
  TLibrary& lib = Lib();
  lib.LastError = code;
  lib.LastText = GenericText(code);
  if (!detail.empty()) lib.LastText += ": " + detail;
  return 0;
}

// Handles are 1-based indices into Modules, so handle 1 is slot 0; a freed slot holds a null
// pointer, so a freed handle also gives nullptr.
openmpt::module* FindModule(MIDASmodule module) {
  TLibrary& lib = Lib();
  if (module == 0 || module > lib.Modules.size()) return nullptr;
  return lib.Modules[module - 1].get();
}

}  // namespace

void MIDASsetOutputFactory(TMidasOutputFactory Factory) { Lib().Factory = std::move(Factory); }

void MIDASsetSilentOutputFactory(TMidasOutputFactory Factory) { Lib().SilentFactory = std::move(Factory); }

// Only sets a flag and always succeeds.
int MIDASstartup() {
  Lib().StartedUp = true;
  return 1;
}

// A second call without MIDASclose in between fails; success clears the last error and its text.
int MIDASinit() {
  TLibrary& lib = Lib();
  if (lib.Initialised) return Fail(MIDAS_errAlreadyInitialized);
  lib.Initialised = true;
  lib.LastError = MIDAS_errOK;
  lib.LastText.clear();
  return 1;
}

// The poll rate is ignored, and a second call while background play runs succeeds without changing
// anything; offline mode opens no output and starts no mixer.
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
    // The ring is reset under RingLock before the output is opened and the mixer started; it holds
    // 2 * MixAheadFrames values, none when the mix-ahead is 0.
    std::lock_guard<std::mutex> ring(lib.RingLock);
    lib.Ring.assign(2 * lib.MixAheadFrames, 0);
    lib.RingWrite = lib.RingRead = 0;
    lib.MixerStop = false;
    lib.LostWhy.clear();
    lib.LostHandled = false;
  }
  std::string error;
  bool opened = false;
  // A factory that gives null and an output that fails to open both end on the silent output;
  // error keeps the reason for the message.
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
  StartMixer(lib);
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
    // Probed only after the reader has failed, with the whole size as both the bytes at hand and
    // the file's size; a probe that succeeds keeps the damaged-module text.
    int probe = openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, data, size, size);
    if (probe == openmpt::probe_file_header_result_failure) kind = "not a module format that libopenmpt knows";
    if (probe == openmpt::probe_file_header_result_wantmoredata) kind = "the file ends too soon";
    return Fail(MIDAS_errInvalidModule, name + ": " + kind + " (" + e.what() + ")");
  }
  // The handle is the list's size after the push, so the first module is 1; freed slots are never
  // reused, so every handle names one module until MIDASclose clears the list.
  return static_cast<MIDASmodule>(lib.Modules.size());
}

}  // namespace

MIDASmodule MIDASloadModule(const char* fileName) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  // A null name fails as a bad argument before any file is opened.
  if (!fileName) return Fail(MIDAS_errBadArgument, "no file name");
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return Fail(MIDAS_errFileOpen, fileName);
  std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // bad() catches a read error during the copy; reaching the end of the file is not a failure, and
  // an empty file is left to the reader to reject.
  if (file.bad()) return Fail(MIDAS_errFileOpen, fileName);
  return LoadModuleBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size(), fileName);
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int loopSong) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  openmpt::module* mod = FindModule(module);
  if (!mod) return Fail(MIDAS_errInvalidHandle);
  // Only one play at a time: the current play must be stopped first.
  if (lib.Playing) return Fail(MIDAS_errAlreadyPlaying);
  TMark start;
  try {
    // With 10 orders, positions 0 to 9 are accepted and 10 fails; the check sits in the try
    // because the reader's calls may throw.
    if (lib.StartPosition >= static_cast<uint32_t>(mod->get_num_orders())) {
      return Fail(MIDAS_errBadArgument, "start position beyond the order list");
    }
    // A repeat count of -1 repeats for ever; 0 plays the song once.
    mod->set_repeat_count(loopSong ? -1 : 0);
    // No dither: libopenmpt seeds it at random, and the same song must give
    // the same sound on every run.
    mod->ctl_set_integer("dither", 0);
    // Returns the song time in seconds at that order and row, which SongMsFromSeconds turns into
    // whole milliseconds.
    double seconds = mod->set_position_order_row(static_cast<int32_t>(lib.StartPosition),
                                                static_cast<int32_t>(lib.StartRow));
    // A negative pattern number is held at 0.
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
  // The play's state is changed under RenderLock, so rendering sees either the old play or the new
  // one whole.
  std::unique_lock<std::mutex> guard(lib.RenderLock);
  // The show's clock holds still until the play's first sound is heard,
  // then runs with the sound; played offline, nothing is heard.
  ResetPlayLocked(start, lib.BackgroundPlay && !lib.OfflineActive);
  lib.Playing = mod;
  lib.PlayModule = module;
  // Play handles count up and skip 0, which means not playing: after 0xFFFFFFFF the next one is 1.
  lib.PlayHandle = lib.NextPlayHandle++;
  if (lib.NextPlayHandle == 0) lib.NextPlayHandle = 1;
  lib.Ended = false;
  lib.RenderFailure.clear();
  lib.Loops = 0;
  lib.LastOrder = lib.StartPosition;
  guard.unlock();
  // Notified after the lock is released, so a thread waiting on RingWake wakes for the new play.
  lib.RingWake.notify_all();
  return lib.PlayHandle;
}

int MIDASgetPlayStatus(MIDASmodulePlayHandle playHandle, MIDASplayStatus* status) {
  TLibrary& lib = Lib();
  if (!lib.Initialised) return Fail(MIDAS_errNotInitialized);
  // Handle 0 and every handle but the latest play's fail.
  if (playHandle == 0 || playHandle != lib.PlayHandle) return Fail(MIDAS_errInvalidHandle);
  if (!status) return Fail(MIDAS_errBadArgument, "no status record");
  // The mark of the sound heard now rather than of the last sound rendered; offline, MarkAt gives
  // the last rendered.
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
  // The play is ended before its module is destroyed.
  if (lib.PlayModule == module) StopPlay();
  // The slot stays, empty, so the other handles keep their numbers.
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

// Unlike the other calls this one also runs when not initialised; outputs close first, then the
// play ends, then every module goes, and a later MIDASinit can start again.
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
  // The stored text answers only for the code of the last error; any other code gets its fixed
  // text.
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
  // A null buffer is allowed only for zero frames.
  if (!out && frameCount > 0) return Fail(MIDAS_errBadArgument, "no buffer");
  RenderOffline(out, frameCount);
  // RenderFailure is cleared by MIDASplayModule, and when rendering has set it the call reports
  // the failure after the frames are written.
  if (!lib.RenderFailure.empty()) {
    return Fail(MIDAS_errInvalidModule, "the module cannot be played on: " + lib.RenderFailure);
  }
  return 1;
}

int64_t MIDASgetSongTime(MIDASmodulePlayHandle playHandle) {
  TLibrary& lib = Lib();
  // Errors give -1 rather than Fail's 0, because 0 ms is a valid song time.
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
  // Null data with size 0 is passed as the address of a static byte, so the reader never gets a
  // null pointer; size 0 still means no bytes.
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
    // Only the first reason is kept until the next MIDASstartBackgroundPlay clears it; a null or
    // empty reason gets the default text.
    if (lib.LostWhy.empty()) lib.LostWhy = why != nullptr && *why != '\0' ? why : "the audio device went away";
  }
  // The notify comes after the lock is released, so a thread waiting on RingWake wakes and finds
  // LostWhy set.
  lib.RingWake.notify_all();
}

uint32_t MIDASgetClockMs() {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.MarkLock);
  // ClockUs gives microseconds, read under MarkLock; dividing by 1000 truncates to milliseconds,
  // and the cast keeps the low 32 bits, so the value wraps about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(lib.Heard.ClockUs(TMidasClock::now()) / 1000));
}

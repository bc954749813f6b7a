// midasdll: the music library's calls as the show imports them. Modules are
// loaded and rendered by libopenmpt; the sound goes to an audio output that
// the front end installs (MidasAudioOutput.h). Results that are Booleans are
// true when nonzero. Everything here is called from one thread, the show's;
// the music itself is rendered on the output's own thread.
#pragma once

#include <cstdint>

using MIDASmodule = uint32_t;            // 0: no module
using MIDASmodulePlayHandle = uint32_t;  // 0: not playing

// The play status record, 20 bytes.
struct MIDASplayStatus {
  uint32_t position;       // order position being heard, from 0
  uint32_t pattern;        // the pattern at that position
  uint32_t row;            // row being heard, from 0
  int32_t syncInfo;        // no synchronisation commands: always -1
  uint32_t songLoopCount;  // how often the song has wrapped around
};
static_assert(sizeof(MIDASplayStatus) == 20, "the status record is 20 bytes");

// Error codes of MIDASgetLastError.
enum : int {
  MIDAS_errOK = 0,
  MIDAS_errUndefined = 1,
  MIDAS_errNotInitialized = 2,
  MIDAS_errAlreadyInitialized = 3,
  MIDAS_errFileOpen = 4,
  MIDAS_errInvalidModule = 5,
  MIDAS_errInvalidHandle = 6,
  MIDAS_errAlreadyPlaying = 7,
  MIDAS_errNotPlaying = 8,
  MIDAS_errOutOfMemory = 9,
  MIDAS_errBadArgument = 10,
};

int MIDASstartup();
int MIDASinit();
int MIDASstartBackgroundPlay(uint32_t pollRate);
MIDASmodule MIDASloadModule(const char* fileName);
MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int loopSong);
int MIDASgetPlayStatus(MIDASmodulePlayHandle playHandle, MIDASplayStatus* status);
int MIDASstopModule(MIDASmodulePlayHandle playHandle);
int MIDASfreeModule(MIDASmodule module);
int MIDASstopBackgroundPlay();
int MIDASclose();
int MIDASgetLastError();
// The text for errorCode; for the last error it carries the particulars
// (the file name, the module reader's own reason).
const char* MIDASgetErrorMessage(int errorCode);

// ---- Extensions of this implementation: offline rendering -----------------
// The capture mode renders the music itself, frame by frame, on the calling
// thread: no audio device, no thread, and the status is that of the last
// sample rendered (no latency to make up for).

constexpr int MIDASofflineRate = 48000;  // frames per second, stereo 16-bit

// Chooses offline play for the next MIDASstartBackgroundPlay (which then
// opens nothing); background play already running is not changed.
int MIDASsetOfflineMode(int offline);
// The order position that MIDASplayModule starts at (0 unless set).
int MIDASsetStartPosition(uint32_t position);
// The row of that order position that MIDASplayModule starts at (0 unless set).
int MIDASsetStartRow(uint32_t row);
// Holds the play where it is (silence, the status stays) or lets it go on.
int MIDASsetPaused(int paused);
// Renders exactly frameCount frames, interleaved left/right, into out
// (2 * frameCount values). Offline mode only. A song that ends without
// looping gives silence after its end.
int MIDASrenderOffline(MIDASmodulePlayHandle playHandle, int16_t* out, uint32_t frameCount);
// Loads a module from size bytes at data, which the library copies; like
// MIDASloadModule otherwise.
MIDASmodule MIDASloadModuleMemory(const void* data, uint32_t size);
// Song time in milliseconds of the position last rendered (offline) or being
// heard (background play), counted from the start of the song; -1 on error.
int64_t MIDASgetSongTime(MIDASmodulePlayHandle playHandle);

// ---- Extensions of this implementation: real-time play ---------------------

// Background play from the next MIDASstartBackgroundPlay on mixes up to
// frames frames ahead on the library's own thread, into a ring the output
// takes from (0: the output's own thread renders what it asks for). The
// status still follows the sound being heard.
int MIDASsetMixAhead(uint32_t frames);
// A millisecond clock for the show; differences wrap in 32 bits. While a
// module plays in the background it follows the sound being heard: it holds
// still until the first sound is heard and through drop-outs, takes a change
// of the output's latency up by running a little fast or slow, and on the
// silent output (no device, or the device went away) it runs with the wall
// clock. Otherwise it runs with the wall clock. It never goes back and does
// not jump when a play starts or stops.
uint32_t MIDASgetClockMs();

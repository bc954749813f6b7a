// The music library on arbitrary module bytes, the calls the show makes and
// in the show's order: load, play with looping from a start position, read
// the status between stretches of rendered sound, stop, free, close. Played
// offline, on this thread. Whatever libopenmpt makes of the bytes must come
// back as the library's results and error codes: an exception that escapes
// or an abort fails, and so does a status that contradicts itself.
//
// The first byte chooses the start position (low four bits) and how much
// sound is rendered (the rest); the rest is the module.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "services/midas/midasdll.h"

namespace {

// Milliseconds of sound for each value of the control byte's high bits. Most
// runs render a few milliseconds, which take the renderer through stretches
// shorter than its 64-frame position marks and across them and the status
// after each; the longest play on for a few rows at the usual speed, far
// enough to reach a stop or a jump back. More sound than the paths need only
// spends the run in libopenmpt's mixing, which is not instrumented. Not 640
// ms at the end: that is 512 position marks, and libFuzzer's 8-bit counters
// take a multiple of 256 hits for none.
constexpr uint32_t kMilliseconds[16] = {1, 2, 3, 5, 8, 12, 18, 27, 40, 60, 90, 135, 200, 300, 450, 600};

[[noreturn]] void Fail() { std::abort(); }

bool KnownError(int Code) { return Code >= MIDAS_errOK && Code <= MIDAS_errBadArgument; }

void Check(bool Ok) {
  if (!Ok) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const uint32_t StartPosition = Data[0] & 0x0F;
  constexpr uint32_t kStretchFrames = MIDASofflineRate / 100;  // 10 ms, as a frame at 100 fps
  const uint32_t Frames = MIDASofflineRate / 1000 * kMilliseconds[Data[0] >> 4];
  static std::vector<int16_t> Sound(2 * kStretchFrames);

  MIDASstartup();
  Check(MIDASinit());
  Check(MIDASsetOfflineMode(1));
  Check(MIDASstartBackgroundPlay(0));
  MIDASsetStartPosition(StartPosition);
  const MIDASmodule Module = MIDASloadModuleMemory(Data + 1, static_cast<uint32_t>(Size - 1));
  if (Module == 0) {
    const int Code = MIDASgetLastError();
    Check(Code != MIDAS_errOK && KnownError(Code));
    Check(std::strlen(MIDASgetErrorMessage(Code)) > 0);
  } else {
    const MIDASmodulePlayHandle Play = MIDASplayModule(Module, 1);
    if (Play == 0) {
      Check(KnownError(MIDASgetLastError()) && MIDASgetLastError() != MIDAS_errOK);
    } else {
      MIDASplayStatus Status{};
      Check(MIDASgetPlayStatus(Play, &Status));
      Check(Status.position == StartPosition && Status.row == 0 && Status.syncInfo == -1);
      Check(MIDASgetSongTime(Play) >= 0);
      // Stretches of 10 ms (the last one shorter), the status read after
      // each, as frames do.
      for (uint32_t Done = 0; Done < Frames; Done += kStretchFrames) {
        Check(MIDASrenderOffline(Play, Sound.data(), std::min(kStretchFrames, Frames - Done)));
        Check(MIDASgetPlayStatus(Play, &Status));
        Check(Status.syncInfo == -1);
        Check(MIDASgetSongTime(Play) >= 0);
      }
      Check(MIDASstopModule(Play));
    }
    Check(MIDASfreeModule(Module));
  }
  Check(MIDASstopBackgroundPlay());
  Check(MIDASclose());
  MIDASsetStartPosition(0);
  MIDASsetOfflineMode(0);
  return 0;
}

// The music library on arbitrary module bytes, the calls the show makes and
// in the show's order: load, play with looping from a start position, read
// the status between stretches of rendered sound, stop, free, close. Played
// offline, on this thread. Whatever libopenmpt makes of the bytes must come
// back as the library's results and error codes: an exception that escapes
// or an abort fails, and so does a status that contradicts itself.
//
// The first byte chooses the start position (low four bits) and how much
// sound is rendered (the rest, 5 to 640 ms); the rest is the module.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/midas/midasdll.h"

namespace {

[[noreturn]] void Fail() { std::abort(); }

bool KnownError(int Code) { return Code >= MIDAS_errOK && Code <= MIDAS_errBadArgument; }

void Check(bool Ok) {
  if (!Ok) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const uint32_t StartPosition = Data[0] & 0x0F;
  const uint32_t Milliseconds = 5u * (1u + (Data[0] >> 4) * 8u);
  static std::vector<int16_t> Sound(2 * 480);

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
      // Stretches of 10 ms, the status read after each, as frames do.
      for (uint32_t Done = 0; Done < Milliseconds; Done += 10) {
        Check(MIDASrenderOffline(Play, Sound.data(), 480));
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

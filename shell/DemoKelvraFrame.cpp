// The frame handler until the timeline takes it over: it keeps the time and
// presents the frame, so the window runs and closes as it will with the show.
// The timeline's own version of DXTimerTimer replaces this file.
#include "platform/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"

void TfrmKelvra::DXTimerTimer(TDXTimer& /*Sender*/, int32_t /*LagCount*/) {
  if (Busy) return;
  ThisTick = timeGetTime();
  Elapsed = static_cast<int32_t>(static_cast<uint32_t>(Elapsed) + (ThisTick - LastTick));
  LastTick = ThisTick;
  Busy = true;
  Frame->Present();
  Busy = false;
}

// The frame timer: no interval, called from the message loop as often as the
// loop allows, on the user-interface thread, only while Enabled and (with
// ActiveOnly) while the application is the active one.
#pragma once

#include <cstdint>
#include <functional>

class TDXTimer {
 public:
  using TTimerEvent = std::function<void(TDXTimer& Sender, int32_t LagCount)>;

  bool Enabled = false;
  uint32_t Interval = 0;
  bool ActiveOnly = true;
  TTimerEvent OnTimer;

  // One turn of the message loop; true when the handler ran.
  bool Tick(bool ApplicationActive) {
    if (!Enabled || (ActiveOnly && !ApplicationActive) || !OnTimer) return false;
    OnTimer(*this, 0);
    return true;
  }
};

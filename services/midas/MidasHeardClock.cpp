#include "services/midas/MidasHeardClock.h"

#include <algorithm>
#include <cstdlib>

namespace {

int64_t Nanoseconds(TMidasClock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }

}  // namespace

THeardClock::TDuration THeardClock::FramesToDuration(uint64_t Frames) const {
  const uint64_t rate = static_cast<uint64_t>(Rate);
  const uint64_t ns = Frames / rate * 1000000000ull + Frames % rate * 1000000000ull / rate;
  return std::chrono::duration_cast<TDuration>(std::chrono::nanoseconds(static_cast<int64_t>(ns)));
}

void THeardClock::Restart(TTime Now, bool Follow) {
  const int64_t now = ClockUs(Now);
  Anchors.Clear();
  ++PlayEpoch;
  HeardSoFar = 0;
  Offset = Target = Shift = TDuration{0};
  SlewedAt = Now;
  Follows = Follow;
  BaseUs = now;
}

void THeardClock::Heard(uint64_t Frame, uint64_t Count, TTime At, uint32_t Output, THeardStamp Stamp, bool Exact,
                        uint64_t Epoch) {
  if (Count == 0 || Epoch != PlayEpoch) return;
  if (!Anchors.Empty() && Output != Anchors.Back().Output) {
    // Another output takes over (the silent one, when a device went away):
    // what the last one still meant to change counts no more, and the new
    // one goes on where the last one's sound ends, not before: its times
    // are shifted as a whole, so the clock neither jumps nor goes back. A
    // later start is the silence between the two.
    Target = Offset;
    const TTime lastHeard = LastEnd() + Offset;
    Shift = At < lastHeard ? lastHeard - At : TDuration{0};
  }
  At += Shift;
  TTime on = At - Target;
  if (!Anchors.Empty()) {
    const TTime end = LastEnd();
    if (Output != Anchors.Back().Output) {
      on = std::max(on, end);
    } else {
      // An estimate much earlier than the end of the stretch before is a
      // burst of buffers taken at once, which a device plays one after the
      // other.
      if (!Exact) on = std::max(on, end - kEstimateSlack);
      if (Stamp == THeardStamp::AfterSilence && on > end) {
        // After silence the sound starts again where the stamp says, and
        // the clock waits for it.
      } else {
        // Played right after the stretch before: whatever its stamp says
        // beyond that is a change of the latency, taken up by slewing.
        Target += on - end;
        on = end;
      }
    }
  }
  Anchors.Push(TAnchor{Frame, Count, on, Output});
}

void THeardClock::ForgetFrom(uint64_t Frame) {
  while (!Anchors.Empty()) {
    TAnchor& last = Anchors.Back();
    if (last.Frame < Frame) {
      last.Count = std::min(last.Count, Frame - last.Frame);
      return;
    }
    Anchors.PopBack();
  }
}

void THeardClock::Slew(TTime Now) {
  if (Now <= SlewedAt) return;  // a reading taken earlier on another thread
  const double elapsed = static_cast<double>(Nanoseconds(Now - SlewedAt));
  SlewedAt = Now;
  const int64_t left = Nanoseconds(Target - Offset);
  if (left == 0) return;
  const double size = static_cast<double>(std::llabs(left));
  const double rate = std::clamp(size / static_cast<double>(Nanoseconds(kCatchUp)), kSlowRate, kFastRate);
  const double step = elapsed * rate;
  if (step >= size) {
    Offset = Target;
    return;
  }
  const auto move = std::chrono::duration_cast<TDuration>(std::chrono::nanoseconds(static_cast<int64_t>(step)));
  Offset += left > 0 ? move : -move;
}

uint64_t THeardClock::HeardFrames(TTime Now) {
  Slew(Now);
  const TTime on = Now - Offset;
  const TAnchor* found = Anchors.LastAtOrBefore(on, [](const TAnchor& a) { return a.At; });
  if (found == nullptr) return HeardSoFar;
  const TAnchor& a = *found;
  // A stretch heard in full leaves the count at its end until the next
  // one starts: a drop-out, which the clock waits through.
  uint64_t into = a.Count;
  if (on - a.At < FramesToDuration(a.Count)) {
    into = static_cast<uint64_t>(Nanoseconds(on - a.At)) * static_cast<uint64_t>(Rate) / 1000000000ull;
  }
  HeardSoFar = std::max(HeardSoFar, a.Frame + std::min(into, a.Count));
  return HeardSoFar;
}

int64_t THeardClock::ClockUs(TTime Now) {
  if (!Started) {
    Started = true;
    LastWall = Now;
  }
  int64_t us;
  if (Follows) {
    us = BaseUs + static_cast<int64_t>(HeardFrames(Now) * 1000000ull / static_cast<uint64_t>(Rate));
  } else {
    us = LastUs + std::chrono::duration_cast<std::chrono::microseconds>(Now - LastWall).count();
  }
  LastUs = std::max(LastUs, us);
  LastWall = std::max(LastWall, Now);
  return LastUs;
}

// When the play's sound is heard, from what the audio output says of each
// stretch it takes, and the show's clock that follows it.
//
// An output stamps every stretch of sound it takes with the time it will be
// heard: a sound server's own figure, or an estimate. Stretches that follow
// one another on the device are laid end to end on one time line; where a
// new stamp disagrees with the end of the stretch before it, the latency
// has changed (a headset joined, the server adapted, an estimate wobbled),
// and that difference is taken up gradually: the time line is read through
// an offset that slews towards the latest figure at a bounded rate, so the
// clock neither jumps nor runs backwards. Where the device really went
// quiet (the ring ran short, the play started), the stamp says where the
// sound starts again and the clock waits for it.
//
// Nothing here locks or reads the time: the owner does both (all times are
// passed in), so the bookkeeping is tested without a device or a server.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/midas/MidasAudioOutput.h"
#include "services/midas/MidasOrderedRing.h"

// What a stretch's stamp means.
enum class THeardStamp : uint8_t {
  Follows,       // the stretch follows the one before it on the device
  AfterSilence,  // the device played silence before it (a drop-out), or
                 // had not started: a later stamp is where the sound starts
};

class THeardClock {
 public:
  using TTime = TMidasClock::time_point;
  using TDuration = TMidasClock::duration;

  // Slewing: a latency change is taken up at a rate of itself per kCatchUp
  // (it halves in about a third of a second), but at least kSlowRate (the
  // clock runs 5 % fast or slow, which nobody sees: small changes and the
  // wobble of estimates go unnoticed) and at most kFastRate (the clock runs
  // at half or one and a half times real time): a jump of a second is taken
  // within about three seconds, one of 100 ms within one.
  static constexpr double kSlowRate = 0.05;
  static constexpr double kFastRate = 0.5;
  static constexpr auto kCatchUp = std::chrono::milliseconds(500);
  // An estimated stamp may come this much before the end of the stretch
  // before it (a device's callbacks jitter); earlier ones are taken to be
  // buffers taken in a burst, heard one after the other.
  static constexpr auto kEstimateSlack = std::chrono::milliseconds(10);

  explicit THeardClock(int Rate) : Rate(Rate) {}

  // A new play: nothing of it is heard yet. Follow: the clock follows its
  // sound from now on (holding still until the first sound); otherwise it
  // runs with the wall clock. The clock goes on from its value at Now.
  void Restart(TTime Now, bool Follow);
  // Counts the plays: a stretch taken for an earlier play is not heard.
  uint64_t Epoch() const { return PlayEpoch; }

  // Count frames of the play from Frame on start to be heard at At, as
  // output Output says. Exact: At is a sound server's own figure (else an
  // estimate, and a stretch is heard no earlier than the one before it
  // ends, give or take kEstimateSlack). A different output than the last
  // one (a silent one taking over) goes on where the sound heard so far
  // ends, never before it.
  void Heard(uint64_t Frame, uint64_t Count, TTime At, uint32_t Output, THeardStamp Stamp, bool Exact,
             uint64_t Epoch);
  // Forgets what was said of the frames from Frame on (a device that went
  // away took them but will not play them).
  void ForgetFrom(uint64_t Frame);

  // Frames of the play heard by Now; never fewer than an earlier answer.
  uint64_t HeardFrames(TTime Now);
  // The show's clock in microseconds: the sound heard while it follows the
  // play, the wall clock otherwise. Never goes back.
  int64_t ClockUs(TTime Now);

  // The latency change not yet taken up (positive: the sound is heard later
  // than the clock shows). For tests and reports.
  TDuration PendingOffset() const { return Target - Offset; }

 private:
  struct TAnchor {
    uint64_t Frame = 0;
    uint64_t Count = 0;
    TTime At;             // on the time line, before the offset
    uint32_t Output = 0;  // the output that took them
  };
  static constexpr size_t kAnchorCount = 256;

  TDuration FramesToDuration(uint64_t Frames) const;
  TTime LastEnd() const { return Anchors.Back().At + FramesToDuration(Anchors.Back().Count); }
  void Slew(TTime Now);

  int Rate;
  TOrderedRing<TAnchor, kAnchorCount> Anchors;
  uint64_t PlayEpoch = 0;
  uint64_t HeardSoFar = 0;  // frames, never goes back
  // Time line + Offset = the time a frame is heard; Offset slews towards
  // Target, which the latest stamps set.
  TDuration Offset{0};
  TDuration Target{0};
  TDuration Shift{0};  // added to the times of an output that took over
  TTime SlewedAt;

  bool Follows = false;
  int64_t BaseUs = 0;  // the clock's value when the play started
  int64_t LastUs = 0;  // its last value
  TTime LastWall;
  bool Started = false;
};

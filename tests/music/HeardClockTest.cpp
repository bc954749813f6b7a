// The bookkeeping of when the sound is heard, against a fake sound server:
// every 20 ms the output writes what the server asks for and stamps it with
// the server's latency of that moment; the show reads the clock every few
// milliseconds. The server's latency is constant, drifts, jumps; the device
// drops out; buffers come in a burst; another output takes over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

#include "services/midas/MidasHeardClock.h"

namespace {

using std::chrono::milliseconds;
using TTime = THeardClock::TTime;

constexpr int kRate = 48000;
constexpr int kWriteMs = 20;
constexpr uint64_t kWriteFrames = kRate / 1000 * kWriteMs;

int64_t Us(TMidasClock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

struct TReading {
  int64_t AtMs;     // since the start
  int64_t ClockUs;  // the show's clock
  int64_t TruthUs;  // the sound heard, by the server's latest figure
};

// A sound server whose latency at any moment is Latency(ms since start).
struct TFakeServer {
  explicit TFakeServer(std::function<int64_t(int64_t)> latencyMs) : LatencyMs(std::move(latencyMs)) {
    Clock.Restart(Start, true);
  }

  TTime At(int64_t ms) const { return Start + milliseconds(ms); }

  // Writes a stretch at Ms, stamped with the server's latency then.
  void Write(int64_t ms, THeardStamp stamp = THeardStamp::Follows) {
    const TTime heardAt = At(ms) + milliseconds(LatencyMs(ms));
    Clock.Heard(Written, kWriteFrames, heardAt, 1, stamp, true, Clock.Epoch());
    Writes.push_back({Written, heardAt});
    Written += kWriteFrames;
  }

  // Runs from FromMs to ToMs: a write every 20 ms unless Silent says the
  // device is quiet then, a reading every 7 ms.
  std::vector<TReading> Run(int64_t fromMs, int64_t toMs, const std::function<bool(int64_t)>& silent = nullptr) {
    std::vector<TReading> readings;
    bool quiet = false;
    for (int64_t ms = fromMs; ms < toMs; ++ms) {
      if (ms % kWriteMs == 0) {
        if (silent && silent(ms)) {
          quiet = true;
        } else {
          Write(ms, quiet ? THeardStamp::AfterSilence : THeardStamp::Follows);
          quiet = false;
        }
      }
      if (ms % 7 == 3) readings.push_back(Read(ms));
    }
    return readings;
  }

  // The truth: the sound the server's latest figures say is heard by Ms.
  TReading Read(int64_t ms) {
    int64_t truth = 0;
    for (const auto& [frame, heardAt] : Writes) {
      if (heardAt > At(ms)) continue;
      const int64_t from = static_cast<int64_t>(frame * 1000000 / kRate);
      truth = std::max(truth, from + std::min<int64_t>(Us(At(ms) - heardAt), kWriteMs * 1000));
    }
    return {ms, Clock.ClockUs(At(ms)), truth};
  }

  std::function<int64_t(int64_t)> LatencyMs;
  THeardClock Clock{kRate};
  TTime Start = TTime{} + std::chrono::hours(1);
  uint64_t Written = 0;
  std::vector<std::pair<uint64_t, TTime>> Writes;  // first frame, heard at
};

// Between readings the clock never goes back and runs at Low..High times
// real time (give or take the microseconds of rounding).
void ExpectPace(const std::vector<TReading>& readings, double low, double high) {
  for (size_t i = 1; i < readings.size(); ++i) {
    const int64_t wall = (readings[i].AtMs - readings[i - 1].AtMs) * 1000;
    const int64_t moved = readings[i].ClockUs - readings[i - 1].ClockUs;
    ASSERT_GE(moved, 0) << "the clock went back at " << readings[i].AtMs << " ms";
    ASSERT_GE(moved, static_cast<int64_t>(low * static_cast<double>(wall)) - 50) << "at " << readings[i].AtMs << " ms";
    ASSERT_LE(moved, static_cast<int64_t>(high * static_cast<double>(wall)) + 50) << "at " << readings[i].AtMs << " ms";
  }
}

// The largest difference between the clock and the sound heard from FromMs on.
int64_t WorstErrorUs(const std::vector<TReading>& readings, int64_t fromMs) {
  int64_t worst = 0;
  for (const TReading& r : readings)
    if (r.AtMs >= fromMs) worst = std::max(worst, std::abs(r.ClockUs - r.TruthUs));
  return worst;
}

}  // namespace

TEST(HeardClock, ConstantLatencyHoldsUntilTheFirstSoundThenFollowsIt) {
  TFakeServer server([](int64_t) { return 80; });
  const auto readings = server.Run(0, 2000);
  for (const TReading& r : readings) {
    if (r.AtMs < 80) {
      EXPECT_EQ(r.ClockUs, 0) << "nothing heard yet at " << r.AtMs << " ms";
    }
  }
  EXPECT_LE(WorstErrorUs(readings, 0), 50);
  ExpectPace(readings, 0.0, 1.0);
}

// A changing latency is taken up without a step: the clock runs a little
// fast or slow, a large change over a bounded time, and never backwards.
TEST(HeardClock, ChangingLatencyIsFollowedByGradualSlewing) {
  const struct {
    const char* What;
    std::function<int64_t(int64_t)> LatencyMs;
    double Low, High;  // the clock's pace while it takes the change up
    int64_t SettledMs;  // from then on it is within WorstUs of the sound
    int64_t WorstUs;
  } cases[] = {
      {"the server adapting: 30 ms more over 3 s",
       [](int64_t ms) { return 80 + std::clamp<int64_t>((ms - 1000) / 100, 0, 30); }, 0.95, 1.0, 1000, 2000},
      {"a headset joining: 150 ms more at once", [](int64_t ms) { return ms < 1000 ? 80 : 230; }, 0.5, 1.0, 2500, 100},
      {"back to the speakers: 150 ms less at once", [](int64_t ms) { return ms < 1000 ? 230 : 80; }, 1.0, 1.5, 2500, 100},
      {"a jump of a whole second", [](int64_t ms) { return ms < 1000 ? 80 : 1080; }, 0.5, 1.0, 4300, 100},
      {"wobbling by 2 ms from write to write", [](int64_t ms) { return 80 + (ms / kWriteMs % 2) * 2; }, 0.95, 1.05, 300,
       2100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TFakeServer server(c.LatencyMs);
    const auto readings = server.Run(0, 6000);
    // Once the first sound is heard.
    std::vector<TReading> playing;
    std::copy_if(readings.begin(), readings.end(), std::back_inserter(playing), [](const TReading& r) { return r.AtMs > 300; });
    ExpectPace(playing, c.Low, c.High);
    EXPECT_LE(WorstErrorUs(readings, c.SettledMs), c.WorstUs);
  }
}

// A drop-out (the device played silence because the sound was late) is
// waited through: the clock stands still while nothing is heard and is on
// the sound again at once.
TEST(HeardClock, DropOutIsWaitedThroughExactly) {
  TFakeServer server([](int64_t) { return 80; });
  const auto readings = server.Run(0, 3000, [](int64_t ms) { return ms >= 1000 && ms < 1100; });
  EXPECT_LE(WorstErrorUs(readings, 0), 50);
  ExpectPace(readings, 0.0, 1.0);
}

// An output whose times are estimates sometimes takes several buffers at
// once (a callback early, a dying device): they are heard one after the
// other, and the clock is not thrown ahead. A server's own figure of an
// earlier time, by contrast, is a latency that fell.
TEST(HeardClock, BurstOfEstimatedBuffersDoesNotThrowTheClockAhead) {
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "server's figures" : "estimates");
    THeardClock clock(kRate);
    const TTime start = TTime{} + std::chrono::hours(1);
    clock.Restart(start, true);
    clock.Heard(0, kRate, start, 1, THeardStamp::Follows, exact, clock.Epoch());
    for (int i = 0; i < 10; ++i)
      clock.Heard(kRate + i * 4800, 4800, start + milliseconds(500), 1, THeardStamp::Follows, exact, clock.Epoch());
    const int64_t pending = Us(clock.PendingOffset());
    if (exact) {
      EXPECT_EQ(pending, -1400000) << "the last of the ten is heard from 0.5 s on";
    } else {
      EXPECT_GE(pending, -100000) << "at most 10 ms earlier each";
    }
    int64_t last = 0;
    for (int ms = 0; ms <= 4000; ms += 5) {
      const int64_t now = clock.ClockUs(start + milliseconds(ms));
      ASSERT_GE(now, last);
      last = now;
    }
    EXPECT_EQ(last, 2000000) << "two seconds of sound heard in all";
  }
}

// A device that went away: the silent output takes over from the sound
// heard so far. Its own times start wherever they start; the clock goes on
// from the heard sound without a jump and without going back.
TEST(HeardClock, TakeOverGoesOnFromTheSoundHeard) {
  TFakeServer server([](int64_t) { return 200; });
  auto readings = server.Run(0, 1000);
  // Lost at 1 s: of what was written but not heard (200 ms of it), what the
  // ring no longer holds (the first 150 ms) is forgotten.
  const uint64_t heard = server.Clock.HeardFrames(server.At(1000)) + kRate * 150 / 1000;
  server.Clock.ForgetFrom(heard);
  // The silent output stamps its first block 10 ms ahead, and goes on.
  for (int64_t ms = 1000, frame = static_cast<int64_t>(heard); ms < 2000; ms += kWriteMs, frame += kWriteFrames) {
    server.Clock.Heard(static_cast<uint64_t>(frame), kWriteFrames, server.At(ms + 10), 2, THeardStamp::Follows, false,
                       server.Clock.Epoch());
    for (int64_t at = ms; at < ms + kWriteMs; at += 5) readings.push_back(TReading{at, server.Clock.ClockUs(server.At(at)), 0});
  }
  ExpectPace(readings, 0.0, 1.0);
  const int64_t ran = readings.back().ClockUs - readings[readings.size() - 200].ClockUs;
  EXPECT_GE(ran, 950000) << "it ran on with the silent output";
}

// A new play forgets the old one's sound and latency; the clock goes on
// from where it stood and waits for the new play's first sound.
TEST(HeardClock, NewPlayWaitsForItsOwnSound) {
  TFakeServer server([](int64_t) { return 80; });
  server.Run(0, 1000);
  const int64_t before = server.Clock.ClockUs(server.At(1000));
  const uint64_t oldEpoch = server.Clock.Epoch();
  server.Clock.Restart(server.At(1000), true);
  // A stretch of the old play, taken after the new one started, counts not.
  server.Clock.Heard(server.Written, kWriteFrames, server.At(1000), 1, THeardStamp::Follows, true, oldEpoch);
  EXPECT_EQ(server.Clock.ClockUs(server.At(1500)), before);
  server.Clock.Heard(0, kRate, server.At(1600), 1, THeardStamp::Follows, true, server.Clock.Epoch());
  EXPECT_EQ(server.Clock.ClockUs(server.At(1700)), before + 100000);
}

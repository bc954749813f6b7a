// A synthetic song recorded with a known lead-in and known drop-outs: the
// alignment must find the lag to the sample, the drop-outs where they were
// made, and nothing where the song itself rests.
#include "bench/sync/SoundAlignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Six seconds of changing tones and noise (stereo), with a rest of 80 ms at
// 4.5 s that is the song's own.
std::vector<int16_t> Song() {
  const int64_t frames = 6 * kSyncRate;
  std::vector<int16_t> s(2 * static_cast<size_t>(frames));
  uint32_t noise = 12345;
  for (int64_t n = 0; n < frames; ++n) {
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(n) / kSyncRate;
    const double note = 220.0 * std::pow(2.0, static_cast<double>((n / 6000) % 12) / 12.0);
    double v = 6000 * std::sin(2 * 3.14159265358979 * note * t) + static_cast<double>(static_cast<int32_t>(noise >> 20) - 2048);
    if (n >= 9 * kSyncRate / 2 && n < 9 * kSyncRate / 2 + 80 * kSyncSamplesPerMs) v = 0;
    s[2 * static_cast<size_t>(n)] = static_cast<int16_t>(std::lrint(v));
    s[2 * static_cast<size_t>(n) + 1] = static_cast<int16_t>(std::lrint(v * 0.5));
  }
  return s;
}

// Silence for LeadIn samples, then the song, with Gap samples of silence
// before song sample GapAt (the server ran dry and played silence, then the
// song went on where it was), then a second of silence.
std::vector<int16_t> Record(const std::vector<int16_t>& S, int64_t LeadIn, int64_t GapAt, int64_t Gap) {
  std::vector<int16_t> r(2 * static_cast<size_t>(LeadIn), 0);
  const int64_t frames = static_cast<int64_t>(S.size() / 2);
  for (int64_t n = 0; n < frames; ++n) {
    if (Gap > 0 && n == GapAt) r.resize(r.size() + 2 * static_cast<size_t>(Gap), 0);
    r.push_back(S[2 * static_cast<size_t>(n)]);
    r.push_back(S[2 * static_cast<size_t>(n) + 1]);
  }
  r.resize(r.size() + 2 * kSyncRate, 0);
  return r;
}

struct TCase {
  const char* Name;
  int64_t LeadIn;  // samples
  int64_t GapAt;   // song sample
  int64_t GapMs;
};

class SoundAlignment : public testing::TestWithParam<TCase> {};

TEST_P(SoundAlignment, FindsTheLagAndTheSoundMissing) {
  const TCase c = GetParam();
  const std::vector<int16_t> song = Song();
  const int64_t gap = c.GapMs * kSyncSamplesPerMs;
  const std::vector<int16_t> rec = Record(song, c.LeadIn, c.GapAt, gap);
  const double start = 1000.0;  // the recorder's clock at recorded sample 0
  const TSongClock clock(AlignSound(MonoOf(rec), MonoOf(song)), start);
  ASSERT_TRUE(clock.Valid());
  EXPECT_EQ(clock.FirstLag(), c.LeadIn);
  EXPECT_EQ(clock.LastLag(), c.LeadIn + gap);
  // Song time 1 s is heard 1 s plus the lead-in after the recording starts,
  // and back again.
  const double heard = clock.TimeOfSongMs(1000);
  EXPECT_NEAR(heard, start + 1.0 + static_cast<double>(c.LeadIn) / kSyncRate, 1e-6);
  EXPECT_NEAR(clock.SongMsAt(heard), 1000.0, 1e-6);
  if (gap > 0) {
    // After the gap, song time runs behind by what was lost.
    const double later = start + static_cast<double>(c.LeadIn + c.GapAt + gap) / kSyncRate + 1.0;
    EXPECT_NEAR(clock.SongMsAt(later), static_cast<double>(c.GapAt) / kSyncSamplesPerMs + 1000.0, 1e-6);
  }

  const std::vector<TDropOut> drops = FindDropOuts(rec, song, clock, 5 * kSyncSamplesPerMs);
  if (gap == 0) {
    EXPECT_TRUE(drops.empty()) << "the song's own rest is no drop-out";
  } else {
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].Start, c.LeadIn + c.GapAt);
    EXPECT_EQ(drops[0].Length, gap);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, SoundAlignment,
    testing::Values(TCase{"LeadInOnly", 37 * kSyncSamplesPerMs + 5, 0, 0},
                    TCase{"ShortDropOut", kSyncRate / 2, 2 * kSyncRate + 123, 30},
                    // Longer than the near search reaches: found by the far one.
                    TCase{"LongDropOut", 2 * kSyncRate, 3 * kSyncRate, 250}),
    [](const testing::TestParamInfo<TCase>& I) { return std::string(I.param.Name); });

TEST(SoundAlignmentClock, IsUnsureOnlyBetweenWindowsOfDifferentLags) {
  // Windows matched at 0, W/2 and W with one lag; none until 3W, where the
  // lag is larger (sound went missing somewhere between).
  const int64_t w = kAlignWindow;
  const TSongClock clock({{0, 100, 1.0, true}, {w / 2, 100, 1.0, true}, {w, 100, 1.0, true},
                          {3 * w, 1540, 1.0, true}, {3 * w + w / 2, 1540, 1.0, true}},
                         0.0);
  const double W = static_cast<double>(w);
  EXPECT_TRUE(clock.Sure(0.7 * W));
  EXPECT_TRUE(clock.Sure(1.9 * W)) << "still inside a matching window";
  EXPECT_FALSE(clock.Sure(2.5 * W)) << "between the last window of one lag and the first of the next";
  EXPECT_TRUE(clock.Sure(3.2 * W));
  EXPECT_FALSE(clock.Sure(-1));
  EXPECT_EQ(clock.LagAt(2.5 * W), 100);
  EXPECT_EQ(clock.LagAt(3.2 * W), 1540);
}

TEST(SoundAlignmentClock, StartsWhereTheSettledStampsSay) {
  // Packets of 960 samples stamped at 20 ms steps from 50.0 s, except the
  // first ones, which the recorder stamped while settling.
  std::vector<double> stamps;
  std::vector<int64_t> first;
  for (int64_t i = 0; i < 200; ++i) {
    first.push_back(i * 960);
    stamps.push_back(50.0 + static_cast<double>(i) * 0.02 + (i < 40 ? 0.3 : 0.0) + (i % 7 == 0 ? 0.001 : 0.0));
  }
  EXPECT_NEAR(SoundStartTime(stamps, first, 1.5), 50.0, 1e-9);
}

}  // namespace

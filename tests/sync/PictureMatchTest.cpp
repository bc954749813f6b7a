// Recorded pictures placed against a synthetic reference (a bar sliding one
// pixel every 10 ms, drawn with sub-pixel edges) and row changes seen a
// known time after they are heard.
#include "bench/sync/PictureMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 16;

// The show at ms T: a bright bar 8 px wide whose left edge is at T / 10 px.
std::vector<uint8_t> Picture(double T) {
  std::vector<uint8_t> p(static_cast<size_t>(kWidth * kHeight));
  const double left = T / 10, right = left + 8;
  for (int32_t x = 0; x < kWidth; ++x) {
    const double cover = std::clamp(std::min(right, x + 1.0) - std::max(left, static_cast<double>(x)), 0.0, 1.0);
    for (int32_t y = 0; y < kHeight; ++y) p[static_cast<size_t>(y * kWidth + x)] = static_cast<uint8_t>(std::lrint(20 + 180 * cover));
  }
  return p;
}

// Kept every 10 ms over two seconds; one position, rows of 120 ms.
TReference Reference() {
  TReference r;
  for (int64_t ms = 0; ms <= 2000; ms += 10) {
    const std::vector<uint8_t> p = Picture(static_cast<double>(ms));
    r.Ms.push_back(ms);
    r.Pictures.push_back(ShrinkPicture(p.data(), kWidth, kHeight));
    r.PictureBrightness.push_back(Brightness(p.data(), kWidth, kHeight, 1));
  }
  for (int32_t ms = 0; ms <= 2000; ++ms) {
    r.PositionAtMs.push_back(0);
    r.RowAtMs.push_back(ms / 120);
  }
  return r;
}

struct TMatchCase {
  const char* Name;
  double ShownMs;  // what the recorded picture shows
  double HeardMs;  // the song time heard when it was grabbed
  bool Sure;
  bool Used;
};

class PictureMatch : public testing::TestWithParam<TMatchCase> {};

TEST_P(PictureMatch, PlacesThePictureInTime) {
  const TMatchCase c = GetParam();
  const TReference reference = Reference();
  const std::vector<uint8_t> p = Picture(c.ShownMs);
  const TPictureMatch m =
      MatchPicture(ShrinkPicture(p.data(), kWidth, kHeight), c.HeardMs, c.Sure, reference, StillReference(reference));
  EXPECT_EQ(m.Used, c.Used);
  if (c.Used) {
    EXPECT_NEAR(m.ShownMs, c.ShownMs, 0.5);
    EXPECT_NEAR(m.Error, c.ShownMs - c.HeardMs, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureMatch,
    testing::Values(TMatchCase{"PictureLate", 1000, 1045, true, true}, TMatchCase{"PictureEarly", 970, 940, true, true},
                    TMatchCase{"BetweenReferencePictures", 1005, 985, true, true},
                    TMatchCase{"AQuarterOfTheWay", 1232.5, 1250, true, true},
                    // Beyond the search: the best match is at its edge.
                    TMatchCase{"TooFarOff", 1800, 1000, true, false},
                    // The sound heard is not known to the ms (a drop-out nearby).
                    TMatchCase{"SoundTimeUnsure", 1000, 1045, false, false}),
    [](const testing::TestParamInfo<TMatchCase>& I) { return std::string(I.param.Name); });

TEST(PictureMatchSpots, CountsBlobsTouchingDiagonallyAsOne) {
  std::vector<uint8_t> p(32 * 32, 0);
  auto set = [&](int X, int Y, uint8_t V) { p[static_cast<size_t>(Y * 32 + X)] = V; };
  set(2, 2, 255);
  set(3, 2, 250);
  set(4, 3, 240);  // touches the one before at a corner
  set(10, 10, 255);
  set(20, 5, 239);  // not bright enough
  set(31, 31, 241);
  EXPECT_EQ(CountSpots(p.data(), 32, 32), 3);
}

// A song of two positions (rows of 60 ms from 1 s on) heard 100 ms into the
// recording; the picture's changes come SeenAfterMs after their rows.
class RowEvents : public testing::TestWithParam<double> {};

TEST_P(RowEvents, AreSeenTheKnownTimeAfterTheyAreHeard) {
  const double seenAfter = GetParam();
  TReference reference;
  for (int32_t ms = 0; ms < 5000; ++ms) {
    reference.PositionAtMs.push_back(ms < 1000 ? 0 : ms < 3700 ? 1 : 2);
    reference.RowAtMs.push_back(ms < 1000 ? ms / 60 : ms < 3700 ? (ms - 1000) / 60 : (ms - 3700) / 60);
  }
  // The whole picture turns bright with row 20 of position 1 (2200 ms).
  for (int64_t ms = 0; ms < 5000; ms += 10) {
    reference.Ms.push_back(ms);
    reference.PictureBrightness.push_back(ms < 2200 ? 10 : 200);
  }
  const int64_t lag = 100 * kSyncSamplesPerMs;
  const TSongClock clock({{0, lag, 1.0, true}, {10 * kSyncRate, lag, 1.0, true}}, 0.0);
  std::vector<TGrab> grabs;
  for (int32_t i = 0; i < 97 * 6; ++i) {
    TGrab g;
    g.Time = i / 97.0;
    g.HeardMs = clock.SongMsAt(g.Time);
    g.Position = reference.PositionAt(g.HeardMs);
    for (int32_t row = 6; row <= 44; ++row)
      if (clock.TimeOfSongMs(1000 + 60.0 * row) + seenAfter / 1000 <= g.Time) g.Spots = row;
    g.Brightness = clock.TimeOfSongMs(2200) + seenAfter / 1000 <= g.Time ? 200 : 10;
    grabs.push_back(g);
  }
  const double halfGrabMs = 1000 / 97.0 / 2;

  const std::vector<TRowEvent> spots = SpotEvents(grabs, reference, clock, 1, 6, 44);
  ASSERT_EQ(spots.size(), 39u);
  double sum = 0;
  for (const TRowEvent& e : spots) {
    EXPECT_NEAR(e.Error, -seenAfter, halfGrabMs + 0.01) << "row " << e.Row;
    sum += e.Error;
  }
  // The grabs fall at every phase of the rows: on average, the true offset.
  EXPECT_NEAR(sum / 39, -seenAfter, 1.5);

  const std::vector<TRowEvent> sharp = SharpEvents(grabs, reference, clock, {{"brighter", 1, 20}});
  ASSERT_EQ(sharp.size(), 1u);
  EXPECT_NEAR(sharp[0].Error, -seenAfter, halfGrabMs + 0.01);
}

INSTANTIATE_TEST_SUITE_P(Offsets, RowEvents, testing::Values(0.0, 40.0, 85.0, -12.0));

}  // namespace

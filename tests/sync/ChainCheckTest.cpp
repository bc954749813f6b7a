// The chain check on a synthetic recording of the stimulus: bursts heard
// where the log says, flashes grabbed at 97 pictures a second. A recording
// that shows exactly what happened gives an error of zero, up to half a
// grab; one whose picture stamps run late by a known amount gives that.
#include "bench/sync/ChainCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/sync/SoundAlignment.h"

namespace {

constexpr double kStart = 500.0;  // the recorder's clock at recorded sample 0
constexpr int64_t kPeriod = kSyncRate / 4;
constexpr double kBase = kStart + 0.3;  // stimulus sample n is heard at kBase + n / rate

struct TChainCase {
  const char* Name;
  double DelayMs;      // the flash sent this long after the burst is heard
  double GrabLateMs;   // the picture stamps are this much late
};

class ChainCheck : public testing::TestWithParam<TChainCase> {};

TEST_P(ChainCheck, FindsTheRecordingsOwnError) {
  const TChainCase c = GetParam();
  const int32_t seconds = 12;
  TStimulusLog log;
  for (int64_t written = 240; written <= seconds * kSyncRate; written += 240) log.Readings.push_back({written, kBase});
  // The recording: the stimulus's sound from 0.3 s on, each burst a 2 kHz tone.
  std::vector<int16_t> sound(2 * static_cast<size_t>((seconds + 1) * kSyncRate), 0);
  const int64_t lead = static_cast<int64_t>(std::lrint((kBase - kStart) * kSyncRate));
  for (int64_t k = 1; k * kPeriod < seconds * kSyncRate; ++k) {
    for (int64_t i = 0; i < kSyncRate / 50; ++i) {
      const size_t at = static_cast<size_t>(lead + k * kPeriod + i);
      sound[2 * at] = sound[2 * at + 1] = static_cast<int16_t>(std::lrint(16000 * std::sin(2 * 3.14159265358979 * 2000 * i / kSyncRate)));
    }
    const double heard = kBase + static_cast<double>(k * kPeriod) / kSyncRate;
    log.Flashes.push_back({k * kPeriod, heard + c.DelayMs / 1000});
  }
  // The grabs: white from each flash for 100 ms.
  std::vector<double> times, brightness;
  for (int64_t i = 0; i < 97 * seconds; ++i) {
    const double t = kStart + static_cast<double>(i) / 97;
    bool white = false;
    for (const TStimulusLog::TFlash& f : log.Flashes) white = white || (t >= f.Sent && t < f.Sent + 0.1);
    times.push_back(t + c.GrabLateMs / 1000);
    brightness.push_back(white ? 255 : 0);
  }
  const std::vector<double> errors = ChainErrors(log, BurstOnsets(sound), kStart, times, WhiteRises(brightness));
  // Bursts heard in the recorder's first 1.5 s are left out.
  ASSERT_GE(errors.size(), static_cast<size_t>(4 * seconds - 8));
  double sum = 0;
  for (double e : errors) {
    EXPECT_NEAR(e, c.GrabLateMs, 1000 / 97.0 / 2 + 0.05);
    sum += e;
  }
  EXPECT_NEAR(sum / static_cast<double>(errors.size()), c.GrabLateMs, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Recordings, ChainCheck,
                         testing::Values(TChainCase{"Exact", 0, 0}, TChainCase{"FlashLater", 50, 0},
                                         TChainCase{"PictureStampsLate", 0, 7}),
                         [](const testing::TestParamInfo<TChainCase>& I) { return std::string(I.param.Name); });

TEST(ChainCheckLog, ReadsItsLinesAndNamesTheFirstItCannot) {
  TStimulusLog log;
  std::string error;
  ASSERT_TRUE(ParseStimulusLog("latency\t240\t100.5\nflash\t12000\t101.25\n\n", log, error));
  ASSERT_EQ(log.Readings.size(), 1u);
  EXPECT_EQ(log.Readings[0].Written, 240);
  EXPECT_DOUBLE_EQ(log.Flashes[0].Sent, 101.25);
  TStimulusLog bad;
  EXPECT_FALSE(ParseStimulusLog("latency\t240\t100.5\nflash\tx\n", bad, error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
}

}  // namespace

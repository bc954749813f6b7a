#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/song/SongTestSupport.h"
#include "tools/song/ShowSong.h"

namespace {

const std::vector<uint8_t>& Bytes() {
  static const std::vector<uint8_t> bytes = MakeSong();
  return bytes;
}

const TXmSong& Song() {
  static const TXmSong song = ComposeShowSong();
  return song;
}

int InstrumentNumber(const std::string& name) {
  const auto& list = Song().Instruments;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Name == name) return static_cast<int>(i + 1);
  }
  ADD_FAILURE() << "no instrument " << name;
  return -1;
}

// Instruments struck (a note with an instrument) at Row of order Position.
std::set<int> StruckAt(int position, int row) {
  const TXmPattern& p = Song().Patterns.at(Song().Orders.at(static_cast<size_t>(position)));
  std::set<int> struck;
  for (int ch = 0; ch < p.Channels; ++ch) {
    const TXmCell& c = p.At(row, ch);
    if (c.Note >= 1 && c.Note <= 96 && c.Instrument) struck.insert(c.Instrument);
  }
  return struck;
}

}  // namespace

TEST(ShowSongTest, LoadsCleanlyWithTheIntendedShape) {
  TLoaded loaded(Bytes());
  EXPECT_EQ(loaded.Log.str(), "") << "libopenmpt had remarks";
  openmpt::module& m = *loaded.Module;
  ASSERT_EQ(m.get_num_orders(), 15);
  for (int order = 0; order < 15; ++order) {
    SCOPED_TRACE(order);
    // Every pattern the show reads has rows 0..63; the last one is short.
    EXPECT_EQ(m.get_pattern_num_rows(m.get_order_pattern(order)), order < 14 ? 64 : 16);
  }
  // 125 BPM at six ticks a row: 120 ms a row, 7.68 s a pattern.
  EXPECT_NEAR(m.get_duration_seconds(), 14 * 7.68 + 16 * 0.12, 1e-6);
  EXPECT_EQ(m.get_metadata("title"), "Kelvra");
}

TEST(ShowSongTest, OrderTimelineIsTheWritersPlan) {
  TLoaded loaded(Bytes());
  const std::vector<double> plan = OrderStartTimes(Song());
  ASSERT_EQ(plan.size(), 16u);
  for (int order = 0; order < 15; ++order) {
    SCOPED_TRACE(order);
    EXPECT_NEAR(plan[static_cast<size_t>(order)], order * 7.68, 1e-9);
    EXPECT_NEAR(loaded.Module->set_position_order_row(order, 0), plan[static_cast<size_t>(order)], 1e-6);
  }
  // The 3D scene runs over positions 3..12: about 77 seconds.
  EXPECT_NEAR(plan[13] - plan[3], 76.8, 1e-9);
}

TEST(ShowSongTest, SameBytesOnEveryRun) { EXPECT_EQ(MakeSong(), Bytes()); }

TEST(ShowSongTest, ServesTheShowsCues) {
  const int kick = InstrumentNumber("Kick"), snare = InstrumentNumber("Snare"), crash = InstrumentNumber("Crash"),
            lead = InstrumentNumber("Lead");
  auto drums = [&](const std::set<int>& s) { return s.count(kick) || s.count(snare); };
  // Position 0: calm, no drums.
  for (int row = 0; row < 64; ++row) EXPECT_FALSE(drums(StruckAt(0, row))) << row;
  // Position 1: something sounds on every row while the spots appear.
  for (int row = 0; row < 64; ++row) EXPECT_FALSE(StruckAt(1, row).empty()) << row;
  // Position 3: the beat drops at row 0; the lead waits for the logo at row 12.
  EXPECT_TRUE(StruckAt(3, 0).count(kick) && StruckAt(3, 0).count(crash));
  for (int row = 0; row < 12; ++row) EXPECT_FALSE(StruckAt(3, row).count(lead)) << row;
  EXPECT_TRUE(StruckAt(3, 12).count(lead));
  // Positions 10 and 11: a crash on rows 0, 16 and 32 for the corner pictures.
  for (int position : {10, 11}) {
    for (int row : {0, 16, 32}) EXPECT_TRUE(StruckAt(position, row).count(crash)) << position << ":" << row;
  }
  // Position 12: quiet while the picture fades in, the band back at row 16.
  for (int row = 0; row < 16; ++row) EXPECT_FALSE(drums(StruckAt(12, row))) << row;
  EXPECT_TRUE(StruckAt(12, 16).count(kick) && StruckAt(12, 16).count(crash));
  // Position 13: the final chord at its first row; 14 strikes nothing.
  EXPECT_TRUE(StruckAt(13, 0).count(crash));
  for (int row = 0; row < 16; ++row) EXPECT_TRUE(StruckAt(14, row).empty()) << row;
}

TEST(ShowSongTest, LevelsAreSaneWithoutClipping) {
  TLoaded loaded(Bytes());
  openmpt::module& m = *loaded.Module;
  std::vector<float> buffer(2 * 4800);
  double peak = 0;
  std::vector<double> sum(15, 0.0);
  std::vector<double> count(15, 0.0);
  for (;;) {
    size_t n = m.read_interleaved_stereo(48000, 4800, buffer.data());
    if (n == 0) break;
    size_t order = static_cast<size_t>(m.get_current_order());
    for (size_t i = 0; i < 2 * n; ++i) {
      double v = buffer[i];
      peak = std::max(peak, std::fabs(v));
      sum[order] += v * v;
      count[order] += 1;
    }
  }
  auto rmsDb = [&](size_t order) { return 10 * std::log10(sum[order] / count[order] + 1e-20); };
  EXPECT_LT(peak, 0.89) << "at least 1 dB of headroom";
  EXPECT_GT(peak, 0.35);
  for (size_t order = 3; order <= 12; ++order) {
    EXPECT_GT(rmsDb(order), -24.0) << order;
    EXPECT_LT(rmsDb(order), -12.0) << order;
  }
  // The intro is calm: clearly quieter than the main part, but not silent.
  EXPECT_LT(rmsDb(0), rmsDb(6) - 5.0);
  EXPECT_GT(rmsDb(0), -35.0);
  // Every note has died away before the last order: nothing hangs on.
  EXPECT_LT(rmsDb(14), -70.0);
}

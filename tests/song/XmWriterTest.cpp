/*
 * Tests for WriteXm and OrderStartTimes. Each test builds a small song, writes it to bytes and
 * loads them back through libopenmpt with TLoaded, expecting libopenmpt to log nothing. It then
 * compares what libopenmpt reports (shape, cells, timing) against what was put in. One test reads
 * the sample bytes directly to check their delta coding, and one breaks a valid song in single
 * ways that WriteXm must reject with std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/song/SongTestSupport.h"
#include "tools/song/XmWriter.h"

namespace {

// A 64-sample square wave (+12000 for the first half, -12000 for the second) that loops forward
// over all 64 samples. Its three envelope points have ticks 0, 10 and 20 and sustain on the last
// one. The rejection cases depend on these values: LoopStart 1 runs the loop one sample past the
// end, and setting point 2's tick to 10 makes it equal point 1's.
TXmInstrument SquareInstrument(const char* name) {
  TXmInstrument ins;
  ins.Name = name;
  ins.Sample.Name = name;
  for (int i = 0; i < 64; ++i) ins.Sample.Data.push_back(i < 32 ? 12000 : -12000);
  ins.Sample.Loop = TXmLoop::Forward;
  ins.Sample.LoopLength = 64;
  ins.VolumeEnvelope.Points = {{0, 64}, {10, 32}, {20, 48}};
  ins.VolumeEnvelope.Sustain = 2;
  ins.Fadeout = 1000;
  return ins;
}

// Four channels, patterns of 32 and 16 rows, and orders 0, 1, 0, so pattern 0 plays twice. With
// three orders, a restart position of 3 is out of range, and an order naming pattern 2 points past
// both patterns.
TXmSong SmallSong() {
  TXmSong song;
  song.Name = "small";
  song.Channels = 4;
  song.Patterns.emplace_back(32, 4);
  song.Patterns.emplace_back(16, 4);
  song.Orders = {0, 1, 0};
  song.Instruments.push_back(SquareInstrument("one"));
  song.Instruments.push_back(SquareInstrument("two"));
  return song;
}

}  // namespace

TEST(XmWriterTest, CellsSurviveTheRoundTripThroughLibopenmpt) {
  TXmSong song = SmallSong();
  struct {
    int Row, Channel;
    TXmCell Cell;
  } const cells[] = {
      {0, 0, {49, 1, 0x50, 0, 0}},      // note, instrument, volume
      {1, 1, {61, 2, 0x30, 0x0A, 0x20}},  // everything: stored unpacked
      {2, 2, {kXmKeyOff, 0, 0, 0, 0}},  // key off alone
      {3, 3, {0, 0, 0, 0x08, 0x40}},    // effect and parameter only
      {31, 3, {96, 1, 0x10, 0, 0x00}},  // highest note, volume 0, last row
  };
  // All test cells go into pattern 0; pattern 1 stays empty.
  for (const auto& c : cells) song.Patterns[0].At(c.Row, c.Channel) = c.Cell;
  TLoaded loaded(WriteXm(song));
  EXPECT_EQ(loaded.Log.str(), "");
  openmpt::module& m = *loaded.Module;
  EXPECT_EQ(m.get_num_channels(), 4);
  EXPECT_EQ(m.get_num_orders(), 3);
  EXPECT_EQ(m.get_num_patterns(), 2);
  EXPECT_EQ(m.get_pattern_num_rows(0), 32);
  EXPECT_EQ(m.get_pattern_num_rows(1), 16);
  EXPECT_EQ(m.get_order_pattern(2), 0);
  EXPECT_EQ(m.get_num_instruments(), 2);
  EXPECT_EQ(m.get_num_samples(), 2);
  EXPECT_EQ(m.get_instrument_names()[1], "two");
  EXPECT_EQ(m.get_metadata("title"), "small");
  for (const auto& c : cells) {
    SCOPED_TRACE(c.Row);
    // libopenmpt counts notes from C-0 = 13 and shows key off as 255.
    int note = m.get_pattern_row_channel_command(0, c.Row, c.Channel, openmpt::module::command_note);
    if (c.Cell.Note == kXmKeyOff) {
      EXPECT_EQ(note, 255);
    } else if (c.Cell.Note) {
      // For example, note 49 comes back from libopenmpt as 61.
      EXPECT_EQ(note, c.Cell.Note + 12);
    } else {
      EXPECT_EQ(note, 0);
    }
    EXPECT_EQ(m.get_pattern_row_channel_command(0, c.Row, c.Channel, openmpt::module::command_instrument),
              c.Cell.Instrument);
    EXPECT_EQ(m.get_pattern_row_channel_command(0, c.Row, c.Channel, openmpt::module::command_parameter),
              c.Cell.Param);
  }
  // A cell nobody wrote stays empty.
  EXPECT_EQ(m.get_pattern_row_channel_command(0, 5, 0, openmpt::module::command_note), 0);
  // This is the last row and channel of pattern 1, which no test cell touches.
  EXPECT_EQ(m.get_pattern_row_channel_command(1, 15, 3, openmpt::module::command_instrument), 0);
}

TEST(XmWriterTest, SampleDataKeepsItsValuesThroughTheDeltaCoding) {
  TXmSong song = SmallSong();
  // Extremes make the differences wrap around in 16 bits.
  song.Instruments[0].Sample.Data = {0, 32767, -32768, 32767, -1, 1, -32768, 0};
  song.Instruments[0].Sample.Loop = TXmLoop::None;
  song.Instruments[0].VolumeEnvelope = {};
  // A single note cell makes pattern 0 hold 127 empty one-byte cells plus this one, which is what
  // the offset arithmetic below assumes.
  song.Patterns[0].At(0, 0) = {49, 1, 0x50, 0, 0};
  song.Instruments[0].Sample.RelativeNote = 0;
  std::vector<uint8_t> bytes = WriteXm(song);
  TLoaded loaded(bytes);
  EXPECT_EQ(loaded.Log.str(), "");
  // The first instrument's data follows its 263-byte header and 40-byte
  // sample header, right after the patterns.
  const size_t patternsEnd = 60 + 276 + (9 + 127 + 4) + (9 + 16 * 4);
  // Pattern 0 holds 127 empty cells (one byte each) and the note cell.
  const size_t data = patternsEnd + 263 + 40;
  ASSERT_LT(data + 16, bytes.size());
  int16_t value = 0;
  for (size_t i = 0; i < 8; ++i) {
    // Each stored value is a little-endian 16-bit difference from the previous sample.
    uint16_t delta = static_cast<uint16_t>(bytes[data + 2 * i] | (bytes[data + 2 * i + 1] << 8));
    // The sum wraps modulo 65536. From 32767 to -32768 the stored delta is 1, and adding it to
    // 32767 wraps to -32768.
    value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(value) + delta));
    EXPECT_EQ(value, song.Instruments[0].Sample.Data[i]) << i;
  }
}

TEST(XmWriterTest, OrderStartTimesFollowSpeedAndTempoCommands) {
  TXmSong song = SmallSong();
  song.Speed = 6;
  song.Bpm = 125;
  // Pattern 1 turns to speed 3 at row 4 and 150 BPM at row 8; the change
  // carries into the next order.
  song.Patterns[1].At(4, 0) = {0, 0, 0, kXmEffectSetSpeed, 3};
  // With a parameter of 150, the same effect sets the tempo to 150 BPM rather than the speed, as
  // the expected times assume.
  song.Patterns[1].At(8, 2) = {0, 0, 0, kXmEffectSetSpeed, 150};
  std::vector<double> starts = OrderStartTimes(song);
  ASSERT_EQ(starts.size(), 4u);
  // A row lasts speed × 2.5 / BPM seconds: 6 × 2.5 / 125 = 0.12, then 3 × 2.5 / 125 = 0.06, then 3
  // × 2.5 / 150 = 0.05. The last pass of pattern 0 keeps the 0.05 s rows, and the fourth entry is
  // the song's end.
  const double expected[4] = {0.0, 32 * 0.12, 32 * 0.12 + 4 * 0.12 + 4 * 0.06 + 8 * 0.05,
                              32 * 0.12 + 4 * 0.12 + 4 * 0.06 + 8 * 0.05 + 32 * 0.05};
  TLoaded loaded(WriteXm(song));
  for (int order = 0; order < 4; ++order) {
    SCOPED_TRACE(order);
    EXPECT_NEAR(starts[static_cast<size_t>(order)], expected[order], 1e-9);
  }
  // Only the three real orders can be seeked to. The end time is checked against the module's
  // duration instead.
  for (int order = 0; order < 3; ++order) {
    EXPECT_NEAR(loaded.Module->set_position_order_row(order, 0), expected[order], 1e-6) << order;
  }
  EXPECT_NEAR(loaded.Module->get_duration_seconds(), expected[3], 1e-6);
}

// Each case breaks exactly one rule of an otherwise valid SmallSong.
TEST(XmWriterTest, RejectsWhatTheFormatCannotHold) {
  struct {
    const char* What;
    void (*Spoil)(TXmSong&);
  } const cases[] = {
      {"no orders", [](TXmSong& s) { s.Orders.clear(); }},
      {"order names a missing pattern", [](TXmSong& s) { s.Orders.push_back(2); }},
      {"too many channels", [](TXmSong& s) { s.Channels = 33; }},
      {"pattern with another channel count", [](TXmSong& s) { s.Patterns[1] = TXmPattern(16, 3); }},
      {"pattern without rows", [](TXmSong& s) { s.Patterns[1] = TXmPattern(0, 4); }},
      {"pattern of 257 rows", [](TXmSong& s) { s.Patterns[1] = TXmPattern(257, 4); }},
      {"missing instrument", [](TXmSong& s) { s.Patterns[0].At(0, 0).Instrument = 3; }},
      {"note beyond key off", [](TXmSong& s) { s.Patterns[0].At(0, 0).Note = 98; }},
      {"loop past the end", [](TXmSong& s) { s.Instruments[0].Sample.LoopStart = 1; }},
      {"13 envelope points",
       [](TXmSong& s) {
         // Thirteen points with rising ticks and in-range values, so the point count alone is what
         // breaks the rule.
         auto& points = s.Instruments[0].VolumeEnvelope.Points;
         points.clear();
         for (uint16_t i = 0; i < 13; ++i) points.push_back({static_cast<uint16_t>(i * 2), 32});
       }},
      {"envelope value above 64", [](TXmSong& s) { s.Instruments[0].VolumeEnvelope.Points[1].Value = 65; }},
      {"envelope ticks not rising", [](TXmSong& s) { s.Instruments[0].VolumeEnvelope.Points[2].Tick = 10; }},
      {"restart beyond the orders", [](TXmSong& s) { s.RestartPosition = 3; }},
      {"speed 0", [](TXmSong& s) { s.Speed = 0; }},
  };
  // Because the unspoiled song is shown to write without throwing, any throw below comes from the
  // spoiled field.
  EXPECT_NO_THROW(WriteXm(SmallSong()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TXmSong song = SmallSong();
    c.Spoil(song);
    EXPECT_THROW(WriteXm(song), std::invalid_argument);
  }
}

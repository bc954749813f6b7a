#include "tools/song/OddSongs.h"

#include <algorithm>
#include <cmath>

#include "tools/song/Synth.h"
#include "tools/song/XmWriter.h"

namespace {

constexpr uint8_t kEffectPositionJump = 0x0B;
constexpr uint8_t kEffectPatternBreak = 0x0D;

// Offsets in the module header that the writer does not let a song set
// to odd values.
constexpr size_t kHeaderRestart = 66;
constexpr size_t kHeaderChannels = 68;
constexpr size_t kHeaderSpeed = 76;

// One short looping tone.
TXmInstrument Beep() {
  TXmInstrument ins;
  ins.Name = "beep";
  ins.Sample.Name = "beep";
  for (int i = 0; i < 64; ++i)
    ins.Sample.Data.push_back(static_cast<int16_t>(std::lrint(8000.0 * song::SinTurns(i / 64.0))));
  ins.Sample.Loop = TXmLoop::Forward;
  ins.Sample.LoopLength = 64;
  return ins;
}

// Two channels, Patterns patterns of Rows rows, a note on the first row of
// each, and one order per pattern.
TXmSong Plain(int Patterns, int Rows) {
  TXmSong song;
  song.Name = "odd";
  song.Channels = 2;
  song.Instruments.push_back(Beep());
  for (int p = 0; p < Patterns; ++p) {
    TXmPattern pattern(Rows, song.Channels);
    pattern.At(0, 0).Note = static_cast<uint8_t>(49 + p);
    pattern.At(0, 0).Instrument = 1;
    song.Patterns.push_back(pattern);
    song.Orders.push_back(static_cast<uint8_t>(p));
  }
  return song;
}

// Sets the effect of channel 1 at Row of the pattern at order Order.
TXmSong WithEffect(TXmSong song, int Order, int Row, uint8_t Effect, uint8_t Param) {
  TXmCell& cell = song.Patterns.at(song.Orders.at(static_cast<size_t>(Order))).At(Row, 1);
  cell.Effect = Effect;
  cell.Param = Param;
  return song;
}

// A four-channel MOD of 128 orders: the first names pattern 128, which the
// file does not hold, the others pattern 0, whose first rows start pattern
// loops inside pattern loops. libopenmpt takes it, but the song's length and
// every position in it come out as infinitely many seconds.
std::vector<uint8_t> EndlessLoopsMod() {
  constexpr size_t kSongLength = 950, kOrders = 952, kTag = 1080, kPatterns = 1084;
  constexpr size_t kCell = 4, kRow = 4 * kCell;
  std::vector<uint8_t> bytes(kPatterns + 64 * kRow, 0);
  bytes[kSongLength] = 128;
  bytes[kOrders] = 128;
  const char tag[] = "M.K.";
  std::copy(tag, tag + 4, bytes.begin() + kTag);
  // Effect E6x: loop back x times to the row set as the loop's start.
  const struct {
    size_t Row, Channel;
    uint8_t Param;
  } loops[] = {{0, 2, 0x6D}, {0, 3, 0x6E}, {1, 0, 0x6E}};
  for (const auto& loop : loops) {
    const size_t at = kPatterns + loop.Row * kRow + loop.Channel * kCell;
    bytes[at + 2] = 0x0E;
    bytes[at + 3] = loop.Param;
  }
  return bytes;
}

std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t At, uint16_t Value) {
  bytes.at(At) = static_cast<uint8_t>(Value & 0xFF);
  bytes.at(At + 1) = static_cast<uint8_t>(Value >> 8);
  return bytes;
}

}  // namespace

std::vector<TOddSong> OddSongs() {
  std::vector<TOddSong> songs;
  auto add = [&songs](const char* Name, std::vector<uint8_t> Bytes) { songs.push_back({Name, std::move(Bytes)}); };

  add("OneOrder", WriteXm(Plain(1, 64)));
  // Fifteen orders of one row each: the whole timeline in two seconds.
  add("OneRowPatterns", WriteXm(Plain(15, 1)));
  // Back to order 0 once the scene has begun (order 3), over and over.
  add("JumpBackToTheStart", WriteXm(WithEffect(Plain(5, 4), 4, 3, kEffectPositionJump, 0)));
  // Order 0 jumps to itself: the position never moves.
  add("JumpToItself", WriteXm(WithEffect(Plain(3, 8), 0, 7, kEffectPositionJump, 0)));
  // A break to a row past the end of the next pattern.
  add("BreakPastTheEnd", WriteXm(WithEffect(Plain(4, 16), 1, 0, kEffectPatternBreak, 0x99)));
  add("SpeedZero", WriteXm(WithEffect(Plain(15, 4), 0, 0, kXmEffectSetSpeed, 0)));
  add("SpeedThirtyOne", WriteXm(WithEffect(Plain(15, 4), 0, 0, kXmEffectSetSpeed, 31)));
  add("HeaderSpeedZero", Patched(WriteXm(Plain(15, 4)), kHeaderSpeed, 0));
  add("RestartBeyondTheEnd", Patched(WriteXm(Plain(3, 4)), kHeaderRestart, 200));
  TXmSong wide = Plain(15, 4);
  wide.Channels = 32;
  for (TXmPattern& p : wide.Patterns) {
    TXmPattern w(p.Rows, 32);
    for (int row = 0; row < p.Rows; ++row)
      for (int ch = 0; ch < 32; ++ch) w.At(row, ch) = p.At(row, 0);
    p = w;
  }
  const std::vector<uint8_t> wideBytes = WriteXm(wide);
  add("ThirtyTwoChannels", wideBytes);
  // Header channel counts beyond what the patterns were written with: the
  // reader takes the rows as they come out.
  add("SixtyFourChannels", Patched(wideBytes, kHeaderChannels, 64));
  add("OneHundredTwentyEightChannels", Patched(wideBytes, kHeaderChannels, 128));
  TXmSong silent = Plain(2, 64);
  silent.Instruments.clear();
  for (TXmPattern& p : silent.Patterns) p.At(0, 0) = TXmCell{};
  add("NoInstruments", WriteXm(silent));
  add("EndlessPatternLoops", EndlessLoopsMod());
  return songs;
}

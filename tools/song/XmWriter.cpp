/*
 * Serialises a TXmSong into XM module bytes, and separately computes when each order position
 * starts. WriteXm checks the song-wide limits first. It then appends the fixed header, the
 * 256-byte order table, each pattern through WritePattern and each instrument through
 * WriteInstrument, all into one local little-endian TBytes buffer. WriteInstrument checks its
 * envelopes and sample just before writing them, so a throw can come after earlier parts are
 * written; the partial buffer is then discarded. OrderStartTimes reads the same patterns without
 * writing anything, following the speed and tempo commands row by row.
 */
#include "tools/song/XmWriter.h"

#include <stdexcept>

namespace {

// Little-endian byte appender: U16 and U32 are built from U8 calls low byte first, so
// U32(0x12345678) appends 78 56 34 12.
class TBytes {
 public:
  void U8(unsigned v) { Out.push_back(static_cast<uint8_t>(v & 0xFF)); }
  void U16(unsigned v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // Always writes exactly width bytes: a longer string is cut, a shorter one is zero-padded. "abc"
  // at width 5 gives a b c 0 0, and a string of full width gets no terminator.
  void Text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
  }
  void Zeros(size_t n) { Out.insert(Out.end(), n, 0); }
  size_t Size() const { return Out.size(); }
  void PatchU16(size_t at, unsigned v) {
    Out[at] = static_cast<uint8_t>(v & 0xFF);
    Out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  }
  std::vector<uint8_t> Out;
};

void Require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}

// Always writes 12 point slots (48 bytes) whatever the point count, zero-filling unused slots, so
// the instrument header keeps its fixed length.
void WriteEnvelopePoints(TBytes& b, const TXmEnvelope& env) {
  for (size_t i = 0; i < 12; ++i) {
    if (i < env.Points.size()) {
      b.U16(env.Points[i].Tick);
      b.U16(env.Points[i].Value);
    } else {
      b.U16(0);
      b.U16(0);
    }
  }
}

// Bit 1 is set whenever any point exists, bit 2 when there is a sustain point, bit 4 only when
// both loop ends are set. An empty envelope gives 0 even if Sustain or the loop indices are set.
uint8_t EnvelopeFlags(const TXmEnvelope& env) {
  if (env.Points.empty()) return 0;
  uint8_t flags = 1;
  if (env.Sustain >= 0) flags |= 2;
  if (env.LoopStart >= 0 && env.LoopEnd >= 0) flags |= 4;
  return flags;
}

// Indices are checked only against the point count, so -1 passes and WriteInstrument later writes
// it as 0. Ticks must rise strictly from tick 0.
void CheckEnvelope(const TXmEnvelope& env) {
  Require(env.Points.size() <= 12, "an envelope has at most 12 points");
  for (size_t i = 0; i < env.Points.size(); ++i) {
    Require(env.Points[i].Value <= 64, "envelope values are 0..64");
    if (i > 0) Require(env.Points[i].Tick > env.Points[i - 1].Tick, "envelope ticks must rise");
  }
  int n = static_cast<int>(env.Points.size());
  Require(env.Sustain < n && env.LoopStart < n && env.LoopEnd < n, "envelope point index out of range");
  Require(env.Points.empty() || env.Points.front().Tick == 0, "an envelope starts at tick 0");
}

// Each cell is packed as one byte, 0x80 plus a bit mask of its non-zero fields, followed by only
// those fields; an empty cell costs the single byte 0x80. The data goes into a separate buffer
// first because its length is written ahead of it.
void WritePattern(TBytes& b, const TXmPattern& p, int channels) {
  Require(p.Rows >= 1 && p.Rows <= 256, "a pattern has 1..256 rows");
  Require(p.Channels == channels, "pattern channel count differs from the song's");
  TBytes data;
  for (int row = 0; row < p.Rows; ++row) {
    for (int ch = 0; ch < channels; ++ch) {
      const TXmCell& c = p.At(row, ch);
      Require(c.Note <= kXmKeyOff, "note out of range");
      unsigned mask = 0;
      if (c.Note) mask |= 1;
      if (c.Instrument) mask |= 2;
      if (c.Volume) mask |= 4;
      if (c.Effect) mask |= 8;
      if (c.Param) mask |= 16;
      if (mask == 31) {  // everything present: the plain five bytes are as short
        data.U8(c.Note);
        data.U8(c.Instrument);
        data.U8(c.Volume);
        data.U8(c.Effect);
        data.U8(c.Param);
        continue;
      }
      data.U8(0x80 | mask);
      if (mask & 1) data.U8(c.Note);
      if (mask & 2) data.U8(c.Instrument);
      if (mask & 4) data.U8(c.Volume);
      if (mask & 8) data.U8(c.Effect);
      if (mask & 16) data.U8(c.Param);
    }
  }
  // The packed-data length field below is 16 bits wide.
  Require(data.Size() <= 0xFFFF, "packed pattern too large");
  // The header is nine bytes: length (4), packing type (1), rows (2), data size (2).
  b.U32(9);  // header length
  b.U8(0);   // packing type
  b.U16(static_cast<unsigned>(p.Rows));
  b.U16(static_cast<unsigned>(data.Size()));
  b.Out.insert(b.Out.end(), data.Out.begin(), data.Out.end());
}

void WriteInstrument(TBytes& b, const TXmInstrument& ins) {
  const TXmSample& s = ins.Sample;
  CheckEnvelope(ins.VolumeEnvelope);
  CheckEnvelope(ins.PanningEnvelope);
  Require(s.Volume <= 64, "sample volume is 0..64");
  Require(!s.Data.empty(), "an instrument needs sample data");
  // Keeps the byte length, frames times 2, within 32 bits: under 0x40000000 frames gives under
  // 0x80000000 bytes.
  Require(s.Data.size() < 0x40000000u, "sample too long");
  if (s.Loop != TXmLoop::None) {
    // Counted in frames: a 100-frame loop starting at 900 fits a 1000-frame sample exactly.
    Require(s.LoopLength > 0 && s.LoopStart + s.LoopLength <= s.Data.size(), "sample loop outside the sample");
  }
  b.U32(263);  // instrument header size
  b.Text(ins.Name, 22);
  b.U8(0);   // type
  b.U16(1);  // samples
  b.U32(40);  // sample header size
  // The 96-byte note-to-sample map, all zero.
  b.Zeros(96);  // every note plays sample 0
  WriteEnvelopePoints(b, ins.VolumeEnvelope);
  WriteEnvelopePoints(b, ins.PanningEnvelope);
  b.U8(static_cast<unsigned>(ins.VolumeEnvelope.Points.size()));
  b.U8(static_cast<unsigned>(ins.PanningEnvelope.Points.size()));
  // Maps "none" (-1) to 0. The flag bytes from EnvelopeFlags decide whether the stored index is
  // used.
  auto index = [](int i) { return static_cast<unsigned>(i < 0 ? 0 : i); };
  b.U8(index(ins.VolumeEnvelope.Sustain));
  b.U8(index(ins.VolumeEnvelope.LoopStart));
  b.U8(index(ins.VolumeEnvelope.LoopEnd));
  b.U8(index(ins.PanningEnvelope.Sustain));
  b.U8(index(ins.PanningEnvelope.LoopStart));
  b.U8(index(ins.PanningEnvelope.LoopEnd));
  b.U8(EnvelopeFlags(ins.VolumeEnvelope));
  b.U8(EnvelopeFlags(ins.PanningEnvelope));
  b.U8(ins.VibratoType);
  b.U8(ins.VibratoSweep);
  b.U8(ins.VibratoDepth);
  b.U8(ins.VibratoRate);
  b.U16(ins.Fadeout);
  b.Zeros(22);  // reserved

  // Sample header; lengths in bytes.
  bool loops = s.Loop != TXmLoop::None;
  // Header lengths are in bytes, so frame counts are doubled for 16-bit data: 1000 frames are
  // stored as 2000.
  b.U32(static_cast<uint32_t>(s.Data.size() * 2));
  b.U32(loops ? s.LoopStart * 2 : 0);
  b.U32(loops ? s.LoopLength * 2 : 0);
  b.U8(s.Volume);
  b.U8(static_cast<uint8_t>(s.Finetune));
  // The loop type goes in the low bits, and 0x10 marks the data as 16-bit.
  b.U8(static_cast<unsigned>(s.Loop) | 0x10);  // 16-bit
  b.U8(s.Panning);
  b.U8(static_cast<uint8_t>(s.RelativeNote));
  b.U8(0);  // plain delta coding
  b.Text(s.Name, 22);
  // Sample data: differences of successive values, wrapping in 16 bits.
  uint16_t previous = 0;
  // Delta coding modulo 65536: values 100, 90 are stored as 100, 0xFFF6 (-10). A jump from 32767
  // to -32768 is stored as 1.
  for (int16_t v : s.Data) {
    uint16_t value = static_cast<uint16_t>(v);
    b.U16(static_cast<uint16_t>(value - previous));
    previous = value;
  }
}

}  // namespace

std::vector<uint8_t> WriteXm(const TXmSong& song) {
  Require(song.Channels >= 1 && song.Channels <= 32, "1..32 channels");
  Require(!song.Orders.empty() && song.Orders.size() <= 256, "1..256 orders");
  Require(song.Patterns.size() >= 1 && song.Patterns.size() <= 256, "1..256 patterns");
  Require(song.Instruments.size() <= 128, "at most 128 instruments");
  Require(song.Speed >= 1 && song.Speed < 32, "speed is 1..31 ticks a row");
  Require(song.Bpm >= 32 && song.Bpm <= 255, "tempo is 32..255");
  Require(song.RestartPosition < song.Orders.size(), "restart position beyond the order list");
  for (uint8_t o : song.Orders) Require(o < song.Patterns.size(), "order names a missing pattern");
  for (const TXmPattern& p : song.Patterns) {
    // Instrument numbers count from 1 with 0 meaning none, so a value equal to Instruments.size()
    // is still valid.
    for (const TXmCell& c : p.Cells) Require(c.Instrument <= song.Instruments.size(), "cell names a missing instrument");
  }

  TBytes b;
  b.Text("Extended Module: ", 17);
  b.Text(song.Name, 20);
  b.U8(0x1A);
  b.Text(song.Tracker, 20);
  b.U16(0x0104);
  // Counts from this field on: 4 bytes of size plus eight 16-bit fields make 20, plus the 256
  // order bytes, gives 276.
  b.U32(276);  // header size from here
  b.U16(static_cast<unsigned>(song.Orders.size()));
  b.U16(song.RestartPosition);
  b.U16(static_cast<unsigned>(song.Channels));
  b.U16(static_cast<unsigned>(song.Patterns.size()));
  b.U16(static_cast<unsigned>(song.Instruments.size()));
  b.U16(song.LinearFrequencies ? 1 : 0);
  b.U16(song.Speed);
  b.U16(song.Bpm);
  // The order table is always 256 bytes, with unused slots zero.
  for (size_t i = 0; i < 256; ++i) b.U8(i < song.Orders.size() ? song.Orders[i] : 0);
  for (const TXmPattern& p : song.Patterns) WritePattern(b, p, song.Channels);
  for (const TXmInstrument& ins : song.Instruments) WriteInstrument(b, ins);
  return std::move(b.Out);
}

// Each row lasts speed * 2.5 / bpm seconds: speed 6 at 125 BPM gives 0.12 s, so a 64-row pattern
// takes 7.68 s. Commands change the duration of the row they sit on, and their values carry over
// into later orders. Patterns.at throws std::out_of_range for an order that names a missing
// pattern. The result has Orders.size() + 1 entries.
std::vector<double> OrderStartTimes(const TXmSong& song) {
  std::vector<double> starts;
  double t = 0.0;
  unsigned speed = song.Speed, bpm = song.Bpm;
  for (uint8_t order : song.Orders) {
    starts.push_back(t);
    const TXmPattern& p = song.Patterns.at(order);
    for (int row = 0; row < p.Rows; ++row) {
      for (int ch = 0; ch < p.Channels; ++ch) {
        const TXmCell& c = p.At(row, ch);
        // Param 0 is ignored, and when several channels in one row set the same value the
        // rightmost wins. Param 31 sets speed 31, while 32 sets 32 BPM.
        if (c.Effect == kXmEffectSetSpeed && c.Param > 0) {
          if (c.Param < 32) {
            speed = c.Param;
          } else {
            bpm = c.Param;
          }
        }
      }
      t += speed * 2.5 / bpm;
    }
  }
  starts.push_back(t);
  return starts;
}

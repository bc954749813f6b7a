// A writer of FastTracker 2 extended modules (XM, version 1.04): header,
// order list, packed patterns, instruments with one 16-bit sample each and
// optional volume and panning envelopes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One pattern cell. Note: 0 none, 1..96 (1 is C-0, 49 is C-4), 97 key off.
// Volume: the volume column byte (0x10 + v sets volume v, 0..64).
struct TXmCell {
  uint8_t Note = 0;
  uint8_t Instrument = 0;
  uint8_t Volume = 0;
  uint8_t Effect = 0;
  uint8_t Param = 0;
};

constexpr uint8_t kXmKeyOff = 97;
constexpr uint8_t kXmEffectSetSpeed = 0x0F;  // below 32: ticks per row; else BPM
constexpr uint8_t kXmEffectPanning = 0x08;
constexpr uint8_t kXmEffectVolumeSlide = 0x0A;
constexpr uint8_t kXmEffectGlobalVolume = 0x10;

struct TXmPattern {
  int Rows = 64;
  int Channels = 0;
  std::vector<TXmCell> Cells;  // row by row, Channels cells a row

  TXmPattern() = default;
  TXmPattern(int rows, int channels)
      : Rows(rows), Channels(channels), Cells(static_cast<size_t>(rows) * static_cast<size_t>(channels)) {}
  TXmCell& At(int row, int channel) { return Cells.at(static_cast<size_t>(row * Channels + channel)); }
  const TXmCell& At(int row, int channel) const { return Cells.at(static_cast<size_t>(row * Channels + channel)); }
};

struct TXmEnvelope {
  struct TPoint {
    uint16_t Tick;
    uint16_t Value;  // 0..64
  };
  std::vector<TPoint> Points;  // at most 12; empty: envelope off
  int Sustain = -1;            // point index, -1 none
  int LoopStart = -1, LoopEnd = -1;
};

enum class TXmLoop : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct TXmSample {
  std::string Name;
  std::vector<int16_t> Data;
  uint32_t LoopStart = 0;   // in sample frames
  uint32_t LoopLength = 0;  // in sample frames
  TXmLoop Loop = TXmLoop::None;
  uint8_t Volume = 64;
  int8_t Finetune = 0;       // 1/128 semitone
  uint8_t Panning = 128;
  int8_t RelativeNote = 0;   // semitones
};

struct TXmInstrument {
  std::string Name;
  TXmSample Sample;  // mapped to every note
  TXmEnvelope VolumeEnvelope;
  TXmEnvelope PanningEnvelope;
  uint16_t Fadeout = 0;
  uint8_t VibratoType = 0, VibratoSweep = 0, VibratoDepth = 0, VibratoRate = 0;
};

struct TXmSong {
  std::string Name;
  std::string Tracker = "Kelvra song writer";
  int Channels = 8;
  uint16_t Speed = 6;  // ticks per row
  uint16_t Bpm = 125;  // a tick lasts 2.5 / Bpm seconds
  uint16_t RestartPosition = 0;
  bool LinearFrequencies = true;
  std::vector<uint8_t> Orders;
  std::vector<TXmPattern> Patterns;
  std::vector<TXmInstrument> Instruments;  // instrument i + 1 in the cells
};

// The module file. Throws std::invalid_argument for a song the format cannot
// hold (too many orders, channels or patterns, rows outside 1..256, ...).
std::vector<uint8_t> WriteXm(const TXmSong& song);

// The song time in seconds at which each order position starts, as the
// speed and tempo commands of the patterns make it, plus the end of the song
// as the last entry. Row commands other than speed and tempo do not move
// time here; the writer's songs use no pattern jumps or breaks.
std::vector<double> OrderStartTimes(const TXmSong& song);

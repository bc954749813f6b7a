// Where the song stands along the rendered sound: a mark every few
// milliseconds of it, kept long enough to answer for the sound being heard
// (which the output plays well after it was rendered).
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/midas/MidasOrderedRing.h"

// Where the song is at the end of a stretch of rendered sound.
struct TMark {
  uint64_t Frame = 0;  // frames of the play rendered up to there
  uint32_t Order = 0;
  uint32_t Pattern = 0;
  uint32_t Row = 0;
  uint32_t Loops = 0;
  int64_t SongMs = 0;
};

class TSongMarks {
 public:
  // The position is sampled every kMarkFrames frames (1.3 ms at 48 kHz).
  static constexpr size_t kMarkFrames = 64;
  // Marks kept: 2048 * 64 frames, 2.7 s of sound, far more than any
  // output's latency and the mixer's lead together.
  static constexpr size_t kMarkCount = 2048;

  // A new play (or none) that stands at Start: no marks.
  void Reset(const TMark& Start);
  // Marks of newly rendered sound, in frame order.
  void Publish(const TMark* Marks, size_t Count);
  // The mark of the sound heard once Frame frames are: the latest one
  // reached; before the first, the starting position.
  TMark At(uint64_t Frame) const;
  const TMark& Start() const { return First; }
  const TMark& Latest() const { return Last; }

 private:
  TOrderedRing<TMark, kMarkCount> Marks;
  TMark First;  // the position before any sound is heard
  TMark Last;   // the end of the last rendered sound
};

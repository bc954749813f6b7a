// Which moment of the show a recorded picture shows, and when row changes
// are seen.
//
// The reference is the program's own capture at 1000 frames a second (show
// clock = frame number in ms), a picture kept every few ms. A recorded
// picture is placed in time by the reference picture nearest to it (mean
// absolute difference of 4x4 block means), searched within 600 ms of the
// song time heard at that instant; the difference curve's V gives the time
// between two reference pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/sync/SoundAlignment.h"

// A gray picture shrunk to the means of its 4x4 blocks (kept as their sums).
struct TSmallPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint16_t> Sums;
};

TSmallPicture ShrinkPicture(const uint8_t* Gray, int32_t Width, int32_t Height);
// Mean absolute difference per pixel of the block means, in gray levels.
double PictureDifference(const TSmallPicture& A, const TSmallPicture& B);
// Mean gray of every Step-th pixel of every Step-th line.
double Brightness(const uint8_t* Gray, int32_t Width, int32_t Height, int32_t Step);
// Separate blobs (touching sideways or diagonally) of gray Level or more:
// the title's spots, whose cores are the only such gray in the title.
int32_t CountSpots(const uint8_t* Gray, int32_t Width, int32_t Height, uint8_t Level = 240);

struct TReference {
  std::vector<int64_t> Ms;  // show clock of each kept picture
  std::vector<TSmallPicture> Pictures;
  std::vector<double> PictureBrightness;
  // The song's position and row at every ms of the show clock.
  std::vector<int32_t> PositionAtMs;
  std::vector<int32_t> RowAtMs;

  int64_t Step() const;  // the usual ms between kept pictures
  // The first ms of the show clock at (Position, Row); -1 when never reached.
  int64_t MsOfRow(int32_t Position, int32_t Row) const;
  int32_t PositionAt(double Ms) const;
};

// One recorded picture placed against the reference.
struct TPictureMatch {
  double HeardMs = -1;    // song time heard when it was grabbed
  double ShownMs = -1;    // show clock of the picture on screen
  double Error = 0;       // ShownMs - HeardMs; negative: the picture is late
  double Difference = 0;  // at the best match
  double Slope = 0;       // how sharply the match stands out
  double PlateauMs = 0;   // how long the same picture lasts in the reference
  int32_t Position = -1;  // the song position heard
  bool Used = false;      // an unambiguous match
};

// Places one recorded picture grabbed at HeardMs of the song. Sure is false
// when the song time heard is uncertain (a drop-out nearby).
TPictureMatch MatchPicture(const TSmallPicture& Picture, double HeardMs, bool Sure, const TReference& Reference,
                           const std::vector<bool>& ReferenceStill);

// For each gap between two reference pictures: true when they are the same
// picture (the show stands still there).
std::vector<bool> StillReference(const TReference& Reference);

// A row change of the song and when the recording shows it.
struct TRowEvent {
  const char* Name = "";
  int32_t Row = 0;
  double SongMs = 0;
  double Error = 0;  // seen - heard, as a sync error: negative = seen after heard
};

// What the row-event search needs of each recorded picture.
struct TGrab {
  double Time = 0;  // recorder's clock, seconds
  double HeardMs = -1;
  int32_t Position = -1;
  int32_t Spots = 0;
  double Brightness = 0;
};

// The title's spots: one new spot on each row FirstRow..LastRow of
// Position; the first grab that shows that many spots (and keeps showing
// them) against the time the row is heard.
std::vector<TRowEvent> SpotEvents(const std::vector<TGrab>& Grabs, const TReference& Reference, const TSongClock& Clock,
                                  int32_t Position, int32_t FirstRow, int32_t LastRow);

// Rows where the whole picture changes brightness at once (a cut, a fade
// from black): the first grab across the midpoint between the levels
// before and after.
struct TSharpRow {
  const char* Name;
  int32_t Position;
  int32_t Row;
};
std::vector<TRowEvent> SharpEvents(const std::vector<TGrab>& Grabs, const TReference& Reference, const TSongClock& Clock,
                                   const std::vector<TSharpRow>& Rows);

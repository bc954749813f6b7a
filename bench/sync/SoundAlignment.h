// Which moment of the song a recording of the show's sound plays, at every
// instant of the recording.
//
// The recorded sound (a null sink's monitor) is the program's own sound
// sample for sample, only shifted: recorded sample n plays song sample
// n - Lag. Short windows of the recording are matched against the song by
// cross-correlation, which gives the lag window by window; where sound went
// missing (an underrun: the server played silence instead), the lag grows
// by the length of what was lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int32_t kSyncRate = 48000;
inline constexpr int32_t kSyncSamplesPerMs = kSyncRate / 1000;

// One window of recorded sound and where it matched in the song.
struct TLagWindow {
  int64_t Start = 0;   // first recorded sample of the window
  int64_t Lag = 0;     // recorded sample n plays song sample n - Lag
  double Match = 0.0;  // normalised correlation, 1 for the same sound
  bool Used = false;   // a clear match that agrees with its neighbours
};

// Interleaved stereo to mono (the mean of the two channels).
std::vector<float> MonoOf(const std::vector<int16_t>& Stereo);

// The lag of the whole recording against the whole song, to the sample
// (found on every fourth sample, so to four samples at worst).
int64_t WholeLag(const std::vector<float>& Recorded, const std::vector<float>& Song);

// The lag window by window: windows of a quarter second every eighth of a
// second, each searched near the lag of the last clear match (and, failing
// that, within three seconds of it). Quiet windows are left out.
std::vector<TLagWindow> AlignSound(const std::vector<float>& Recorded, const std::vector<float>& Song);

inline constexpr int64_t kAlignWindow = kSyncRate / 4;

// The recording's time line of the song, from the matched windows.
class TSongClock {
public:
  // Recorded sample 0 is at time Start (seconds, the recorder's clock).
  TSongClock(std::vector<TLagWindow> Windows, double Start);

  bool Valid() const { return !Used.empty(); }
  int64_t LagAt(double Sample) const;
  // False where the lag changes between two matching windows: somewhere in
  // there sound went missing, and the song time is not known to the ms.
  bool Sure(double Sample) const;
  bool SureAtTime(double T) const { return Sure((T - StartTime) * kSyncRate); }
  // The song time (ms) heard at recording time T (seconds).
  double SongMsAt(double T) const;
  // The recording time (seconds) at which song time Ms is heard.
  double TimeOfSongMs(double Ms) const;

  int64_t FirstLag() const { return Used.front().Lag; }
  int64_t LastLag() const { return Used.back().Lag; }
  int64_t LastMatchedSample() const { return Used.back().Start + kAlignWindow; }
  const std::vector<TLagWindow>& Matched() const { return Used; }

private:
  size_t IndexAt(double Sample) const;
  std::vector<TLagWindow> Used;
  double StartTime;
};

// Where the recorder's audio stamps put recorded sample 0: each packet's
// stamp minus its own offset, the median over the packets after the first
// SkipSeconds (the recorder's time filter settles in its first second).
double SoundStartTime(const std::vector<double>& PacketStamps, const std::vector<int64_t>& PacketFirstSample,
                      double SkipSeconds);

// A stretch of digital silence in the recording where the song was not
// silent: sound the server never got in time.
struct TDropOut {
  int64_t Start = 0;  // recorded samples
  int64_t Length = 0;
};

// Runs of digital silence longer than MinLength samples inside the song's
// span of the recording, except where the song itself is silent.
std::vector<TDropOut> FindDropOuts(const std::vector<int16_t>& Recorded, const std::vector<int16_t>& Song,
                                   const TSongClock& Clock, int64_t MinLength);

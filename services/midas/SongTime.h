// Song times as libopenmpt reports them, in seconds, made into whole
// milliseconds. A module can make libopenmpt report a time that is not a
// number or infinite (pattern loops that never end); such a time, or one
// below zero, is 0 and a huge one is held at kMaxSongMs, so the result is
// always defined and never negative.
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr int64_t kMaxSongMs = int64_t{1000} * 60 * 60 * 24 * 365 * 100;  // a hundred years

inline int64_t SongMsFromSeconds(double seconds) {
  if (!(seconds > 0.0)) return 0;  // also NaN
  const double ms = seconds * 1000.0;
  if (!(ms < static_cast<double>(kMaxSongMs))) return kMaxSongMs;  // also infinity
  return std::llrint(ms);
}

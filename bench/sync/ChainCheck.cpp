/*
 * Pairs each logged flash with its burst in a recorded stereo track and its first white grabbed
 * frame, and gives the error of the measured picture-to-sound offset in milliseconds.
 * ParseStimulusLog fills the TStimulusLog that ChainErrors reads. BurstOnsets supplies sample
 * indices and WhiteRises supplies grab indices, which ChainErrors matches by time. GrabTimes must
 * be indexed like the brightness passed to WhiteRises.
 */
#include "bench/sync/ChainCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "bench/sync/SoundAlignment.h"

// Appends to Log without clearing it. Blank lines are skipped; any other line must read "latency
// Written Base" or "flash Sample Sent", else Error names the 1-based line and records already read
// stay in Log.
bool ParseStimulusLog(const std::string& Text, TStimulusLog& Log, std::string& Error) {
  std::istringstream in(Text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    bool ok = false;
    if (kind == "latency") {
      TStimulusLog::TReading r;
      ok = static_cast<bool>(fields >> r.Written >> r.Base);
      if (ok) Log.Readings.push_back(r);
    } else if (kind == "flash") {
      TStimulusLog::TFlash f;
      ok = static_cast<bool>(fields >> f.Sample >> f.Sent);
      if (ok) Log.Flashes.push_back(f);
    }
    if (!ok) {
      Error = "line " + std::to_string(lineNumber) + " of the stimulus log is not understood: " + line;
      return false;
    }
  }
  return true;
}

std::vector<int64_t> BurstOnsets(const std::vector<int16_t>& Stereo) {
  std::vector<int64_t> onsets;
  const size_t frames = Stereo.size() / 2;
  if (frames == 0) return onsets;
  std::vector<int32_t> level(frames);
  // Only the left channel, the even samples, is measured.
  for (size_t i = 0; i < frames; ++i) level[i] = std::abs(static_cast<int32_t>(Stereo[2 * i]));
  // The loudest, less a few stray samples: the 99.9th percentile.
  std::vector<int32_t> sorted = level;
  // For 10000 frames, at = floor(0.999 * 9999) = 9989.
  const size_t at = static_cast<size_t>(0.999 * static_cast<double>(frames - 1));
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
  const double threshold = 0.25 * sorted[at];
  // A silent track has a zero threshold and yields no onsets.
  if (threshold <= 0) return onsets;
  constexpr int64_t kQuiet = kSyncRate * 15 / 100;
  // An onset is a loud sample after more than kQuiet samples (0.15 s) with none; this start lets
  // sample 0 qualify.
  int64_t lastLoud = -kQuiet - 1;
  for (size_t i = 0; i < frames; ++i) {
    if (level[i] <= threshold) continue;
    const int64_t n = static_cast<int64_t>(i);
    if (n - lastLoud > kQuiet) onsets.push_back(n);
    lastLoud = n;
  }
  return onsets;
}

std::vector<size_t> WhiteRises(const std::vector<double>& Brightness) {
  std::vector<size_t> rises;
  for (size_t i = 1; i < Brightness.size(); ++i)
    if (Brightness[i] > 128 && !(Brightness[i - 1] > 128)) rises.push_back(i);
  return rises;
}

std::vector<double> ChainErrors(const TStimulusLog& Log, const std::vector<int64_t>& Onsets, double SoundStart,
                                const std::vector<double>& GrabTimes, const std::vector<size_t>& Rises) {
  constexpr double kSettled = 1.5;  // the recorder's sound stamps settle first
  std::vector<double> errors;
  for (const TStimulusLog::TFlash& f : Log.Flashes) {
    // The server's word on when the burst is heard, from its readings while
    // the next 20 ms after the burst's first sample were written.
    std::vector<double> bases;
    for (const TStimulusLog::TReading& r : Log.Readings)
      if (r.Written >= f.Sample && r.Written <= f.Sample + kSyncRate / 50) bases.push_back(r.Base);
    if (bases.empty()) continue;
    std::sort(bases.begin(), bases.end());
    const size_t m = bases.size() / 2;
    // The median of the readings, averaging the middle two when their count is even.
    const double base = bases.size() % 2 ? bases[m] : (bases[m - 1] + bases[m]) / 2;
    const double heard = base + static_cast<double>(f.Sample) / kSyncRate;
    // The recorded onset nearest to it.
    double onset = 0, nearest = 1e9;
    int64_t onsetSample = 0;
    for (int64_t n : Onsets) {
      const double t = SoundStart + static_cast<double>(n) / kSyncRate;
      if (std::abs(t - heard) < nearest) {
        nearest = std::abs(t - heard);
        onset = t;
        onsetSample = n;
      }
    }
    // Skips a flash whose nearest onset is over 0.2 s off, or lies within the first 1.5 s of the
    // recording.
    if (nearest > 0.2 || static_cast<double>(onsetSample) / kSyncRate < kSettled) continue;
    // The first white grab after the flash was sent.
    size_t rise = 0;
    for (size_t i : Rises)
      if (GrabTimes[i] > f.Sent - 0.05 && GrabTimes[i] < f.Sent + 0.2) {
        rise = i;
        break;
      }
    if (rise == 0) continue;
    // The midpoint of the last dark grab and the first white one is taken as the moment white
    // appeared.
    const double measured = (GrabTimes[rise - 1] + GrabTimes[rise]) / 2 - onset;
    const double truth = f.Sent - heard;
    errors.push_back((measured - truth) * 1000);
  }
  return errors;
}

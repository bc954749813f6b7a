#include "bench/sync/SoundAlignment.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace {

using TComplex = std::complex<double>;

// Clear matches correlate at least this well; a window of the song's own
// sound in the recording correlates at 1.
constexpr double kClearMatch = 0.8;
// Windows quieter than this (RMS, in sample units) are not matched.
constexpr double kQuietWindow = 30.0;

size_t PowerOfTwoAtLeast(size_t N) {
  size_t p = 1;
  while (p < N) p <<= 1;
  return p;
}

// In-place radix-2 transform; Inverse leaves the 1/N to the caller.
void Transform(std::vector<TComplex>& A, bool Inverse) {
  const size_t n = A.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(A[i], A[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2 * std::numbers::pi / static_cast<double>(len) * (Inverse ? 1 : -1);
    const TComplex step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      TComplex w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        const TComplex u = A[i + k];
        const TComplex v = A[i + k + len / 2] * w;
        A[i + k] = u + v;
        A[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// C[k] = sum over i of A[i] * B[i - k], for every k modulo the transform's
// length (which is at least A.size() + B.size(), so nothing wraps over).
std::vector<double> CrossCorrelate(const float* A, size_t NA, const float* B, size_t NB) {
  const size_t n = PowerOfTwoAtLeast(NA + NB);
  std::vector<TComplex> fa(n), fb(n);
  for (size_t i = 0; i < NA; ++i) fa[i] = A[i];
  for (size_t i = 0; i < NB; ++i) fb[i] = B[i];
  Transform(fa, false);
  Transform(fb, false);
  for (size_t i = 0; i < n; ++i) fa[i] *= std::conj(fb[i]);
  Transform(fa, true);
  std::vector<double> c(n);
  for (size_t i = 0; i < n; ++i) c[i] = fa[i].real() / static_cast<double>(n);
  return c;
}

double Energy(const float* X, size_t N) {
  double e = 0;
  for (size_t i = 0; i < N; ++i) e += static_cast<double>(X[i]) * X[i];
  return e;
}

// Matches the recorded window at Start against the song near lag Centre,
// within Reach samples either way. False when the window cannot be placed.
bool MatchWindow(const std::vector<float>& Recorded, const std::vector<float>& Song, int64_t Start, int64_t Centre,
                 int64_t Reach, TLagWindow& Out) {
  const int64_t first = Start - Centre - Reach;
  const int64_t last = Start - Centre + kAlignWindow + Reach;
  const int64_t songSize = static_cast<int64_t>(Song.size());
  const int64_t from = std::max<int64_t>(first, 0);
  const int64_t to = std::min(last, songSize);
  if (to - from < kAlignWindow) return false;
  const float* window = Recorded.data() + Start;
  // c[k] correlates the window with the song from sample from + k on.
  const std::vector<double> c = CrossCorrelate(Song.data() + from, static_cast<size_t>(to - from), window,
                                               static_cast<size_t>(kAlignWindow));
  int64_t best = 0;
  for (int64_t k = 1; k <= to - from - kAlignWindow; ++k)
    if (c[static_cast<size_t>(k)] > c[static_cast<size_t>(best)]) best = k;
  const double norm = std::sqrt(Energy(window, kAlignWindow) * Energy(Song.data() + from + best, kAlignWindow));
  Out.Start = Start;
  Out.Lag = Start - (from + best);
  Out.Match = norm > 0 ? c[static_cast<size_t>(best)] / norm : 0.0;
  return true;
}

}  // namespace

std::vector<float> MonoOf(const std::vector<int16_t>& Stereo) {
  std::vector<float> mono(Stereo.size() / 2);
  for (size_t i = 0; i < mono.size(); ++i)
    mono[i] = (static_cast<float>(Stereo[2 * i]) + static_cast<float>(Stereo[2 * i + 1])) * 0.5f;
  return mono;
}

int64_t WholeLag(const std::vector<float>& Recorded, const std::vector<float>& Song) {
  constexpr size_t kStep = 4;
  std::vector<float> rec, song;
  for (size_t i = 0; i < Recorded.size(); i += kStep) rec.push_back(Recorded[i]);
  for (size_t i = 0; i < Song.size(); i += kStep) song.push_back(Song[i]);
  if (rec.empty() || song.empty()) return 0;
  const std::vector<double> c = CrossCorrelate(rec.data(), rec.size(), song.data(), song.size());
  // Index k is lag k, or lag k - n for the song starting after the recording.
  const int64_t n = static_cast<int64_t>(c.size());
  int64_t best = 0;
  for (int64_t k = 1; k < n; ++k)
    if (c[static_cast<size_t>(k)] > c[static_cast<size_t>(best)]) best = k;
  const int64_t lag = best < static_cast<int64_t>(rec.size()) ? best : best - n;
  return lag * static_cast<int64_t>(kStep);
}

std::vector<TLagWindow> AlignSound(const std::vector<float>& Recorded, const std::vector<float>& Song) {
  constexpr int64_t kStep = kAlignWindow / 2;
  constexpr int64_t kNear = 150 * kSyncSamplesPerMs;
  constexpr int64_t kFar = 3000 * kSyncSamplesPerMs;
  std::vector<TLagWindow> windows;
  int64_t lastLag = WholeLag(Recorded, Song);
  const int64_t size = static_cast<int64_t>(Recorded.size());
  for (int64_t start = 0; start + kAlignWindow <= size; start += kStep) {
    if (Energy(Recorded.data() + start, kAlignWindow) < kQuietWindow * kQuietWindow * kAlignWindow) continue;
    TLagWindow w;
    if (!MatchWindow(Recorded, Song, start, lastLag, kNear, w)) continue;
    if (w.Match <= kClearMatch) {
      TLagWindow far;
      if (MatchWindow(Recorded, Song, start, lastLag, kFar, far) && far.Match > w.Match) w = far;
    }
    w.Used = w.Match > kClearMatch;
    if (w.Used) lastLag = w.Lag;
    windows.push_back(w);
  }
  // A clear match whose lag is not the median of its five neighbours is a
  // false one (the same bars played elsewhere in the song).
  std::vector<size_t> clear;
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i].Used) clear.push_back(i);
  std::vector<bool> keep(clear.size(), true);
  for (size_t j = 0; j < clear.size(); ++j) {
    std::vector<int64_t> around;
    for (size_t q = j >= 2 ? j - 2 : 0; q < std::min(clear.size(), j + 3); ++q) around.push_back(windows[clear[q]].Lag);
    std::sort(around.begin(), around.end());
    // An even count (at the ends) takes the mean of the middle two, as a median does.
    const size_t m = around.size() / 2;
    const double median = around.size() % 2 ? static_cast<double>(around[m])
                                            : (static_cast<double>(around[m - 1]) + static_cast<double>(around[m])) / 2;
    keep[j] = static_cast<double>(windows[clear[j]].Lag) == median;
  }
  for (size_t j = 0; j < clear.size(); ++j) windows[clear[j]].Used = keep[j];
  return windows;
}

TSongClock::TSongClock(std::vector<TLagWindow> Windows, double Start) : StartTime(Start) {
  for (const TLagWindow& w : Windows)
    if (w.Used) Used.push_back(w);
}

size_t TSongClock::IndexAt(double Sample) const {
  // The last matching window that starts at or before Sample (the first one
  // before them all).
  auto it = std::upper_bound(Used.begin(), Used.end(), Sample,
                             [](double S, const TLagWindow& W) { return S < static_cast<double>(W.Start); });
  return it == Used.begin() ? 0 : static_cast<size_t>(it - Used.begin()) - 1;
}

int64_t TSongClock::LagAt(double Sample) const { return Used[IndexAt(Sample)].Lag; }

bool TSongClock::Sure(double Sample) const {
  if (Used.empty() || Sample < static_cast<double>(Used.front().Start)) return false;
  const size_t i = IndexAt(Sample);
  if (i + 1 >= Used.size()) return false;
  const bool inside = Sample < static_cast<double>(Used[i].Start + kAlignWindow);
  return inside || Used[i].Lag == Used[i + 1].Lag;
}

double TSongClock::SongMsAt(double T) const {
  const double n = (T - StartTime) * kSyncRate;
  return (n - static_cast<double>(LagAt(n))) / kSyncSamplesPerMs;
}

double TSongClock::TimeOfSongMs(double Ms) const {
  const double songSample = Ms * kSyncSamplesPerMs;
  const double n = songSample + static_cast<double>(LagAt(songSample + static_cast<double>(FirstLag())));
  return StartTime + n / kSyncRate;
}

double SoundStartTime(const std::vector<double>& PacketStamps, const std::vector<int64_t>& PacketFirstSample,
                      double SkipSeconds) {
  std::vector<double> all, settled;
  for (size_t i = 0; i < PacketStamps.size() && i < PacketFirstSample.size(); ++i) {
    const double offset = static_cast<double>(PacketFirstSample[i]) / kSyncRate;
    all.push_back(PacketStamps[i] - offset);
    if (offset >= SkipSeconds) settled.push_back(all.back());
  }
  std::vector<double>& use = settled.empty() ? all : settled;
  if (use.empty()) return 0.0;
  std::sort(use.begin(), use.end());
  const size_t m = use.size() / 2;
  return use.size() % 2 ? use[m] : (use[m - 1] + use[m]) / 2;
}

std::vector<TDropOut> FindDropOuts(const std::vector<int16_t>& Recorded, const std::vector<int16_t>& Song,
                                   const TSongClock& Clock, int64_t MinLength) {
  std::vector<TDropOut> found;
  if (!Clock.Valid()) return found;
  const int64_t frames = static_cast<int64_t>(Recorded.size() / 2);
  const int64_t songFrames = static_cast<int64_t>(Song.size() / 2);
  const int64_t from = std::max<int64_t>(Clock.FirstLag(), 0);
  const int64_t to = std::min(Clock.LastMatchedSample(), frames);
  auto silent = [](const std::vector<int16_t>& S, int64_t I) { return S[2 * I] == 0 && S[2 * I + 1] == 0; };
  int64_t i = from;
  while (i < to) {
    if (!silent(Recorded, i)) {
      ++i;
      continue;
    }
    int64_t end = i;
    while (end < to && silent(Recorded, end)) ++end;
    if (end - i > MinLength) {
      // The song's own rests are no drop-out: where the song before the gap
      // was going on, it has sound.
      const int64_t songAt = i - Clock.LagAt(static_cast<double>(i) - 1);
      bool songSilent = true;
      for (int64_t k = songAt; k < songAt + (end - i) && songSilent; ++k)
        if (k >= 0 && k < songFrames && !silent(Song, k)) songSilent = false;
      if (!songSilent) found.push_back({i, end - i});
    }
    i = end;
  }
  return found;
}

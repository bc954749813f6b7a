/*
 * Places recorded pictures in the show's time against a reference capture, and times row changes
 * as the recording shows them. Pictures are shrunk to 4x4 block sums and compared by
 * PictureDifference. MatchPicture searches the reference pictures near the song time heard for the
 * least difference, then takes the middle of a flat run or refines the V between samples. It
 * judges a match unambiguous partly from StillReference, which must be built from the same
 * reference so that its gap indexes line up. SpotEvents and SharpEvents turn TGrab spot counts and
 * brightness into row events, using TSongClock to know when each row is heard.
 */
#include "bench/sync/PictureMatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Side of a block; a block's sum is at most 16 * 255 = 4080, so it fits in uint16_t.
constexpr int32_t kBlock = 4;
// Reference pictures within this many ms of the sound heard are candidates.
constexpr double kSearchMs = 600;
// Reference pictures this close (gray levels per pixel) to the best match
// count as the same picture.
constexpr double kSamePicture = 0.02;
// Two reference pictures this close are the show standing still.
constexpr double kStill = 0.05;
// An unambiguous match: the neighbours differ by this much or more ...
constexpr double kClearSlope = 0.3;
// ... and the best match is this close.
constexpr double kCloseMatch = 4.0;

// Takes V by value so sorting leaves the caller's order alone; an even count gives the mean of the
// middle two, e.g. {1,3,4,9} gives 3.5.
double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t m = V.size() / 2;
  return V.size() % 2 ? V[m] : (V[m - 1] + V[m]) / 2;
}

double Mean(const std::vector<double>& V) {
  double s = 0;
  for (double x : V) s += x;
  return s / static_cast<double>(V.size());
}

// Where the minimum of a V-shaped curve lies between its samples, in steps
// (-0.5..0.5) from J, and how steep the V is.
void RefineV(const std::vector<double>& S, size_t J, double& Offset, double& Slope) {
  Offset = 0;
  Slope = 0;
  // Without a neighbour on both sides, Offset and Slope stay 0, which MatchPicture then reads as
  // no clear slope.
  if (J == 0 || J + 1 >= S.size()) return;
  // k is the rise on the steeper side. For S = 3, 1, 2 around J, k = 2 and Offset = (3 - 2) / 4 =
  // 0.25, a quarter step towards the lower neighbour J + 1.
  const double k = std::max(S[J - 1], S[J + 1]) - S[J];
  if (k <= 0) return;
  Offset = std::clamp((S[J - 1] - S[J + 1]) / (2 * k), -0.5, 0.5);
  Slope = k;
}

}  // namespace

TSmallPicture ShrinkPicture(const uint8_t* Gray, int32_t Width, int32_t Height) {
  TSmallPicture p;
  // Lines and columns past a whole block are dropped: a width of 641 gives 160 blocks and ignores
  // the last column.
  p.Width = Width / kBlock;
  p.Height = Height / kBlock;
  p.Sums.assign(static_cast<size_t>(p.Width) * static_cast<size_t>(p.Height), 0);
  for (int32_t y = 0; y < p.Height * kBlock; ++y) {
    const uint8_t* line = Gray + static_cast<size_t>(y) * static_cast<size_t>(Width);
    uint16_t* out = p.Sums.data() + static_cast<size_t>(y / kBlock) * static_cast<size_t>(p.Width);
    for (int32_t x = 0; x < p.Width * kBlock; ++x) out[x / kBlock] = static_cast<uint16_t>(out[x / kBlock] + line[x]);
  }
  return p;
}

double PictureDifference(const TSmallPicture& A, const TSmallPicture& B) {
  const size_t n = std::min(A.Sums.size(), B.Sums.size());
  if (n == 0) return 0;
  int64_t total = 0;
  for (size_t i = 0; i < n; ++i) total += std::abs(static_cast<int32_t>(A.Sums[i]) - static_cast<int32_t>(B.Sums[i]));
  // Dividing by 16 turns differences of block sums into gray levels per pixel. Sizes that differ
  // compare only the first n blocks, and an empty picture counts as identical (0).
  return static_cast<double>(total) / (kBlock * kBlock) / static_cast<double>(n);
}

double Brightness(const uint8_t* Gray, int32_t Width, int32_t Height, int32_t Step) {
  int64_t total = 0, count = 0;
  for (int32_t y = 0; y < Height; y += Step)
    for (int32_t x = 0; x < Width; x += Step, ++count) total += Gray[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  return count ? static_cast<double>(total) / static_cast<double>(count) : 0.0;
}

int32_t CountSpots(const uint8_t* Gray, int32_t Width, int32_t Height, uint8_t Level) {
  const size_t n = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  // Pixels are marked seen when pushed, so each is pushed at most once; the 3x3 loop joins
  // diagonal neighbours into one spot.
  std::vector<uint8_t> seen(n, 0);
  std::vector<size_t> stack;
  int32_t spots = 0;
  for (size_t start = 0; start < n; ++start) {
    if (seen[start] || Gray[start] < Level) continue;
    ++spots;
    seen[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const size_t at = stack.back();
      stack.pop_back();
      const int32_t x = static_cast<int32_t>(at % static_cast<size_t>(Width));
      const int32_t y = static_cast<int32_t>(at / static_cast<size_t>(Width));
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= Width || ny >= Height) continue;
          const size_t next = static_cast<size_t>(ny) * static_cast<size_t>(Width) + static_cast<size_t>(nx);
          if (seen[next] || Gray[next] < Level) continue;
          seen[next] = 1;
          stack.push_back(next);
        }
    }
  }
  return spots;
}

int64_t TReference::Step() const {
  if (Ms.size() < 2) return 1;
  std::vector<double> steps;
  for (size_t i = 1; i < Ms.size(); ++i) steps.push_back(static_cast<double>(Ms[i] - Ms[i - 1]));
  // The median of the gaps is used so that an odd long or short gap leaves it unchanged; the cast
  // truncates, so a median of 2.5 ms gives 2.
  return static_cast<int64_t>(Median(steps));
}

int64_t TReference::MsOfRow(int32_t Position, int32_t Row) const {
  // Scanning up from ms 0 makes the first match the earliest time the row is reached.
  for (size_t ms = 0; ms < PositionAtMs.size(); ++ms)
    if (PositionAtMs[ms] == Position && RowAtMs[ms] == Row) return static_cast<int64_t>(ms);
  return -1;
}

int32_t TReference::PositionAt(double AtMs) const {
  // The negated test also rejects NaN. Times past the end clamp to the last ms, e.g. 1e9 gives the
  // final position.
  if (!(AtMs >= 0) || PositionAtMs.empty()) return -1;
  const size_t ms = std::min(static_cast<size_t>(std::nearbyint(AtMs)), PositionAtMs.size() - 1);
  return PositionAtMs[ms];
}

std::vector<bool> StillReference(const TReference& Reference) {
  std::vector<bool> still;
  for (size_t j = 1; j < Reference.Pictures.size(); ++j)
    still.push_back(PictureDifference(Reference.Pictures[j - 1], Reference.Pictures[j]) < kStill);
  return still;
}

TPictureMatch MatchPicture(const TSmallPicture& Picture, double HeardMs, bool Sure, const TReference& Reference,
                           const std::vector<bool>& ReferenceStill) {
  TPictureMatch m;
  m.HeardMs = HeardMs;
  m.ShownMs = std::numeric_limits<double>::quiet_NaN();
  m.Error = m.ShownMs;
  const std::vector<int64_t>& ms = Reference.Ms;
  // Outside the reference's span the result keeps NaN for ShownMs and Error, and Used stays false.
  if (ms.empty() || HeardMs < 0 || HeardMs > static_cast<double>(ms.back())) return m;
  m.Position = Reference.PositionAt(HeardMs);
  // [lo, hi) are the reference pictures within 600 ms either side of HeardMs; fewer than three
  // leaves no minimum with neighbours.
  const size_t lo = static_cast<size_t>(
      std::lower_bound(ms.begin(), ms.end(), HeardMs - kSearchMs, [](int64_t A, double B) { return static_cast<double>(A) < B; }) -
      ms.begin());
  const size_t hi = static_cast<size_t>(
      std::upper_bound(ms.begin(), ms.end(), HeardMs + kSearchMs, [](double A, int64_t B) { return A < static_cast<double>(B); }) -
      ms.begin());
  if (hi - lo < 3) return m;
  std::vector<double> s(hi - lo);
  for (size_t j = 0; j < s.size(); ++j) s[j] = PictureDifference(Reference.Pictures[lo + j], Picture);
  const size_t j = static_cast<size_t>(std::min_element(s.begin(), s.end()) - s.begin());
  // A picture that stays the same over several reference pictures (slow
  // motion in whole units, a held frame) matches them all: take the middle.
  size_t j0 = j, j1 = j;
  while (j0 > 0 && s[j0 - 1] <= s[j] + kSamePicture) --j0;
  while (j1 + 1 < s.size() && s[j1 + 1] <= s[j] + kSamePicture) ++j1;
  const double step = static_cast<double>(Reference.Step());
  // On a plateau the time is the midpoint of its two ends. The slope is the lower of the values
  // just outside it, minus the best; a side that reaches the search's edge counts as 0.
  if (j1 > j0) {
    m.ShownMs = static_cast<double>(ms[lo + j0] + ms[lo + j1]) / 2;
    m.Slope = std::min(j0 > 0 ? s[j0 - 1] : 0.0, j1 + 1 < s.size() ? s[j1 + 1] : 0.0) - s[j];
  } else {
    double offset = 0;
    RefineV(s, j, offset, m.Slope);
    m.ShownMs = static_cast<double>(ms[lo + j]) + offset * step;
  }
  m.Error = m.ShownMs - HeardMs;
  m.Difference = s[j];
  m.PlateauMs = static_cast<double>(j1 - j0) * step;
  // Near a stretch where the reference stands still for three pictures or
  // more, a match cannot be placed in time.
  bool nearStill = false;
  // The still check covers from six pictures before the plateau to four after it. q1 stays at most
  // size - 2 so that ReferenceStill[q + 2] exists.
  const size_t q0 = lo + j0 >= 6 ? lo + j0 - 6 : 0;
  const size_t q1 = std::min(ReferenceStill.size() >= 2 ? ReferenceStill.size() - 2 : 0, lo + j1 + 4);
  for (size_t q = q0; q < q1 && !nearStill; ++q)
    nearStill = ReferenceStill[q] && ReferenceStill[q + 1] && ReferenceStill[q + 2];
  const bool edge = j0 == 0 || j1 + 1 == s.size();
  // Every test must pass: interior minimum, a clear slope, a close match, a plateau of at most two
  // steps, a sure song time and no still stretch nearby.
  m.Used = !edge && m.Slope >= kClearSlope && m.Difference <= kCloseMatch && m.PlateauMs <= 2 * step && Sure && !nearStill;
  return m;
}

std::vector<TRowEvent> SpotEvents(const std::vector<TGrab>& Grabs, const TReference& Reference, const TSongClock& Clock,
                                  int32_t Position, int32_t FirstRow, int32_t LastRow) {
  std::vector<TRowEvent> events;
  const double start = static_cast<double>(Reference.MsOfRow(Position, 0));
  // next is -1 when Position + 1 is never reached, and the test below then skips the Position + 1
  // grabs.
  const double next = static_cast<double>(Reference.MsOfRow(Position + 1, 0));
  if (start < 0 || !Clock.Valid()) return events;
  // The position itself and half a second either side.
  std::vector<size_t> near;
  for (size_t i = 0; i < Grabs.size(); ++i) {
    const TGrab& g = Grabs[i];
    if (g.Position == Position || (g.Position == Position - 1 && g.HeardMs > start - 500) ||
        (next >= 0 && g.Position == Position + 1 && g.HeardMs < next + 500))
      near.push_back(i);
  }
  for (int32_t row = FirstRow; row <= LastRow; ++row) {
    const double songMs = static_cast<double>(Reference.MsOfRow(Position, row));
    if (songMs < 0) continue;
    const double heard = Clock.TimeOfSongMs(songMs);
    // The first grab with that many spots, which the next two keep.
    size_t found = 0, count = 0;
    // j starts at 1 so the grab before exists. A candidate is the first grab with Row spots or
    // more after one with fewer, with the next two keeping them, within 0.3 s of the heard time.
    for (size_t j = 1; j + 3 < near.size(); ++j) {
      const TGrab& g = Grabs[near[j]];
      if (g.Spots < row || Grabs[near[j - 1]].Spots >= row) continue;
      if (Grabs[near[j + 1]].Spots < row || Grabs[near[j + 2]].Spots < row) continue;
      if (std::abs(g.Time - heard) >= 0.3) continue;
      found = j;
      ++count;
    }
    // Two or more candidates make the event ambiguous, and it is dropped, as it is when the song
    // time there is unsure.
    if (count != 1 || !Clock.SureAtTime(heard)) continue;
    // The change is placed midway between the last grab without the new spot and the first with
    // it.
    const double seen = (Grabs[near[found - 1]].Time + Grabs[near[found]].Time) / 2;
    events.push_back({"spot", row, songMs, -(seen - heard) * 1000});
  }
  return events;
}

std::vector<TRowEvent> SharpEvents(const std::vector<TGrab>& Grabs, const TReference& Reference, const TSongClock& Clock,
                                   const std::vector<TSharpRow>& Rows) {
  std::vector<TRowEvent> events;
  if (Grabs.size() < 2 || !Clock.Valid()) return events;
  for (const TSharpRow& r : Rows) {
    const int64_t songMs = Reference.MsOfRow(r.Position, r.Row);
    if (songMs < 0) continue;
    const double heard = Clock.TimeOfSongMs(static_cast<double>(songMs));
    // The heard time must lie half a second inside the recording so the 0.3 s and 0.35 s windows
    // have grabs on both sides.
    if (!(Grabs.front().Time + 0.5 < heard && heard < Grabs.back().Time - 0.5) || !Clock.SureAtTime(heard)) continue;
    // The level before, from the recording itself; the level after, from
    // the reference (the new picture's first moments).
    std::vector<double> before, refBefore, refAfter;
    for (const TGrab& g : Grabs)
      if (g.Time > heard - 0.3 && g.Time < heard - 0.1) before.push_back(g.Brightness);
    for (size_t j = 0; j < Reference.Ms.size(); ++j) {
      const int64_t at = Reference.Ms[j];
      if (at >= songMs - 100 && at < songMs - 20) refBefore.push_back(Reference.PictureBrightness[j]);
      if (at >= songMs && at < songMs + 30) refAfter.push_back(Reference.PictureBrightness[j]);
    }
    if (before.empty() || refBefore.empty() || refAfter.empty()) continue;
    const bool up = Mean(refAfter) > Mean(refBefore);
    // The threshold is halfway between the recorded level before and the reference's first picture
    // after, e.g. 20 and 200 give 110.
    const double mid = (Median(before) + refAfter.front()) / 2;
    size_t first = 0, nearCount = 0;
    for (size_t k = 0; k < Grabs.size(); ++k) {
      if (std::abs(Grabs[k].Time - heard) >= 0.35) continue;
      ++nearCount;
      // A crossing is a grab on the new side of mid whose predecessor is on the old side.
      // nearCount > 1 ensures k >= 1, so first == 0 can stand for none found.
      if (first == 0 && nearCount > 1 && (Grabs[k].Brightness > mid) == up && (Grabs[k - 1].Brightness > mid) != up)
        first = k;
    }
    // Fewer than five grabs within 0.35 s are too few to time the change.
    if (nearCount < 5 || first == 0) continue;
    const double seen = (Grabs[first - 1].Time + Grabs[first].Time) / 2;
    // Multiplying by 1000 gives ms, and the sign makes a change seen after it is heard negative.
    events.push_back({r.Name, r.Row, static_cast<double>(songMs), -(seen - heard) * 1000});
  }
  return events;
}

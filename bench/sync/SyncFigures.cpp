/*
 * Summarises a set of measured values: FiguresOf sorts its own copy, then takes the mean, the
 * population deviation, the extremes and interpolated percentiles, plus the 95th percentile of the
 * absolute values as a symmetric bound.
 */
#include "bench/sync/SyncFigures.h"

#include <algorithm>
#include <cmath>

double Percentile(const std::vector<double>& Sorted, double Percent) {
  if (Sorted.empty()) return 0;
  // Fractional rank into the sorted values: with 5 values and Percent 50, at is 4 × 0.5 = 2.0, so
  // the middle value comes back unchanged.
  const double at = Percent / 100 * static_cast<double>(Sorted.size() - 1);
  const size_t below = static_cast<size_t>(std::floor(at));
  const size_t above = std::min(below + 1, Sorted.size() - 1);
  return Sorted[below] + (Sorted[above] - Sorted[below]) * (at - static_cast<double>(below));
}

TFigures FiguresOf(std::vector<double> Values) {
  TFigures f;
  f.Count = Values.size();
  if (Values.empty()) return f;
  std::sort(Values.begin(), Values.end());
  double sum = 0;
  for (double v : Values) sum += v;
  f.Mean = sum / static_cast<double>(f.Count);
  double squares = 0;
  for (double v : Values) squares += (v - f.Mean) * (v - f.Mean);
  f.Deviation = std::sqrt(squares / static_cast<double>(f.Count));
  f.Median = Percentile(Values, 50);
  f.Low5 = Percentile(Values, 5);
  f.High95 = Percentile(Values, 95);
  f.Min = Values.front();
  f.Max = Values.back();
  std::vector<double> sizes;
  for (double v : Values) sizes.push_back(std::abs(v));
  std::sort(sizes.begin(), sizes.end());
  f.Within95 = Percentile(sizes, 95);
  return f;
}

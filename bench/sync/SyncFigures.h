// Summary figures of a set of measured offsets (ms).
#pragma once

#include <cstddef>
#include <vector>

struct TFigures {
  size_t Count = 0;
  double Mean = 0;
  double Median = 0;
  double Deviation = 0;  // standard deviation
  double Low5 = 0;       // 5th percentile
  double High95 = 0;     // 95th percentile
  double Within95 = 0;   // 95 % of the values lie within +-this
  double Min = 0;
  double Max = 0;
};

// Percentiles interpolate linearly between the two nearest values.
TFigures FiguresOf(std::vector<double> Values);
double Percentile(const std::vector<double>& Sorted, double Percent);

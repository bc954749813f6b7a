// Deterministic randomness for the pictures: a seeded generator of our own and
// tileable gradient noise, so textures wrap around without seams.
#pragma once

#include <array>
#include <cstdint>

class TRandom {
 public:
  explicit TRandom(uint64_t Seed) : State_(Seed) {}
  uint64_t Next();
  double Uniform();                       // 0 <= u < 1
  double Range(double Low, double High);  // Low <= v < High

 private:
  uint64_t State_;
};

class TNoise {
 public:
  explicit TNoise(uint64_t Seed);
  // Gradient noise at lattice coordinates (X, Y), repeating every PeriodX and
  // PeriodY cells (each 1..256). Roughly -1..1.
  double At(double X, double Y, int PeriodX, int PeriodY) const;
  // Fractal sum over a Size x Size picture that tiles: the first octave has
  // Cells x Cells lattice cells, each further one twice as many with Gain
  // times the weight. Normalised to roughly -1..1.
  double Fractal(double X, double Y, double Size, int Cells, int Octaves, double Gain = 0.5) const;

 private:
  std::array<uint8_t, 256> Hash_;
  std::array<std::array<double, 2>, 256> Gradients_;
};

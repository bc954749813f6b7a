/*
 * TRandom advances a 64-bit state through a fixed mixer, so a seed always gives the same stream.
 * TNoise draws on one such stream only in its constructor, to shuffle a permutation and place
 * gradients; At and Fractal only read those tables afterwards.
 */
#include "tools/artwork/Noise.h"

#include <cmath>
#include <numbers>

uint64_t TRandom::Next() {
  // splitmix64
  uint64_t Z = (State_ += 0x9E3779B97F4A7C15ull);
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
  return Z ^ (Z >> 31);
}

// The top 53 bits are scaled by 2^-53, giving evenly spaced values from 0 up to, but never
// reaching, 1.
double TRandom::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

double TRandom::Range(double Low, double High) { return Low + (High - Low) * Uniform(); }

TNoise::TNoise(uint64_t Seed) {
  TRandom Random(Seed);
  for (int I = 0; I < 256; ++I) Hash_[I] = static_cast<uint8_t>(I);
  // A Fisher-Yates shuffle of 0..255 driven by the seeded generator.
  for (int I = 255; I > 0; --I) {
    const int J = static_cast<int>(Random.Next() % static_cast<uint64_t>(I + 1));
    std::swap(Hash_[I], Hash_[J]);
  }
  for (int I = 0; I < 256; ++I) {
    // The gradients are 256 unit vectors at evenly spaced angles, offset by half a step, and the
    // permutation scatters them over the slots.
    const double A = 2 * std::numbers::pi * (I + 0.5) / 256.0;
    Gradients_[Hash_[(I * 7) & 255]] = {std::cos(A), std::sin(A)};
  }
}

double TNoise::At(double X, double Y, int PeriodX, int PeriodY) const {
  const double Fx = std::floor(X), Fy = std::floor(Y);
  const double Tx = X - Fx, Ty = Y - Fy;
  auto Wrap = [](double V, int P) {
    const long I = static_cast<long>(V) % P;
    return static_cast<int>(I < 0 ? I + P : I);
  };
  // Corner indices wrap modulo the period, including for negative coordinates, so the noise
  // repeats every PeriodX and PeriodY cells.
  const int X0 = Wrap(Fx, PeriodX), Y0 = Wrap(Fy, PeriodY);
  const int X1 = (X0 + 1) % PeriodX, Y1 = (Y0 + 1) % PeriodY;
  auto Corner = [&](int Ix, int Iy, double Dx, double Dy) {
    const auto& G = Gradients_[Hash_[(Hash_[Ix & 255] + Iy) & 255]];
    return G[0] * Dx + G[1] * Dy;
  };
  auto Fade = [](double T) { return T * T * T * (T * (T * 6 - 15) + 10); };
  const double U = Fade(Tx), V = Fade(Ty);
  const double A = Corner(X0, Y0, Tx, Ty) + (Corner(X1, Y0, Tx - 1, Ty) - Corner(X0, Y0, Tx, Ty)) * U;
  const double B = Corner(X0, Y1, Tx, Ty - 1) +
                   (Corner(X1, Y1, Tx - 1, Ty - 1) - Corner(X0, Y1, Tx, Ty - 1)) * U;
  return (A + (B - A) * V) * 1.41;
}

// K makes each octave span a whole number of periods across Size, so every octave tiles. Cells
// stop doubling at 256, the limit of At's period. For Size 256, Cells 2 and 3 octaves, K is 2/256,
// 4/256 and 8/256, and the weights 1, 0.5 and 0.25 sum to 1.75.
double TNoise::Fractal(double X, double Y, double Size, int Cells, int Octaves, double Gain) const {
  double Sum = 0, Weight = 1, Total = 0;
  for (int O = 0; O < Octaves; ++O) {
    const double K = Cells / Size;
    Sum += Weight * At(X * K + O * 17.0, Y * K + O * 31.0, Cells, Cells);
    Total += Weight;
    Weight *= Gain;
    Cells = Cells * 2 > 256 ? 256 : Cells * 2;
  }
  return Sum / Total;
}

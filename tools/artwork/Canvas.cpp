/*
 * Holds each pixel as real-number RGB, and every painter ends in Blend. Fill samples a
 * signed-distance function at each pixel centre inside a padded box and turns the distance into
 * coverage. Draw takes coverage from a mask, and Each lets a caller overwrite every pixel
 * directly. Grow and Blur build new, larger masks with margins so the spread ink is not cut off.
 * ToPicture clamps and rounds each channel to a byte only at the end, so colours in between may
 * leave 0..255.
 */
#include "tools/artwork/Canvas.h"

#include <algorithm>
#include <cmath>

// Straight linear interpolation with T left unclamped: T 0 gives A and T 1 gives B. For example,
// black to white at T 0.25 gives 63.75 in each channel.
TRgb Mix(TRgb A, TRgb B, double T) {
  return {A.R + (B.R - A.R) * T, A.G + (B.G - A.G) * T, A.B + (B.B - A.B) * T};
}

TRgb Scale(TRgb C, double Factor) { return {C.R * Factor, C.G * Factor, C.B * Factor}; }

double Clamp01(double V) { return V < 0 ? 0 : (V > 1 ? 1 : V); }

double SmoothStep(double Edge0, double Edge1, double V) {
  const double T = Clamp01((V - Edge0) / (Edge1 - Edge0));
  return T * T * (3 - 2 * T);
}

// Reads outside the mask return 0, so Grow, Blur and the crop in TextMask can look past the edges
// without checks.
double TMask::At(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= Width || Y >= Height) return 0;
  return Cover[static_cast<size_t>(Y) * Width + X];
}

// R is ceil(Radius) + 1, and the output gains R pixels of margin on every side; output (X, Y)
// reads input (X - R, Y - R). Each output pixel keeps the largest neighbour coverage weighted by
// Reach. Reach is 1 up to Radius - 0.5 away and falls linearly to 0 at Radius + 0.5. For Radius
// 1.5: R is 3, a neighbour 1 away counts fully, a diagonal one (1.41 away) counts 0.59, and one 2
// away counts nothing.
TMask Grow(const TMask& Mask, double Radius) {
  const int R = static_cast<int>(std::ceil(Radius)) + 1;
  TMask Out{Mask.Width + 2 * R, Mask.Height + 2 * R, {}};
  Out.Cover.assign(static_cast<size_t>(Out.Width) * Out.Height, 0.0);
  for (int Y = 0; Y < Out.Height; ++Y) {
    for (int X = 0; X < Out.Width; ++X) {
      double Best = 0;
      for (int Dy = -R; Dy <= R; ++Dy) {
        for (int Dx = -R; Dx <= R; ++Dx) {
          const double Reach = Clamp01(Radius + 0.5 - std::sqrt(double(Dx * Dx + Dy * Dy)));
          if (Reach <= 0) continue;
          Best = std::max(Best, Reach * Mask.At(X - R + Dx, Y - R + Dy));
        }
      }
      Out.Cover[static_cast<size_t>(Y) * Out.Width + X] = Best;
    }
  }
  return Out;
}

// Pad is three times Radius because each of the three passes spreads ink by up to Radius. Both
// directions divide by the full window 2 * Radius + 1 and treat outside pixels as 0. For Radius 4,
// the mask grows by 12 on each side and each pass divides by 9. Radius 0 copies the mask into the
// same size unchanged.
TMask Blur(const TMask& Mask, int Radius) {
  const int Pad = 3 * Radius;
  TMask Out{Mask.Width + 2 * Pad, Mask.Height + 2 * Pad, {}};
  Out.Cover.assign(static_cast<size_t>(Out.Width) * Out.Height, 0.0);
  for (int Y = 0; Y < Mask.Height; ++Y) {
    for (int X = 0; X < Mask.Width; ++X) {
      Out.Cover[static_cast<size_t>(Y + Pad) * Out.Width + X + Pad] = Mask.At(X, Y);
    }
  }
  // The horizontal result goes to Tmp so the vertical pass reads unchanged values and not ones it
  // has already written.
  std::vector<double> Tmp(Out.Cover.size());
  const double Norm = 1.0 / (2 * Radius + 1);
  for (int Pass = 0; Pass < 3; ++Pass) {
    for (int Y = 0; Y < Out.Height; ++Y) {
      for (int X = 0; X < Out.Width; ++X) {
        double Sum = 0;
        for (int D = -Radius; D <= Radius; ++D) Sum += Out.At(X + D, Y);
        Tmp[static_cast<size_t>(Y) * Out.Width + X] = Sum * Norm;
      }
    }
    for (int Y = 0; Y < Out.Height; ++Y) {
      for (int X = 0; X < Out.Width; ++X) {
        double Sum = 0;
        for (int D = -Radius; D <= Radius; ++D) {
          const int Yy = Y + D;
          if (Yy >= 0 && Yy < Out.Height) Sum += Tmp[static_cast<size_t>(Yy) * Out.Width + X];
        }
        Out.Cover[static_cast<size_t>(Y) * Out.Width + X] = Sum * Norm;
      }
    }
  }
  return Out;
}

TCanvas::TCanvas(int Width, int Height, TRgb Fill)
    : Width_(Width), Height_(Height), Pixels_(static_cast<size_t>(Width) * Height, Fill) {}

// The new value is P + (C - P) * A with A capped at 1. Opacity 0 or below, or a point off the
// canvas, leaves the pixel untouched.
void TCanvas::Blend(int X, int Y, TRgb C, double A) {
  if (X < 0 || Y < 0 || X >= Width_ || Y >= Height_ || A <= 0) return;
  TRgb& P = At(X, Y);
  P = Mix(P, C, std::min(A, 1.0));
}

void TCanvas::Each(const std::function<void(double X, double Y, TRgb& C)>& Shade) {
  for (int Y = 0; Y < Height_; ++Y) {
    for (int X = 0; X < Width_; ++X) Shade(X + 0.5, Y + 0.5, At(X, Y));
  }
}

// The box is widened by one pixel and clipped to the canvas, because coverage reaches half a pixel
// past the shape. Coverage is 0.5 - distance clamped to 0..1. A centre 0.5 or more inside counts
// fully, one on the edge counts 0.5, and one 0.2 outside counts 0.3.
void TCanvas::Fill(double X0, double Y0, double X1, double Y1, const TDistance& Distance,
                   const TPaint& Paint, double Opacity) {
  const int Xa = std::max(0, static_cast<int>(std::floor(X0)) - 1);
  const int Ya = std::max(0, static_cast<int>(std::floor(Y0)) - 1);
  const int Xb = std::min(Width_ - 1, static_cast<int>(std::ceil(X1)) + 1);
  const int Yb = std::min(Height_ - 1, static_cast<int>(std::ceil(Y1)) + 1);
  for (int Y = Ya; Y <= Yb; ++Y) {
    for (int X = Xa; X <= Xb; ++X) {
      const double Cx = X + 0.5;
      const double Cy = Y + 0.5;
      const double Cover = Clamp01(0.5 - Distance(Cx, Cy));
      if (Cover > 0) Blend(X, Y, Paint(Cx, Cy), Cover * Opacity);
    }
  }
}

void TCanvas::Fill(double X0, double Y0, double X1, double Y1, const TDistance& Distance,
                   TRgb Colour, double Opacity) {
  Fill(X0, Y0, X1, Y1, Distance, [Colour](double, double) { return Colour; }, Opacity);
}

// Mask pixel (X, Y) lands on canvas (Left + X, Top + Y), and Paint is sampled at that canvas
// pixel's centre, so gradients follow canvas coordinates.
void TCanvas::Draw(const TMask& Mask, int Left, int Top, const TPaint& Paint, double Opacity) {
  for (int Y = 0; Y < Mask.Height; ++Y) {
    for (int X = 0; X < Mask.Width; ++X) {
      const double Cover = Mask.At(X, Y);
      if (Cover > 0) Blend(Left + X, Top + Y, Paint(Left + X + 0.5, Top + Y + 0.5), Cover * Opacity);
    }
  }
}

void TCanvas::Draw(const TMask& Mask, int Left, int Top, TRgb Colour, double Opacity) {
  Draw(Mask, Left, Top, [Colour](double, double) { return Colour; }, Opacity);
}

// Each channel is clamped to 0..255 and rounded, so 300 becomes 255 and -4 becomes 0.
TPicture TCanvas::ToPicture() const {
  TPicture Out{Width_, Height_, std::vector<uint32_t>(Pixels_.size())};
  auto Byte = [](double V) {
    return static_cast<uint32_t>(std::lrint(std::clamp(V, 0.0, 255.0)));
  };
  for (size_t I = 0; I < Pixels_.size(); ++I) {
    const TRgb& P = Pixels_[I];
    Out.Pixels[I] = (Byte(P.R) << 16) | (Byte(P.G) << 8) | Byte(P.B);
  }
  return Out;
}

double SdCircle(double X, double Y, double Cx, double Cy, double R) {
  return std::hypot(X - Cx, Y - Cy) - R;
}

// The half sizes shrink by Round, and Round is subtracted again at the end, which rounds the
// corners. Outside the box the distance is Euclidean to the shrunken box. Inside it is the larger
// of Qx and Qy. Example: a box at the origin with half sizes 10 and 5, point (12, 0): Qx is 2, Qy
// is -5, and the result is 2.
double SdBox(double X, double Y, double Cx, double Cy, double Hw, double Hh, double Round) {
  const double Qx = std::abs(X - Cx) - Hw + Round;
  const double Qy = std::abs(Y - Cy) - Hh + Round;
  return std::hypot(std::max(Qx, 0.0), std::max(Qy, 0.0)) + std::min(std::max(Qx, Qy), 0.0) - Round;
}

// H is the projection of the point onto AB, clamped to 0..1, so it picks the nearest point of the
// segment. A zero-length segment counts as the point A. Subtracting Hw gives the round ends.
double SdSegment(double X, double Y, double Ax, double Ay, double Bx, double By, double Hw) {
  const double Px = X - Ax, Py = Y - Ay, Dx = Bx - Ax, Dy = By - Ay;
  const double Len2 = Dx * Dx + Dy * Dy;
  const double H = Len2 > 0 ? Clamp01((Px * Dx + Py * Dy) / Len2) : 0.0;
  return std::hypot(Px - Dx * H, Py - Dy * H) - Hw;
}

// K0 is 1 on the ellipse, and K0 * (K0 - 1) / K1 estimates the distance from it. At the exact
// centre K1 is 0, and the result is minus the smaller radius. For a circle of radius 10 and a
// point 15 away: K0 is 1.5, K1 is 0.15, and the result is 5.
double SdEllipse(double X, double Y, double Cx, double Cy, double Rx, double Ry) {
  const double Nx = (X - Cx) / Rx, Ny = (Y - Cy) / Ry;
  const double K0 = std::hypot(Nx, Ny);
  const double K1 = std::hypot(Nx / Rx, Ny / Ry);
  if (K1 <= 0) return -std::min(Rx, Ry);
  return K0 * (K0 - 1.0) / K1;
}

// The magnitude is the distance to the nearest edge, and the sign comes from an even-odd crossing
// count. That is why the winding does not matter. J trails I, so the closing edge from the last
// point to the first is included.
double SdPolygon(double X, double Y, std::span<const std::pair<double, double>> Points) {
  double Best = 1e300;
  bool Inside = false;
  const size_t N = Points.size();
  for (size_t I = 0, J = N - 1; I < N; J = I++) {
    const auto [Xi, Yi] = Points[I];
    const auto [Xj, Yj] = Points[J];
    Best = std::min(Best, SdSegment(X, Y, Xj, Yj, Xi, Yi, 0));
    // The test counts edges that straddle the point's height and cross a horizontal ray running to
    // the right of it.
    if ((Yi > Y) != (Yj > Y) && X < (Xj - Xi) * (Y - Yi) / (Yj - Yi) + Xi) Inside = !Inside;
  }
  return Inside ? -Best : Best;
}

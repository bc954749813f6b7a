/*
 * Draws shared pieces onto a TCanvas: a lettered toy block, a shaded ball, a five-pointed star and
 * a radial glow. The block, ball and star pass shape functions to TCanvas::Fill and paint shadows
 * and back layers first, so the order of fills within each function sets what covers what. The
 * glow blends pixel by pixel through Canvas.Blend.
 */
#include "tools/artwork/Toys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "tools/artwork/Text.h"

void DrawBlock(TCanvas& Canvas, double X, double Y, double Size, TRgb Colour,
               std::string_view Letter, TRgb LetterColour) {
  // With Size = 100, D = 32: the top and side reach 32 pixels right and 25.6 (0.8 * D) up from the
  // front square.
  const double D = Size * 0.32;  // depth of the top and the side
  // Soft shadow on the ground.
  Canvas.Fill(X - 4, Y + Size - 8, X + Size + D + 10, Y + Size + 12,
              [&](double Px, double Py) {
                return SdEllipse(Px, Py, X + Size * 0.5 + D * 0.5, Y + Size + 1, Size * 0.62 + D * 0.5,
                                 Size * 0.08) / 3.0;
              },
              Hex(0x000000), 0.25);
  const std::array<std::pair<double, double>, 4> Top{
      {{X, Y}, {X + D, Y - D * 0.8}, {X + Size + D, Y - D * 0.8}, {X + Size, Y}}};
  const std::array<std::pair<double, double>, 4> Side{
      {{X + Size, Y}, {X + Size + D, Y - D * 0.8}, {X + Size + D, Y + Size - D * 0.8}, {X + Size, Y + Size}}};
  Canvas.Fill(X, Y - D, X + Size + D, Y, [&](double Px, double Py) { return SdPolygon(Px, Py, Top); },
              Mix(Colour, Hex(0xFFFFFF), 0.35));
  Canvas.Fill(X + Size, Y - D, X + Size + D, Y + Size,
              [&](double Px, double Py) { return SdPolygon(Px, Py, Side); }, Scale(Colour, 0.62));
  Canvas.Fill(X, Y, X + Size, Y + Size,
              [&](double Px, double Py) { return SdBox(Px, Py, X + Size / 2, Y + Size / 2, Size / 2, Size / 2); },
              [&](double Px, double Py) {
                const double T = Clamp01((Py - Y) / Size);
                return Scale(Colour, 1.08 - 0.18 * T + 0.04 * std::sin(Px * 0.3));
              });
  // Inner panel edge, as on a real block.
  const double Inset = Size * 0.1;
  Canvas.Fill(X, Y, X + Size, Y + Size,
              [&](double Px, double Py) {
                return std::abs(SdBox(Px, Py, X + Size / 2, Y + Size / 2, Size / 2 - Inset,
                                      Size / 2 - Inset, Size * 0.08)) - Size * 0.015;
              },
              Scale(Colour, 0.75), 0.8);
  if (!Letter.empty()) {
    const TMask Mask = TextMask(Letter, TFont::SansBold, Size * 0.62);
    // The letter is drawn twice: a darker copy offset by 3 percent of Size (3 pixels at Size 100)
    // at 0.7 opacity, then the letter itself on top.
    DrawCentred(Canvas, Mask, X + Size / 2 + Size * 0.03, Y + Size / 2 + Size * 0.03, Scale(Colour, 0.45), 0.7);
    DrawCentred(Canvas, Mask, X + Size / 2, Y + Size / 2, LetterColour);
  }
}

void DrawBall(TCanvas& Canvas, double Cx, double Cy, double R, TRgb Colour) {
  Canvas.Fill(Cx - R * 1.3, Cy + R * 0.7, Cx + R * 1.3, Cy + R * 1.3,
              [&](double Px, double Py) { return SdEllipse(Px, Py, Cx + R * 0.2, Cy + R * 0.98, R * 0.95, R * 0.16) / 3.0; },
              Hex(0x000000), 0.25);
  Canvas.Fill(Cx - R, Cy - R, Cx + R, Cy + R,
              [&](double Px, double Py) { return SdCircle(Px, Py, Cx, Cy, R); },
              [&](double Px, double Py) {
                const double Nx = (Px - Cx) / R, Ny = (Py - Cy) / R;
                // Nx, Ny and Nz form the unit sphere normal; the max with 0 keeps sqrt real for
                // edge pixels just outside the disc. The light vector (-0.5, -0.55, 0.67) has
                // length about 1.
                const double Nz = std::sqrt(std::max(0.0, 1 - Nx * Nx - Ny * Ny));
                const double Light = std::max(0.0, -0.5 * Nx - 0.55 * Ny + 0.67 * Nz);
                const double Highlight = std::pow(Light, 40);
                return Mix(Scale(Colour, 0.35 + 0.8 * Light), Hex(0xFFFFFF), Highlight);
              });
}

void DrawStar(TCanvas& Canvas, double Cx, double Cy, double R, TRgb Colour, double Opacity) {
  std::array<std::pair<double, double>, 10> Points;
  for (int I = 0; I < 10; ++I) {
    // Points alternate between the outer radius R and 0.42 R, 36 degrees apart, starting straight
    // up at -π/2 with y pointing down.
    const double A = -std::numbers::pi / 2 + I * std::numbers::pi / 5;
    const double Rr = I % 2 == 0 ? R : R * 0.42;
    Points[static_cast<size_t>(I)] = {Cx + Rr * std::cos(A), Cy + Rr * std::sin(A)};
  }
  Canvas.Fill(Cx - R, Cy - R, Cx + R, Cy + R,
              [&](double Px, double Py) { return SdPolygon(Px, Py, Points); }, Colour, Opacity);
}

void DrawGlow(TCanvas& Canvas, double Cx, double Cy, double Radius, TRgb Colour, double Strength) {
  for (int Y = static_cast<int>(Cy - Radius); Y <= static_cast<int>(Cy + Radius); ++Y) {
    for (int X = static_cast<int>(Cx - Radius); X <= static_cast<int>(Cx + Radius); ++X) {
      // Pixels are measured from their centres (+0.5), and the strength falls as (1 - D)²: halfway
      // out, D = 0.5 gives a quarter of Strength.
      const double D = std::hypot(X + 0.5 - Cx, Y + 0.5 - Cy) / Radius;
      if (D < 1) Canvas.Blend(X, Y, Colour, Strength * (1 - D) * (1 - D));
    }
  }
}

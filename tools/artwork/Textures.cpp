// The named 256 x 256 textures. Textures are addressed with wrap-around, so
// the procedural ones tile without seams.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/artwork/Noise.h"
#include "tools/artwork/ShowArtwork.h"
#include "tools/artwork/Text.h"
#include "tools/artwork/Toys.h"

namespace {

// Rings counts twelve rings from top to bottom, bent by the warp W and by one full sine wave
// across x that returns to its starting value at the right edge.
constexpr double kPi = std::numbers::pi;
constexpr double S = kTextureSize;

// Painted toy-block wood: the grain shows through the paint. The floor repeats
// it many times, so nothing marks the texture's edges.
TPicture Wood(TRgb Paint, uint64_t Seed) {
  const TNoise Warp(Seed), Fibre(Seed + 1), Blotch(Seed + 2);
  TCanvas Canvas(kTextureSize, kTextureSize);
  Canvas.Each([&](double X, double Y, TRgb& C) {
    // Growth rings cut lengthwise: long gently wavy lines along x.
    const double W = Warp.At(X / S * 2, Y / S * 3, 2, 3) + 0.35 * Warp.At(X / S * 4 + 9, Y / S * 6, 4, 6);
    const double Rings = Y / S * 12 + W * 0.9 + 0.3 * std::sin(2 * kPi * X / S);
    // Ring is the fractional part of Rings, the position within the current ring: Rings = 5.8
    // gives Ring = 0.8, inside the 0.7 to 0.9 rise of the late-wood band and below its 0.92 fall.
    const double Ring = Rings - std::floor(Rings);
    // Late wood: a narrow dark band at the end of every ring.
    const double Late = SmoothStep(0.7, 0.9, Ring) * (1 - SmoothStep(0.92, 1.0, Ring));
    // Fibres run along the grain: long in x, short in y.
    const double F = Fibre.At(X / S * 4, Y / S * 128, 4, 128);
    // The last two arguments repeat the multipliers of X / S and Y / S, as in the other At calls
    // on X / S and Y / S: sixteen and 256 here for the fine fibres.
    const double Fine = Fibre.At(X / S * 16 + 50, Y / S * 256, 16, 256);
    const double B = Blotch.Fractal(X, Y, S, 4, 3);
    const double Light = 1.0 - 0.16 * Late + 0.07 * F + 0.04 * Fine + 0.04 * B;
    const TRgb Base = Scale(Paint, Light);
    // A hint of bare wood tone in the dark bands.
    C = Mix(Base, Hex(0x5A3A1E), 0.1 * Late);
  });
  return Canvas.ToPicture();
}

// Veined stone: a turbulent sine pattern, sharpened into thin veins.
TPicture Marble(TRgb Stone, TRgb Cloud, TRgb Vein, uint64_t Seed, int Kx, int Ky) {
  const TNoise Turb(Seed), Cloudy(Seed + 1), Fine(Seed + 2);
  TCanvas Canvas(kTextureSize, kTextureSize);
  Canvas.Each([&](double X, double Y, TRgb& C) {
    const double T = Turb.Fractal(X, Y, S, 2, 5, 0.55);
    // Kx and Ky are whole numbers, so the stripe phase grows by whole multiples of 2π across the
    // texture; 5 * T then bends the stripes by the turbulence.
    const double Phase = 2 * kPi * (Kx * X / S + Ky * Y / S) + 5.0 * T;
    // Main is near one only where the sine crosses zero: |sin| = 0.1 gives 0.9^9 ≈ 0.39, and |sin|
    // = 0.5 gives 0.5^9 ≈ 0.002, so the ninth power leaves thin veins.
    const double Main = std::pow(1 - std::abs(std::sin(Phase)), 9);
    const double T2 = Fine.Fractal(X, Y, S, 4, 4, 0.6);
    // A second, finer vein family runs along the direction (Ky, -2Kx) per texture, and the
    // fortieth power makes it narrower still than Main.
    const double Thin = std::pow(1 - std::abs(std::sin(2 * kPi * (Ky * X / S - 2 * Kx * Y / S) + 7.0 * T2)), 40);
    const double Cl = 0.5 + 0.5 * Cloudy.Fractal(X, Y, S, 3, 4, 0.5);
    TRgb Base = Mix(Stone, Cloud, SmoothStep(0.3, 0.8, Cl));
    Base = Mix(Base, Vein, 0.85 * Main);
    C = Mix(Base, Vein, 0.5 * Thin);
  });
  return Canvas.ToPicture();
}

TPicture ChildSkin() {
  const TNoise Mottle(71), Pores(72);
  TCanvas Canvas(kTextureSize, kTextureSize);
  const TRgb Skin = Hex(0xF2C29E);
  Canvas.Each([&](double X, double Y, TRgb& C) {
    const double M = Mottle.Fractal(X, Y, S, 3, 4, 0.5);
    const double P = Pores.At(X / S * 64, Y / S * 64, 64, 64);
    C = Scale(Mix(Skin, Hex(0xF0A890), 0.25 + 0.25 * M), 1.0 + 0.025 * P);
  });
  return Canvas.ToPicture();
}

// A friendly cartoon face: fringe, big eyes, rosy cheeks and a wide smile.
TPicture ChildFace() {
  const TNoise Mottle(81);
  TCanvas Canvas(kTextureSize, kTextureSize);
  Canvas.Each([&](double X, double Y, TRgb& C) {
    C = Scale(Hex(0xF2C29E), 1.0 + 0.03 * Mottle.Fractal(X, Y, S, 3, 3));
  });
  // Hair: a band across the top with a scalloped fringe.
  const TRgb Hair = Hex(0x7A4A22);
  // HairShape is the minimum of y - 46 and the distances to seven circles of radius 27 at x = 8,
  // 48, … 248, whose centres alternate between y = 46 and y = 52 to scallop the fringe.
  auto HairShape = [](double X, double Y) {
    double D = Y - 46;
    for (int I = 0; I < 7; ++I) {
      D = std::min(D, SdCircle(X, Y, 8 + I * 40.0, 46 + (I % 2) * 6, 27));
    }
    return D;
  };
  Canvas.Fill(0, 0, S, 90, HairShape, [&](double X, double Y) {
    return Scale(Hair, 0.85 + 0.2 * std::sin(X * 0.35 + Y * 0.05));
  });
  // Cheeks.
  for (double Cx : {58.0, 198.0}) {
    Canvas.Fill(Cx - 40, 140, Cx + 40, 210,
                [&](double X, double Y) { return SdCircle(X, Y, Cx, 172, 18) / 14.0; },
                Hex(0xF07A7A), 0.55);
  }
  // Eyes.
  for (double Cx : {88.0, 168.0}) {
    // Each eye is built in paint order: white, a 3-pixel ring on the same ellipse (|d| - 1.5), the
    // iris, the pupil, then a highlight; every later fill covers part of the earlier ones.
    Canvas.Fill(Cx - 30, 90, Cx + 30, 150,
                [&](double X, double Y) { return SdEllipse(X, Y, Cx, 120, 24, 28); }, Hex(0xFFFFFF));
    Canvas.Fill(Cx - 30, 90, Cx + 30, 150,
                [&](double X, double Y) { return std::abs(SdEllipse(X, Y, Cx, 120, 24, 28)) - 1.5; },
                Hex(0x5A3A2A));
    Canvas.Fill(Cx - 20, 105, Cx + 20, 145,
                [&](double X, double Y) { return SdCircle(X, Y, Cx + 2, 126, 15); },
                [&](double X, double Y) {
                  const double R = std::hypot(X - Cx - 2, Y - 126) / 15;
                  return Mix(Hex(0x3C8AD8), Hex(0x1C3F78), R);
                });
    Canvas.Fill(Cx - 12, 115, Cx + 12, 140,
                [&](double X, double Y) { return SdCircle(X, Y, Cx + 2, 126, 8); }, Hex(0x101010));
    Canvas.Fill(Cx - 8, 110, Cx + 8, 125,
                [&](double X, double Y) { return SdCircle(X, Y, Cx - 3, 119, 5); }, Hex(0xFFFFFF));
    // Eyebrow.
    Canvas.Fill(Cx - 30, 70, Cx + 30, 95,
                [&](double X, double Y) {
                  // The eyebrow is a 7-pixel ring around a circle of radius 34 centred at y = 112,
                  // whose top lies at 112 - 34 = 78; the max with Y - 84 keeps only the part with
                  // y below 84.
                  const double Arc = std::abs(SdCircle(X, Y, Cx, 112, 34)) - 3.5;
                  return std::max(Arc, Y - 84);
                },
                Hair);
  }
  // Nose.
  Canvas.Fill(110, 140, 146, 170,
              [](double X, double Y) { return SdEllipse(X, Y, 128, 156, 10, 7); }, Hex(0xE0A080));
  // Smile: a half disc with a tongue, outlined.
  auto Mouth = [](double X, double Y) {
    // The mouth is the disc of radius 44 about (128, 168) intersected with y >= 180, leaving the
    // cap from y = 180 to 212 as the half disc.
    return std::max(SdCircle(X, Y, 128, 168, 44), 180 - Y);
  };
  Canvas.Fill(80, 176, 176, 216, Mouth, Hex(0x8E2A34));
  // The tongue is a circle centred at y = 222, clipped to the mouth shrunk by 2 pixels so it stays
  // off the outline drawn last.
  Canvas.Fill(100, 190, 156, 216,
              [&](double X, double Y) { return std::max(SdCircle(X, Y, 128, 222, 20), Mouth(X, Y) + 2); },
              Hex(0xF07080));
  Canvas.Fill(84, 178, 172, 192,
              [&](double X, double Y) { return std::max(Mouth(X, Y) + 2, Y - 187); }, Hex(0xFFFFFF));
  Canvas.Fill(78, 172, 178, 216,
              [&](double X, double Y) { return std::abs(Mouth(X, Y)) - 1.5; }, Hex(0x5A2020));
  return Canvas.ToPicture();
}

// The left side of a toy car: paint, windows, a door and two wheels.
TPicture CarSide() {
  const TRgb Paint = Hex(0xD8262A);
  TCanvas Canvas(kTextureSize, kTextureSize);
  Canvas.Each([&](double X, double Y, TRgb& C) {
    const double T = Y / S;
    C = Scale(Paint, 1.15 - 0.45 * T + 0.06 * std::sin(X / S * 2 * kPi));
  });
  // Body crease catching the light.
  Canvas.Fill(0, 128, S, 140, [](double, double Y) { return std::abs(Y - 134) - 2.0; },
              Hex(0xFF8A80), 0.7);
  // Door seam, under the window frames.
  Canvas.Fill(120, 30, 236, 210,
              [](double X, double Y) { return std::abs(SdBox(X, Y, 170, 120, 44, 86, 14)) - 1.2; },
              Hex(0x5A0C10));
  // Windows: a windscreen slope at the front (right), a straight back.
  const std::array<std::pair<double, double>, 4> Rear{{{34, 40}, {118, 40}, {118, 112}, {26, 112}}};
  const std::array<std::pair<double, double>, 4> Front{{{132, 40}, {196, 40}, {232, 112}, {132, 112}}};
  // Looping over pointers lets one pair of lambdas serve both windows; the fill box 20..240 by
  // 36..116 holds both polygons with their 2-pixel frame.
  for (const auto* Window : {&Rear, &Front}) {
    Canvas.Fill(20, 36, 240, 116,
                [&](double X, double Y) { return SdPolygon(X, Y, *Window); },
                [&](double X, double Y) {
                  // Streak picks diagonal bands: where X + 0.8 * Y lies within 10 of 45 modulo 90,
                  // white is mixed in at 35 percent, one stripe every 90 units.
                  const double Streak = std::abs(std::fmod(X + Y * 0.8, 90.0) - 45) < 10 ? 0.35 : 0.0;
                  return Mix(Mix(Hex(0xB8DCF0), Hex(0x5C8CB0), (Y - 40) / 72), Hex(0xFFFFFF), Streak);
                });
    Canvas.Fill(20, 36, 240, 116,
                [&](double X, double Y) { return std::abs(SdPolygon(X, Y, *Window)) - 2.0; },
                Hex(0x202020));
  }
  Canvas.Fill(130, 140, 170, 156,
              [](double X, double Y) { return SdBox(X, Y, 150, 148, 14, 4, 4); }, Hex(0xD8D8D8));
  // Lights and bumpers.
  Canvas.Fill(236, 136, 256, 164,
              [](double X, double Y) { return SdBox(X, Y, 250, 150, 10, 10, 4); }, Hex(0xFFE070));
  Canvas.Fill(0, 136, 20, 164,
              [](double X, double Y) { return SdBox(X, Y, 6, 150, 10, 10, 4); }, Hex(0xFF4020));
  Canvas.Fill(0, 176, S, 196, [](double, double Y) { return std::abs(Y - 186) - 6.0; },
              [](double, double Y) { return Mix(Hex(0xF0F0F0), Hex(0x909090), (Y - 180) / 12); });
  // Wheels in their arches.
  for (double Cx : {62.0, 194.0}) {
    // Each wheel is painted from the outside in: the arch of radius 46, the tyre of radius 38
    // shaded by distance, the hub of radius 21, five bolts 72 degrees apart, then a cap in the
    // body paint.
    Canvas.Fill(Cx - 50, 160, Cx + 50, S, [&](double X, double Y) { return SdCircle(X, Y, Cx, 214, 46); },
                Hex(0x2A0608));
    Canvas.Fill(Cx - 42, 172, Cx + 42, S, [&](double X, double Y) { return SdCircle(X, Y, Cx, 214, 38); },
                [&](double X, double Y) {
                  const double R = std::hypot(X - Cx, Y - 214) / 38;
                  return Scale(Hex(0x303030), 0.7 + 0.4 * R);
                });
    Canvas.Fill(Cx - 24, 190, Cx + 24, 238, [&](double X, double Y) { return SdCircle(X, Y, Cx, 214, 21); },
                [&](double X, double Y) {
                  // The hub's gradient runs diagonally: its argument is 0 where (X - Cx) + (Y -
                  // 214) = -21, the upper-left rim, and 1 where the sum is 29, about the
                  // lower-right rim (21 · √2 ≈ 29.7).
                  return Mix(Hex(0xF4F4F4), Hex(0x8A8A8A), Clamp01((X - Cx + Y - 214 + 21) / 50));
                });
    for (int I = 0; I < 5; ++I) {
      const double A = I * 2 * kPi / 5;
      const double Bx = Cx + 12 * std::cos(A), By = 214 + 12 * std::sin(A);
      Canvas.Fill(Bx - 4, By - 4, Bx + 4, By + 4,
                  [&](double X, double Y) { return SdCircle(X, Y, Bx, By, 2.6); }, Hex(0x606060));
    }
    Canvas.Fill(Cx - 8, 206, Cx + 8, 222, [&](double X, double Y) { return SdCircle(X, Y, Cx, 214, 6); },
                Paint);
  }
  return Canvas.ToPicture();
}

// A chocolate bar's wrapper: bold stripes, a red band with the brand word.
TPicture ChocolateWrapper() {
  TCanvas Canvas(kTextureSize, kTextureSize);
  Canvas.Each([](double X, double Y, TRgb& C) {
    // Stripes run diagonally with period 32 along X + Y, half of each period in each colour; the
    // added 512 keeps fmod's argument non-negative for coordinate sums down to -512.
    const bool Stripe = std::fmod(X + Y + 512, 32.0) < 16;
    C = Stripe ? Hex(0x1B4FB8) : Hex(0x2C6FE0);
  });
  // The band.
  Canvas.Fill(0, 70, S, 190, [](double, double Y) { return std::abs(Y - 128) - 50.0; },
              [](double, double Y) { return Mix(Hex(0xF03A2E), Hex(0xB01818), (Y - 78) / 100); });
  // ||Y - 128| - 53| - 3 draws a 6-pixel line at each of y = 75 and y = 181, framing the band,
  // which reaches 50 pixels either side of y = 128.
  Canvas.Fill(0, 70, S, 190, [](double, double Y) { return std::abs(std::abs(Y - 128) - 53.0) - 3.0; },
              Hex(0xFFD030));
  const TMask Word = TextMaskFit("KELVRA", TFont::SansBold, 64, 224, 64);
  const TMask Outline = Grow(Word, 4);
  // The paint order is shadow, outline, then word: the blurred outline sits 4 pixels right and
  // down at half opacity, and the word's fill fades downward between y = 95 and 150.
  DrawCentred(Canvas, Blur(Outline, 2), 132, 126, Hex(0x000000), 0.5);
  DrawCentred(Canvas, Outline, 128, 122, Hex(0x5A0A0A));
  DrawCentred(Canvas, Word, 128, 122, [](double, double Y) {
    return Mix(Hex(0xFFFFFF), Hex(0xFFE6A0), Clamp01((Y - 95) / 55));
  });
  const TMask Tag = TextMaskFit("crispy milk chocolate", TFont::SansBold, 20, 210, 20);
  DrawCentred(Canvas, Tag, 128, 164, Hex(0xFFF2C0));
  // Stars above, chocolate squares below.
  DrawStar(Canvas, 40, 38, 18, Hex(0xFFD030));
  DrawStar(Canvas, 216, 36, 14, Hex(0xFFD030));
  const TMask Top = TextMaskFit("ENERGY BAR", TFont::SansBold, 22, 120, 22);
  DrawCentred(Canvas, Top, 128, 38, Hex(0xFFFFFF));
  for (int I = 0; I < 4; ++I) {
    const double Cx = 64 + I * 42;
    Canvas.Fill(Cx - 22, 200, Cx + 22, 250,
                [&](double X, double Y) { return SdBox(X, Y, Cx, 224, 18, 18, 4); },
                [&](double X, double Y) {
                  const double Bevel = Clamp01((X - Cx + Y - 224 + 18) / 52);
                  return Mix(Hex(0x8A5230), Hex(0x40200E), Bevel);
                });
  }
  return Canvas.ToPicture();
}

// A yogurt cup's foil lid: brushed metal with a sheen, crimped rim, and print.
TPicture YogurtLid() {
  const TNoise Brush(91);
  TCanvas Canvas(kTextureSize, kTextureSize);
  const double C0 = 128;
  Canvas.Each([&](double X, double Y, TRgb& C) {
    const double A = std::atan2(Y - C0, X - C0);
    const double R = std::hypot(X - C0, Y - C0);
    // cos(2A + 0.6) gives two bright lobes on opposite sides of the centre. A * 40 / kPi spans -40
    // to 40, twice the 40 passed after it, so its values on either side of atan2's jump at A = ±π
    // differ by two of those 40s.
    const double Sheen = 0.8 + 0.16 * std::cos(2 * A + 0.6) + 0.04 * Brush.At(R / 4, A * 40 / kPi, 256, 40);
    TRgb Foil = Scale(Hex(0xD8DCE4), Sheen);
    if (R > 112) Foil = Scale(Foil, 0.88 + 0.14 * std::cos(A * 72));  // the crimped rim
    C = Foil;
  });
  // Print: a pink disc with a white border holding a strawberry and the name.
  Canvas.Fill(20, 20, 236, 236, [&](double X, double Y) { return SdCircle(X, Y, C0, C0, 100); },
              Hex(0xFFFFFF));
  Canvas.Fill(20, 20, 236, 236, [&](double X, double Y) { return SdCircle(X, Y, C0, C0, 92); },
              [&](double, double Y) { return Mix(Hex(0xF7A6C4), Hex(0xE0608E), (Y - 36) / 184); });
  // Strawberry: a rounded heart shape pointing down, seeds, leaves.
  auto Berry = [](double X, double Y) {
    // Berry unites two lobes of radius 26 at x = 112 and 144 with a downward triangle whose
    // distance is lowered by 6, widening and rounding it.
    const double Lobes = std::min(SdCircle(X, Y, 112, 100, 26), SdCircle(X, Y, 144, 100, 26));
    const std::array<std::pair<double, double>, 3> Tip{{{88, 108}, {168, 108}, {128, 160}}};
    return std::min(Lobes, SdPolygon(X, Y, Tip) - 6);
  };
  Canvas.Fill(80, 70, 176, 170, Berry, [](double X, double Y) {
    // L is clamped to 1 within 14 pixels of (112, 94), in the berry's upper left, and falls to 0
    // at 84 pixels (1.2 * 70).
    const double L = Clamp01(1.2 - std::hypot(X - 112, Y - 94) / 70);
    return Mix(Hex(0xB0101C), Hex(0xFF4A4A), L);
  });
  for (int I = 0; I < 14; ++I) {
    // Seed positions are multiples of 37 and 23 taken modulo 58 and 48, a fixed scatter over
    // 100..157 by 96..143: I = 1 gives (137, 119), I = 2 gives (116, 142).
    const double Sx = 100 + (I * 37) % 58, Sy = 96 + (I * 23) % 48;
    // Only seeds whose Berry value is below -4 are drawn, keeping them off the berry's edge; the
    // others are skipped.
    if (Berry(Sx, Sy) < -4) {
      Canvas.Fill(Sx - 3, Sy - 3, Sx + 3, Sy + 3,
                  [&](double X, double Y) { return SdEllipse(X, Y, Sx, Sy, 1.6, 2.6); }, Hex(0xFFE080));
    }
  }
  for (int I = 0; I < 5; ++I) {
    // Angles run from 1.1π to 1.9π in steps of 0.2π, all with negative sine, so the five strokes
    // fan upward from (128, 80); I = 0 ends near (107, 75).
    const double A = kPi * (1.1 + 0.2 * I);
    const double Lx = 128 + 22 * std::cos(A), Ly = 78 + 10 * std::sin(A);
    Canvas.Fill(100, 56, 156, 92,
                [&](double X, double Y) { return SdSegment(X, Y, 128, 80, Lx, Ly, 5); }, Hex(0x2E9A3A));
  }
  const TMask Name = TextMaskFit("FRESKO", TFont::SansBold, 40, 150, 40);
  DrawCentred(Canvas, Grow(Name, 3), 128, 180, Hex(0xFFFFFF));
  DrawCentred(Canvas, Name, 128, 180, Hex(0xC0144A));
  const TMask Kind = TextMaskFit("strawberry yogurt", TFont::SansBold, 14, 112, 14);
  DrawCentred(Canvas, Kind, 128, 204, Hex(0xFFFFFF));
  return Canvas.ToPicture();
}

// A crimped red bottle cap with a white logo.
TPicture BottleCap() {
  TCanvas Canvas(kTextureSize, kTextureSize);
  const double C0 = 128;
  Canvas.Each([&](double X, double Y, TRgb& C) {
    const double A = std::atan2(Y - C0, X - C0);
    const double R = std::hypot(X - C0, Y - C0);
    // Light peaks at 1.05 where A = -2.4 radians, towards the upper left with y pointing down, and
    // falls to 0.55 on the opposite side.
    const double Light = 0.8 + 0.25 * std::cos(A + 2.4);
    TRgb Red = Scale(Hex(0xD41C22), Light);
    if (R > 96) {
      // 21 crimps around the skirt, each a rounded ridge.
      const double Ridge = std::cos(A * 21);
      // Crests (Ridge > 0) scale by 0.75 + 0.3 · Ridge² and troughs by 0.75 + 0.12 · Ridge²: Ridge
      // = 1 gives 1.05, Ridge = -1 gives 0.87, Ridge = 0 gives 0.75.
      Red = Scale(Red, 0.75 + 0.3 * Ridge * Ridge * (Ridge > 0 ? 1 : 0.4));
    }
    C = Red;
  });
  Canvas.Fill(0, 0, S, S, [&](double X, double Y) { return std::abs(SdCircle(X, Y, C0, C0, 92)) - 3; },
              Hex(0x8A0A10));
  Canvas.Fill(0, 0, S, S, [&](double X, double Y) { return std::abs(SdCircle(X, Y, C0, C0, 80)) - 3; },
              Hex(0xFFFFFF));
  const TMask Word = TextMaskFit("FIZZ", TFont::SerifBold, 64, 130, 60);
  DrawCentred(Canvas, Blur(Word, 2), 131, 117, Hex(0x500000), 0.6);
  DrawCentred(Canvas, Word, 128, 114, Hex(0xFFFFFF));
  // A ribbon swoosh under the word.
  Canvas.Fill(60, 140, 196, 180,
              [&](double X, double Y) {
                // Mid waves once, by up to 8 pixels, over the 136 pixels from x = 60 to 196. Half
                // grows from 2 at the ends to 7 in the middle, and the max with |X - 128| - 66
                // trims the ribbon to x = 62..194.
                const double Mid = 158 + 8 * std::sin((X - 60) / 136 * 2 * kPi);
                const double Half = 2 + 5 * std::sin((X - 60) / 136 * kPi);
                return std::max(std::abs(Y - Mid) - Half, std::abs(X - 128) - 66);
              },
              Hex(0xFFFFFF));
  return Canvas.ToPicture();
}

// The title backdrop. The backdrop mesh repeats it several times across the
// frame, so it tiles: a slow plasma of deep blues and violets with pink
// crests, crossed by a fine diamond lattice of light that shows the ripple.
TPicture TitleBackdrop() {
  const TNoise Warp(101), Grain(102);
  TCanvas Canvas(kTextureSize, kTextureSize);
  Canvas.Each([&](double X, double Y, TRgb& C) {
    const double U = X / S, V = Y / S;
    const double W = 1.6 * Warp.Fractal(X, Y, S, 2, 3, 0.5);
    // P sums three sine waves about 0.5, each bent by W; their whole-number frequencies (1, 1),
    // (2, -1) and (0, 3) fit complete waves across the texture.
    const double P = 0.5 + 0.22 * std::sin(2 * kPi * (U + V) + W) +
                     0.18 * std::sin(2 * kPi * (2 * U - V) + 1.3 * W + 1.0) +
                     0.1 * std::sin(2 * kPi * 3 * V - W);
    TRgb Col = Mix(Hex(0x0A0830), Hex(0x2A1470), SmoothStep(0.1, 0.5, P));
    Col = Mix(Col, Hex(0x7A2090), SmoothStep(0.5, 0.8, P));
    Col = Mix(Col, Hex(0xE85AA0), 0.6 * SmoothStep(0.82, 1.0, P));
    // Lattice lines along both diagonals, four per texture.
    auto Line = [](double D) {
      // F is the fractional part of D / 64, and Dist is the distance in pixels to the nearest
      // multiple of 64: D = 64.5 gives Dist = 0.5 and a weight of exp(-0.25 / 1.4) ≈ 0.84, while D
      // = 66 gives Dist = 2 and only ≈ 0.057.
      const double F = D / 64.0 - std::floor(D / 64.0);
      const double Dist = std::min(F, 1 - F) * 64.0;
      return std::exp(-Dist * Dist / 1.4);
    };
    // Adding 256 to X - Y shifts it by four periods of 64, so the lines keep their places and meet
    // themselves across the texture's edges.
    const double Lattice = std::max(Line(X + Y + 0.5), Line(X - Y + 256.5));
    Col = Mix(Col, Hex(0x8CD8FF), 0.45 * Lattice);
    C = Scale(Col, 1.0 + 0.05 * Grain.At(X / S * 128, Y / S * 128, 128, 128));
  });
  return Canvas.ToPicture();
}

// The title spot. A spot's faces take their texels from within about ten
// texels of the middle: white at the heart, gold around it; further out a warm
// glow.
TPicture TitleSpotTexture() {
  TCanvas Canvas(kTextureSize, kTextureSize);
  Canvas.Each([](double X, double Y, TRgb& C) {
    const double Dx = X - 128, Dy = Y - 128;
    const double R = std::hypot(Dx, Dy);
    const double A = std::atan2(Dy, Dx);
    // Three blends by radius, over 1..7, 8..40 and 40..180 pixels, carry the colour out from the
    // heart almost to the corners, which lie 181 pixels out.
    TRgb Colour = Mix(Hex(0xFFFFF0), Hex(0xFFD848), SmoothStep(1.0, 7.0, R));
    Colour = Mix(Colour, Hex(0xFF9020), SmoothStep(8.0, 40.0, R));
    Colour = Mix(Colour, Hex(0xC04010), SmoothStep(40.0, 180.0, R));
    // cos(2A) is ±1 along the four axis directions, so its fortieth power makes four narrow rays,
    // faded by exp(-R / 90) to about 0.37 at R = 90.
    const double Sparkle = std::pow(std::abs(std::cos(A * 2)), 40) * std::exp(-R / 90);
    C = Mix(Colour, Hex(0xFFF0C0), Clamp01(Sparkle));
  });
  return Canvas.ToPicture();
}

std::string Lower(std::string_view Text) {
  std::string Out(Text);
  // The cast to unsigned char keeps std::tolower defined for bytes above 127, which a signed char
  // would pass as negative values.
  for (char& Ch : Out) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
  return Out;
}

}  // namespace

// Labels are matched after Lower, so matching ignores case and TitleBack.jpg finds titleback.jpg;
// an unknown label throws std::invalid_argument quoting the label as given.
TPicture MakeTexture(std::string_view Label) {
  const std::string Name = Lower(Label);
  if (Name == "woodblue.jpg") return Wood(Hex(0x2F62C8), 11);
  if (Name == "woodgreen.jpg") return Wood(Hex(0x2E9E48), 12);
  if (Name == "woodred.jpg") return Wood(Hex(0xD23A2A), 13);
  if (Name == "woodyellow.jpg") return Wood(Hex(0xF4C430), 14);
  if (Name == "marble1.jpg") {
    return Marble(Hex(0xECE8E0), Hex(0xD8D8DC), Hex(0x5C6478), 21, 1, 2);
  }
  if (Name == "marble2.jpg") {
    return Marble(Hex(0x1E5E4C), Hex(0x2E7A60), Hex(0xD8F0E0), 22, 2, 1);
  }
  if (Name == "child_skin.jpg") return ChildSkin();
  if (Name == "child_face.jpg") return ChildFace();
  if (Name == "kocsi_bal.jpg") return CarSide();
  if (Name == "sportszelet.jpg") return ChocolateWrapper();
  if (Name == "joghcovr.jpg") return YogurtLid();
  if (Name == "colacap.jpg") return BottleCap();
  if (Name == "titleback.jpg") return TitleBackdrop();
  if (Name == "titlespot.jpg") return TitleSpotTexture();
  throw std::invalid_argument("no texture is made for " + std::string(Label));
}

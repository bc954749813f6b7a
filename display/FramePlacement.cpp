/*
 * Fits a frame into an output area. Whole scaling takes the largest integer multiple that fits;
 * otherwise a sharp placement fills one side of the output at the picture's shape and picks
 * nearest or linear filtering. A 320×200 or 640×400 frame shown at 4:3 gets pixels 6/5 as tall.
 * Each placement is centred, and a size below one gives an empty placement.
 */
#include "display/FramePlacement.h"

#include <algorithm>
#include <cstring>

namespace {

// Numerator / Denominator rounded to the nearest whole number, halves to
// even; both positive.
int64_t RoundedQuotient(int64_t Numerator, int64_t Denominator) {
  const int64_t q = Numerator / Denominator;
  const int64_t twice = 2 * (Numerator % Denominator);
  // Example: 7/2 gives 4 and 5/2 gives 2, as exact halves go to the even quotient.
  if (twice > Denominator || (twice == Denominator && (q & 1) != 0)) return q + 1;
  return q;
}

int64_t CeilQuotient(int64_t Numerator, int64_t Denominator) { return (Numerator + Denominator - 1) / Denominator; }

// The picture's shape as a ratio: tall pixels make the height 6/5 of the
// frame's.
void Shape(int32_t FrameWidth, int32_t FrameHeight, TAspect Aspect, int64_t& ShapeWidth, int64_t& ShapeHeight) {
  // A 320×200 frame at 4:3 gives a shape of 1600 by 1200, which is 4:3.
  const bool tall = Aspect == TAspect::FourThree && HasTallPixels(FrameWidth, FrameHeight);
  ShapeWidth = int64_t{FrameWidth} * (tall ? 5 : 1);
  ShapeHeight = int64_t{FrameHeight} * (tall ? 6 : 1);
}

void Centre(TPlacement& P, int32_t OutputWidth, int32_t OutputHeight) {
  P.X = (OutputWidth - P.Width) / 2;
  P.Y = (OutputHeight - P.Height) / 2;
}

TPlacement PlaceSharp(int32_t FrameWidth, int32_t FrameHeight, int32_t OutputWidth, int32_t OutputHeight,
                      TAspect Aspect) {
  int64_t shapeWidth = 0, shapeHeight = 0;
  Shape(FrameWidth, FrameHeight, Aspect, shapeWidth, shapeHeight);
  TPlacement p;
  // Cross-multiplied in 64 bits. A 1920×1080 output with a 1600:1200 shape fails this test, so the
  // height fills: 1080 high and round(1080×1600/1200) = 1440 wide.
  if (int64_t{OutputWidth} * shapeHeight <= int64_t{OutputHeight} * shapeWidth) {
    p.Width = OutputWidth;
    p.Height = static_cast<int32_t>(RoundedQuotient(int64_t{OutputWidth} * shapeHeight, shapeWidth));
  } else {
    p.Height = OutputHeight;
    p.Width = static_cast<int32_t>(RoundedQuotient(int64_t{OutputHeight} * shapeWidth, shapeHeight));
  }
  p.Width = std::max(p.Width, 1);
  p.Height = std::max(p.Height, 1);
  // Smallest whole multiple of the frame that covers the placed size both ways: 1440×1080 from
  // 320×200 gives max(5, 6) = 6, not an exact fit, so the filter is linear.
  const int64_t factor =
      std::max(CeilQuotient(p.Width, FrameWidth), CeilQuotient(p.Height, FrameHeight));
  p.Factor = static_cast<int32_t>(std::max<int64_t>(factor, 1));
  if (int64_t{p.Factor} * FrameWidth == p.Width && int64_t{p.Factor} * FrameHeight == p.Height) {
    // A whole multiple: nearest neighbour alone is exact.
    p.Factor = 1;
    p.Filter = TFilter::Nearest;
  } else {
    p.Filter = TFilter::Linear;
  }
  Centre(p, OutputWidth, OutputHeight);
  return p;
}

}  // namespace

bool HasTallPixels(int32_t FrameWidth, int32_t FrameHeight) {
  return (FrameWidth == 320 && FrameHeight == 200) || (FrameWidth == 640 && FrameHeight == 400);
}

void PictureSize(int32_t FrameWidth, int32_t FrameHeight, TAspect Aspect, int32_t Scale, int32_t& Width,
                 int32_t& Height) {
  int64_t shapeWidth = 0, shapeHeight = 0;
  Shape(FrameWidth, FrameHeight, Aspect, shapeWidth, shapeHeight);
  Width = static_cast<int32_t>(int64_t{FrameWidth} * Scale);
  // Height follows the shape from the scaled width: 320×200 at 4:3 with scale 3 gives 960 by
  // round(960×1200/1600) = 720.
  Height = static_cast<int32_t>(RoundedQuotient(int64_t{FrameWidth} * Scale * shapeHeight, shapeWidth));
}

TPlacement PlaceFrame(int32_t FrameWidth, int32_t FrameHeight, int32_t OutputWidth, int32_t OutputHeight,
                      TScaling Scaling, TAspect Aspect) {
  if (FrameWidth < 1 || FrameHeight < 1 || OutputWidth < 1 || OutputHeight < 1) return TPlacement{0, 0, 0, 0, 1};
  if (Scaling == TScaling::Whole) {
    const bool tall = Aspect == TAspect::FourThree && HasTallPixels(FrameWidth, FrameHeight);
    // Tries the largest vertical multiple first. For 1080 over 200 it starts at 5, where kx =
    // (25+3)/6 = 4 gives 1280×1000, centred at 320, 40. If no multiple fits, or the frame is
    // taller than the output, the sharp placement is used.
    for (int32_t ky = OutputHeight / FrameHeight; ky >= 1; --ky) {
      const int32_t kx = tall ? (5 * ky + 3) / 6 : ky;
      if (int64_t{kx} * FrameWidth > OutputWidth) continue;
      TPlacement p;
      p.Width = kx * FrameWidth;
      p.Height = ky * FrameHeight;
      Centre(p, OutputWidth, OutputHeight);
      return p;
    }
  }
  return PlaceSharp(FrameWidth, FrameHeight, OutputWidth, OutputHeight, Aspect);
}

bool ParseScaling(const char* Text, TScaling& Scaling) {
  if (std::strcmp(Text, "sharp") == 0) Scaling = TScaling::Sharp;
  else if (std::strcmp(Text, "whole") == 0) Scaling = TScaling::Whole;
  else return false;
  return true;
}

bool ParseAspect(const char* Text, TAspect& Aspect) {
  if (std::strcmp(Text, "4:3") == 0) Aspect = TAspect::FourThree;
  else if (std::strcmp(Text, "square") == 0) Aspect = TAspect::Square;
  else return false;
  return true;
}

const char* ScalingName(TScaling Scaling) { return Scaling == TScaling::Sharp ? "sharp" : "whole"; }
const char* AspectName(TAspect Aspect) { return Aspect == TAspect::FourThree ? "4:3" : "square"; }

// FramePlacement: where a frame goes when it is shown enlarged or reduced in
// an output of another size (a window, a screen, the page's canvas), and how
// it gets there. Pure arithmetic, shared by every front end; the page's
// script follows the same rules.
#pragma once

#include <cstdint>

// How a frame is enlarged.
enum class TScaling : uint8_t {
  // Fills the output as far as the picture's shape allows: a whole-factor
  // enlargement with nearest neighbour (the intermediate), then linear
  // filtering to the exact size. Pixels stay crisp without uneven widths.
  Sharp,
  // Whole factors only, with black bands: every frame pixel the same whole
  // number of output pixels wide and high.
  Whole,
};

// The shape of a frame's pixels.
enum class TAspect : uint8_t {
  // The 200- and 400-line frames (320x200, 640x400) filled a 4:3 monitor:
  // their pixels are 1.2 times taller than wide. Every other size is square.
  FourThree,
  Square,
};

// The last step's filter.
enum class TFilter : uint8_t { Nearest, Linear };

struct TPlacement {
  // The picture's rectangle in the output; the rest of the output is black.
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  // The whole factor of the nearest-neighbour intermediate; 1: none (the
  // frame goes straight to the rectangle).
  int32_t Factor = 1;
  // Filter from the intermediate (or the frame) to the rectangle: Nearest
  // when the rectangle is a whole multiple of it, else Linear.
  TFilter Filter = TFilter::Nearest;
};

// Frames whose pixels are 1.2 times taller at TAspect::FourThree.
bool HasTallPixels(int32_t FrameWidth, int32_t FrameHeight);

// The picture's size before it meets an output: the frame's, with the
// height corrected for tall pixels, rounded to the nearest whole pixel
// (halves to even), each enlarged Scale times. A window opened at --scale
// N takes this size.
void PictureSize(int32_t FrameWidth, int32_t FrameHeight, TAspect Aspect, int32_t Scale, int32_t& Width,
                 int32_t& Height);

// Where a FrameWidth x FrameHeight frame goes in an OutputWidth x
// OutputHeight output. Sizes below 1 give an empty rectangle.
//  - Sharp: the largest rectangle of the picture's shape that fits, centred;
//    Factor is the smallest whole factor whose enlargement reaches or passes
//    the rectangle in both directions. An output smaller than the frame is
//    reached by linear filtering from the frame itself (Factor 1).
//  - Whole: each frame pixel is kx x ky output pixels, as large as fits;
//    square pixels take kx = ky, tall ones ky the larger, kx = ky x 5/6
//    rounded (halves up), which is as near 1.2 as whole numbers come. An
//    output too small for even one whole step is filled as Sharp does.
TPlacement PlaceFrame(int32_t FrameWidth, int32_t FrameHeight, int32_t OutputWidth, int32_t OutputHeight,
                      TScaling Scaling, TAspect Aspect);

// The options' spellings: "sharp", "whole", "4:3", "square". False when
// Text names none.
bool ParseScaling(const char* Text, TScaling& Scaling);
bool ParseAspect(const char* Text, TAspect& Aspect);
const char* ScalingName(TScaling Scaling);
const char* AspectName(TAspect Aspect);

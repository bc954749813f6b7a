// Text for the pictures, rasterised with FreeType from the DejaVu fonts of the
// system's font package.
#pragma once

#include <string_view>

#include "tools/artwork/Canvas.h"

enum class TFont { Sans, SansBold, SerifBold, MonoBold };

// The font file's path; the fonts come from Debian's fonts-dejavu-core.
const char* FontFile(TFont Font);

// The coverage mask of Text set in Font at PixelSize (the em size in pixels),
// cropped to the ink. Throws std::runtime_error when the font cannot be read.
TMask TextMask(std::string_view Text, TFont Font, double PixelSize);

// The largest size (at most MaxPixelSize) whose ink fits in Width x Height.
TMask TextMaskFit(std::string_view Text, TFont Font, double MaxPixelSize, int Width, int Height);

// Draws Mask centred on (Cx, Cy) with the given paint.
void DrawCentred(TCanvas& Canvas, const TMask& Mask, double Cx, double Cy, const TPaint& Paint,
                 double Opacity = 1.0);
void DrawCentred(TCanvas& Canvas, const TMask& Mask, double Cx, double Cy, TRgb Colour,
                 double Opacity = 1.0);

// Small drawings shared by the pictures: toy blocks and balls.
#pragma once

#include <string_view>

#include "tools/artwork/Canvas.h"

// A toy block seen slightly from above and the right: a front square of side
// Size with its top-left corner at (X, Y), a lighter top and a darker side.
// Letter, when not empty, is printed on the front.
void DrawBlock(TCanvas& Canvas, double X, double Y, double Size, TRgb Colour,
               std::string_view Letter = {}, TRgb LetterColour = Hex(0xFFFFFF));

// A shiny ball lit from the upper left.
void DrawBall(TCanvas& Canvas, double Cx, double Cy, double R, TRgb Colour);

// A five-pointed star.
void DrawStar(TCanvas& Canvas, double Cx, double Cy, double R, TRgb Colour, double Opacity = 1.0);

// A soft round glow that fades out over Radius.
void DrawGlow(TCanvas& Canvas, double Cx, double Cy, double Radius, TRgb Colour, double Strength);

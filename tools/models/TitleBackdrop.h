// The title backdrop: a flat mesh of 67 vertices in the x/y plane that fills
// the frame as the title engine sees it. Its fixed vertices ring the border;
// the others carry the 44 title spots, laid out so that the spots, revealed in
// order, trace a spiral out of the middle of the frame.
#pragma once

#include <array>

#include "tools/writers/V3DWriter.h"

constexpr int kTitleBackVertices = 67;
constexpr int kTitleSpotCount = 44;

// Vertex numbers (counted from 1) that the title's ripple never moves.
inline constexpr std::array<int, 23> kTitleFixedVertices = {
    2, 3, 5, 6, 10, 11, 12, 13, 17, 28, 29, 37, 39, 46, 51, 53, 54, 55, 57, 59, 61, 66, 67};

// The vertex number each spot sits on, spot 1 first.
inline constexpr std::array<int, kTitleSpotCount> kTitleSpotVertices = {
    1,  4,  7,  8,  9,  15, 16, 27, 26, 25, 24, 23, 21, 14, 19, 20, 22, 18, 45, 44, 43, 40,
    33, 32, 30, 42, 41, 38, 36, 31, 35, 34, 58, 60, 65, 64, 63, 56, 52, 50, 47, 48, 49, 62};

// The backdrop, loaded with MapMode 2 (texels from x and y), so it stores no
// texel coordinates. Every face shows its front to a viewer on the -z side.
TV3DMesh MakeTitleBackdrop();

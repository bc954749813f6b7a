// The show's pictures, made in code: the named 256 x 256 textures, the end
// picture, the logo, the three corner pictures, the start menu's title picture
// and the title's marker sprite.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/artwork/Canvas.h"

constexpr int kTextureSize = 256;
constexpr int kTitlePictureWidth = 313;
constexpr int kTitlePictureHeight = 200;

// The texture for a named picture label of the archive table ("WoodBlue.jpg",
// "child_face.jpg", ...), compared without regard to case. Always 256 x 256.
// Throws std::invalid_argument for any other label.
TPicture MakeTexture(std::string_view Label);

TPicture MakeEndPicture();                // 320 x 200, shown centred on white
TPicture MakeLogo();                      // 220 x 60, "Kelvra" on black
TPicture MakeCornerPicture(int Index);    // 100 x 50; Index 0..2 for entries 18..20
TPicture MakeTitlePicture();              // 313 x 200, start menu and loading window

// The marker drawn on every visible title spot: 9 x 9, its centre at (4, 4),
// pixels of value 0 transparent.
TPicture MakeSpritePicture();
// The sprite's archive bytes: width and height as little-endian 16-bit values,
// then the pixels as little-endian 32-bit values, row by row.
std::vector<uint8_t> MakeSprite();

// The picture of a JPEG entry of the archive (1-based entry number: 1..15 and
// 17..20). Throws std::invalid_argument for any other entry.
TPicture MakeEntryPicture(int Entry);

// The program's icon, drawn with the show's own toys: a red letter block with
// a blue ball before it, on a transparent ground.
#pragma once

#include <cstdint>
#include <vector>

// Size x Size pixels 0xAARRGGBB, top row first, colours not premultiplied.
struct TIconPicture {
  int Size = 0;
  std::vector<uint32_t> Pixels;
};

// Throws std::invalid_argument for a size outside 8..1024.
TIconPicture MakeIcon(int Size);

// The icon's name in the desktop's icon theme: the desktop entry's and the
// AppStream component's id.
inline constexpr const char* kIconName = "org.kelvra.Kelvra";
// The sizes the desktop's icon theme looks for.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

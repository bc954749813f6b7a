// Encodes pictures made in code as JPEG streams (libjpeg-turbo). The output is
// the same for the same pixels and options: fixed quality tables, the accurate
// integer DCT, no time stamps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct TJpegOptions {
  int Quality = 92;          // 1..100
  bool Progressive = false;  // a progressive stream instead of a baseline one
  bool Greyscale = false;    // one grey component instead of YCbCr colour
  bool FullChroma = false;   // colour at full resolution (4:4:4) instead of halved (4:2:0)
};

// The settings of the archive's pictures: colour at full resolution keeps the
// edges of text and drawings sharp.
inline constexpr TJpegOptions kArchivePictureOptions{.Quality = 92, .FullChroma = true};

// Pixels: Width x Height packed pixels 0x00RRGGBB, top row first. Throws
// std::invalid_argument for a size outside 1..65500, too few pixels or a
// quality outside 1..100, std::runtime_error when the encoder fails.
std::vector<uint8_t> EncodeJpeg(std::span<const uint32_t> Pixels, int Width, int Height,
                                const TJpegOptions& Options = {});

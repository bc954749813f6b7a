// A plain picture until the artwork is made: a dark-red to black gradient
// with a soft band, encoded once at first use.
#include "platform/TitlePicture.h"

#include <cstdint>
#include <vector>

#include "tools/writers/JpegWriter.h"

namespace {

const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> jpeg = [] {
    constexpr int W = 313, H = 200;
    std::vector<uint32_t> pixels(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const int band = 96 - (y - 100) * (y - 100) / 40;
        const int r = (255 - y) * (W - x / 2) / W + (band > 0 ? band : 0);
        const int g = (band > 0 ? band / 3 : 0) + x / 40;
        const int b = y / 8;
        const uint32_t rr = static_cast<uint32_t>(r > 255 ? 255 : r);
        pixels[static_cast<size_t>(y) * W + x] = rr << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
      }
    }
    return EncodeJpeg(pixels, W, H);
  }();
  return jpeg;
}

}  // namespace

const unsigned char* TitlePictureJpeg() { return Picture().data(); }
size_t TitlePictureJpegSize() { return Picture().size(); }

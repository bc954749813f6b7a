// ConvertScanline, DrawSprite, and drawing that stays inside its buffers
// whatever the face.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "raster/vekPolyFiller.h"
#include "tests/raster/RasterCanvas.h"

using namespace raster_test;

namespace {

TEST(ConvertScanline, KeepsTheByteOrderAndZeroesTheTopByte) {
  const uint8_t source[] = {1, 2, 3, 4, 5, 6};
  std::vector<uint32_t> dest(6, 0xFFFFFFFFu);
  // ConvertScanline widens 3-byte source pixels into 32-bit entries with the top byte zero. The
  // second call with 2 lands at entries 4 and 5, leaving entries 2 and 3 at their fill.
  ConvertScanline(2, 0, dest.data(), source);
  ConvertScanline(2, 2, dest.data(), source);
  uint8_t bytes[24];
  std::memcpy(bytes, dest.data(), sizeof bytes);
  const uint8_t expected[24] = {1, 2, 3, 0, 4, 5, 6, 0, 255, 255, 255, 255, 255, 255, 255, 255, 1, 2, 3, 0, 4, 5, 6, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
  // Read as a little-endian word, the bytes 4, 5, 6 and 0 give 0x00060504.
  EXPECT_EQ(dest[1], 0x00060504u);
}

// A header of the width then the height as 16-bit little-endian values, followed by the 32-bit
// pixels row by row.
std::vector<uint8_t> Sprite(uint16_t w, uint16_t h, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> s(4 + 4 * pixels.size());
  s[0] = w & 0xFF;
  s[1] = w >> 8;
  s[2] = h & 0xFF;
  s[3] = h >> 8;
  std::memcpy(s.data() + 4, pixels.data(), 4 * pixels.size());
  return s;
}

// Only a pixel of exactly 0 is transparent; 1 and 0xFF000000, with only the top byte set, are both
// copied. DrawSprite takes the top row before the left column.
TEST(DrawSprite, CopiesOpaquePixelsAndSkipsZero) {
  struct Case {
    std::string name;
    uint16_t w, h;
    std::vector<uint32_t> pixels;
    int32_t top, left;
    std::vector<std::pair<int, int>> at;  // target (x, y) of each sprite pixel, in order
  };
  const std::vector<Case> cases = {
      {"one transparent pixel", 1, 1, {0}, 3, 3, {{3, 3}}},
      {"darkest blue is opaque", 1, 1, {1}, 0, 0, {{0, 0}}},
      {"3 x 2 with holes", 3, 2, {0x00FF0000u, 0, 0x00000100u, 0, 0x12345678u, 0xFF000000u}, 5, 7,
       {{7, 5}, {8, 5}, {9, 5}, {7, 6}, {8, 6}, {9, 6}}},
      {"bottom-right corner", 2, 2, {5, 6, 7, 8}, 46, 62, {{62, 46}, {63, 46}, {62, 47}, {63, 47}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(64, 48, 0xAA000011u);
    const auto sprite = Sprite(c.w, c.h, c.pixels);
    DrawSprite(sprite.data(), c.top, c.left);
    std::vector<uint32_t> expected(64 * 48, 0xAA000011u);
    // The expected image starts as the fill and gets each nonzero sprite pixel at its listed
    // target position.
    for (size_t k = 0; k < c.pixels.size(); ++k)
      if (c.pixels[k] != 0) expected[c.at[k].second * 64 + c.at[k].first] = c.pixels[k];
    EXPECT_EQ(canvas.target, expected);
  }
}

// Sprites reaching past the target's edges draw their part inside and
// write nothing else (the target vector is exactly the frame).
TEST(DrawSprite, ClipsAtTheTargetEdges) {
  std::vector<uint32_t> pixels(9);
  // Every pixel is nonzero and distinct, so each covered target pixel shows which sprite pixel
  // landed there.
  for (int k = 0; k < 9; ++k) pixels[k] = 0x00010000u * (k + 1);
  const auto sprite = Sprite(3, 3, pixels);
  struct Case {
    int32_t top, left;
  };
  // The positions lie half off each edge, wholly off past the far corner, and at the int32
  // extremes, where adding the sprite's size overflows 32 bits.
  for (const Case& c : {Case{-1, -1}, Case{46, 62}, Case{-2, 30}, Case{20, -2}, Case{47, 63}, Case{-3, 0}, Case{48, 64},
                        Case{INT32_MIN, INT32_MIN}, Case{INT32_MAX, INT32_MAX}}) {
    SCOPED_TRACE(testing::Message() << c.top << "," << c.left);
    Canvas canvas(64, 48);
    DrawSprite(sprite.data(), c.top, c.left);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        // The expected offsets are worked out in 64 bits, so the extreme positions give sx and sy
        // far out of range rather than wrapped values.
        const int64_t sy = static_cast<int64_t>(y) - c.top, sx = static_cast<int64_t>(x) - c.left;
        const uint32_t want = sy >= 0 && sy < 3 && sx >= 0 && sx < 3 ? pixels[sy * 3 + sx] : 0u;
        ASSERT_EQ(canvas.At(x, y), want) << x << "," << y;
      }
  }
}

// Faces far beyond the range limits draw only inside the clip rectangle,
// in every mode; the sanitizer build checks the reads as well.
TEST(DrawSafety, FacesPastTheLimitsStayInsideTheClipRectangle) {
  // The faces use coordinates near plus or minus 2e9 or the int32 extremes, edges 80000 columns
  // wide or 140000 rows tall, and u, v and z far past their ranges.
  const int32_t big = 2000000000;
  const std::vector<std::array<V, 3>> faces = {
      {{{-big, -big, big, -big, big, big}, {big, 10, -big, big, -big, -big}, {10, big, 7, 7, 7, 7}}},
      {{{INT32_MIN, 5, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, {INT32_MAX, 6, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {0, 40, 0, 0, 0, 0}}},
      {{{20, 10}, {40000, 30}, {-40000, 35}}},
      {{{30, -70000}, {35, 70000}, {20, 20}}},
      {{{12, 12, -70000, 90000, 40000}, {50, 14, 70000, -90000, -40000}, {20, 30, 0, 0, 0}}},
  };
  std::vector<uint32_t> wide(64 * 48, 0x00777777u);
  for (TDrawRoutine draw : {DrawTextured, DrawTexturedFade, DrawTexturedWide, DrawLit, DrawTexturedDepth}) {
    for (const auto& f : faces) {
      Canvas canvas(64, 48, 0x00505050u);
      // Colour and depth outside rows 8 to 39 and columns 11 to 52 must keep the canvas fill and
      // 32767.
      SetClipRect(8, 39, 11, 52);
      Draw(Face(f[0], f[1], f[2], draw == DrawTexturedWide ? wide.data() : canvas.texture.data(), draw));
      int outside = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
          if ((y < 8 || y > 39 || x < 11 || x > 52) && (canvas.At(x, y) != 0x00505050u || canvas.DepthAt(x, y) != 32767))
            ++outside;
      EXPECT_EQ(outside, 0);
    }
  }
}

}  // namespace

// The WebAssembly SIMD kernels against the plain loops, run under Node.js
// (build-web/kelvra-kernel-check.js, from kernels.test.mjs): random faces of
// every span kind drawn both ways, clipped and not, over a target whose
// fourth bytes are not zero; and the frame's level mapping and fade against
// the level table and the one-byte rule, on widths that leave a tail.
// Prints one line per check; the exit code is the number that failed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "display/vekDIB.h"
#include "raster/vekSpanCore.h"
#include "tests/raster/RasterCanvas.h"

using raster_test::Canvas;
using raster_test::Draw;
using raster_test::Face;
using raster_test::V;

namespace {

// The seed is shared by every check. DrawFaces resets it, so a plain run and a SIMD run with the
// same seed draw the same faces. CheckLevels and CheckFadeRect go on from wherever the last draw
// left it.
uint32_t g_seed = 12345;
// One linear congruential step on the shared seed. It returns the new state without its lowest
// bit, so results fit in 31 bits.
uint32_t Next() {
  g_seed = g_seed * 1103515245u + 12345u;
  return g_seed >> 1;
}
// Both bounds are included. For example, Between(0, 255) takes Next() % 256, giving 0..255.
int Between(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }

// Each failed Report adds one here, and main returns the total as the exit code.
int g_failed = 0;
void Report(const std::string& name, bool ok, const std::string& detail = "") {
  std::printf("%s %s%s%s\n", ok ? "ok" : "FAIL", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  if (!ok) ++g_failed;
}

struct Picture {
  std::vector<uint32_t> target;
  std::vector<int16_t> depth;
};

// The same random faces, drawn with the SIMD kernels on or off.
Picture DrawFaces(bool simd, TDrawRoutine mode, bool clipped, uint32_t seed) {
#if defined(__wasm_simd128__)
  // Picks the kernel path for every draw that follows. The flag stays as it was last set.
  vek_internal::UseSimd128 = simd;
#else
  (void)simd;
#endif
  // Reseeding makes the target, texture, depth, fade step, clip and faces repeat exactly between
  // the two runs.
  g_seed = seed;
  Canvas canvas(160, 120);
  // The fill is random, so the fourth byte of most pixels is not zero.
  for (uint32_t& p : canvas.target) p = Next() * 2654435761u;
  for (uint32_t& t : canvas.texture) t = Next() * 2246822519u;
  for (int16_t& d : canvas.depth) d = static_cast<int16_t>(Between(-3000, 3000));
  FadeStep = static_cast<uint8_t>(Between(0, 255));
  // Only clipped runs set a random clip rectangle.
  if (clipped) SetClipRect(Between(0, 30), Between(80, 119), Between(0, 40), Between(100, 159));
  for (int k = 0; k < 400; ++k) {
    V p[3];
    for (V& q : p) {
      // Unclipped runs keep the first two values inside the 160 x 120 canvas (1..158 and 0..119).
      // Clipped runs let them reach up to 30 past each edge, so clipping is exercised.
      q = {Between(clipped ? -30 : 1, clipped ? 190 : 158), Between(clipped ? -30 : 0, clipped ? 150 : 119),
           Between(-700, 700), Between(-700, 700), Between(-3000, 3000), Between(0, 255)};
    }
    Draw(Face(p[0], p[1], p[2], canvas.texture.data(), mode));
  }
  return {canvas.target, canvas.depth};
}

void CheckSpans() {
  struct Mode {
    const char* name;
    TDrawRoutine draw;
  };
  // Four modes, two clip settings and three seeds give 24 reports.
  for (const Mode& m : {Mode{"textured", DrawTextured}, Mode{"depth", DrawTexturedDepth}, Mode{"fade", DrawTexturedFade},
                        Mode{"lit", DrawLit}}) {
    for (bool clipped : {false, true}) {
      for (uint32_t seed : {1u, 2u, 3u}) {
        const Picture plain = DrawFaces(false, m.draw, clipped, seed);
        const Picture simd = DrawFaces(true, m.draw, clipped, seed);
        size_t wrong = 0;
        for (size_t i = 0; i < plain.target.size(); ++i)
          wrong += (plain.target[i] != simd.target[i]) + (plain.depth[i] != simd.depth[i]);
        Report(std::string("spans ") + m.name + (clipped ? " clipped" : "") + " seed " + std::to_string(seed), wrong == 0,
               wrong ? std::to_string(wrong) + " pixels or depths differ" : "");
      }
    }
  }
}

void CheckLevels() {
  // The widths mix multiples of four with widths that leave a tail, such as 333.
  for (int width : {1, 3, 4, 7, 64, 333}) {
    TvekDIB dib(nullptr, width, 3, 32);
    std::vector<uint32_t> source(static_cast<size_t>(width) * 3);
    size_t wrong = 0;
    for (int level = 0; level < 256; ++level) {
      for (uint32_t& p : source) p = Next() * 2654435761u;
      dib.ApplyLevel(static_cast<uint8_t>(level), source.data());
      for (size_t i = 0; i < source.size(); ++i) {
        uint32_t want = 0;
        for (int shift = 0; shift < 24; shift += 8)
          want |= static_cast<uint32_t>(LevelTable[((source[i] >> shift) & 0xFF) * 256 + level]) << shift;
        wrong += (WorkBuffer[i] & 0x00FFFFFFu) != want;
      }
    }
    Report("level mapping, width " + std::to_string(width), wrong == 0, std::to_string(wrong) + " pixels differ");
  }
}

void CheckFadeRect() {
  for (int width : {1, 5, 8, 13, 220}) {
    // The bitmap is always 240 x 4, so WorkBuffer holds 960 pixels whatever the rectangle's width.
    TvekDIB dib(nullptr, 240, 4, 32);
    std::vector<uint32_t> image(static_cast<size_t>(width) * 3);
    size_t wrong = 0;
    for (int step : {0, 1, 40, 127, 128, 200, 255}) {
      for (int i = 0; i < 240 * 4; ++i) WorkBuffer[i] = Next() * 2654435761u;
      for (uint32_t& p : image) p = Next() * 2246822519u;
      const std::vector<uint32_t> before(WorkBuffer, WorkBuffer + 240 * 4);
      // The check below expects the rectangle to start at row 1, column 1. That is pixel 241, or 4
      // * 241 bytes at four bytes a pixel.
      dib.FadeRectToward(static_cast<uint8_t>(step), 3, width, 4 * 241, 0, image.data());
      for (int i = 0; i < 240 * 4; ++i) {
        // Row and column are shifted by one to give the rectangle's coordinates. For example, i =
        // 241 gives row 0, column 0, and i = 0 falls outside.
        const int row = i / 240 - 1, column = i % 240 - 1;
        const bool inside = row >= 0 && row < 3 && column >= 0 && column < width;
        const uint32_t want =
            inside ? vek_internal::FadeToward(before[i], image[static_cast<size_t>(row) * width + column], step) : before[i];
        wrong += WorkBuffer[i] != want;
      }
    }
    Report("fade toward an image, width " + std::to_string(width), wrong == 0, std::to_string(wrong) + " pixels differ");
  }
}

}  // namespace

int main() {
#if !defined(__wasm_simd128__)
  // Without SIMD both runs of a pair take the same path, so the span checks compare a loop with
  // itself.
  std::printf("note: built without WebAssembly SIMD; only the plain loops are checked\n");
#endif
  CheckSpans();
  CheckLevels();
  CheckFadeRect();
  std::printf("%d failed\n", g_failed);
  return g_failed;
}

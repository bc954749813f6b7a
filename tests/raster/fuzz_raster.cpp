// Draws random faces in every render mode, random sprites and scanline
// conversions into buffers with guard zones. Fails when anything is written
// outside the clip rectangle or past a buffer (reads past the textures are
// caught by AddressSanitizer: each texture is its own exact allocation), and
// when a face that keeps the range limits draws other pixels than the plain
// model in RasterReference.h. The input's length picks the span kernels
// (plain, AVX2, AVX-512 as far as the processor has them), so every kernel
// meets every kind of input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/vekPolyFiller.h"
#include "raster/vekSpanCore.h"
#include "tests/raster/RasterReference.h"

namespace {

// Each guard zone holds 256 entries on either side of the visible area, so a write that lands just
// before index 0 or just past index pixels-1 changes a guard value instead of other memory.
constexpr int kGuard = 256;  // guard entries on each side of target and depth
// The guard zones start as these fixed values; after every step the guard loop compares them, so
// any change means a write past the buffer.
constexpr uint32_t kGuardPixel = 0xDEADBEEFu;
constexpr int16_t kGuardDepth = 0x5A5A;

// Aborting rather than returning makes libFuzzer treat the current input as a crash and keep it.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_raster: %s\n", what);
  std::abort();
}

// One byte chooses among eight cases: any 32-bit value, one of eight values at the 32-bit and
// 16-bit edges, an offset of up to ±40000 from near (beyond 16 bits), or (five cases of eight) an
// offset within ±spread. For example, near 50 and spread 10 give 40..60 in those five cases.
int32_t Value(FuzzedDataProvider& in, int32_t near, int32_t spread) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return in.ConsumeIntegral<int32_t>();
    case 1: return in.PickValueInArray({INT32_MIN, INT32_MAX, -32768, 32767, 32768, -32769, 0, -1});
    case 2: return near + in.ConsumeIntegralInRange<int32_t>(-40000, 40000);
    default: return near + in.ConsumeIntegralInRange<int32_t>(-spread, spread);
  }
}

// Accepts a face only if every coordinate lies strictly between -32768 and 32768 and every
// pairwise difference of each attribute does too. In the wide mode the texture coordinates must
// also fall inside the w×h texture. Only accepted faces are compared with the reference model; the
// others are checked only for stray writes.
bool KeepsLimits(const TPolyFace& f, TDrawRoutine mode, int w, int h) {
  // The differences are taken in 64 bits, so even INT32_MIN minus INT32_MAX cannot overflow,
  // although vertex j's own range is not yet checked when i < j.
  auto within = [](int64_t a, int64_t b) { return a - b > -32768 && a - b < 32768; };
  for (int i = 0; i < 3; ++i) {
    const TPolyVertex& p = f.Vertex[i];
    for (int32_t q : {p.x, p.y, p.u, p.v, p.z, p.intensity})
      if (q <= -32768 || q >= 32768) return false;  // no wrap of the 16.16 seeds
    if (mode == DrawTexturedWide && (p.u < 0 || p.u >= w || p.v < 0 || p.v >= h)) return false;
    for (int j = 0; j < 3; ++j) {
      const TPolyVertex& o = f.Vertex[j];
      if (!within(p.x, o.x) || !within(p.y, o.y) || !within(p.u, o.u) || !within(p.v, o.v) || !within(p.z, o.z) ||
          !within(p.intensity, o.intensity))
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static copies keep the processor's own flags from the first call; later calls derive the
  // flags from these copies, not from the values the previous input left.
  static const bool avx2 = vek_internal::UseAvx2, avx512 = vek_internal::UseAvx512;
  // size % 3 picks the kernels: 0 gives plain only, 1 gives AVX2, and 2 gives AVX2 with AVX-512,
  // each only where the processor has it. For example, a 10-byte input gives 10 % 3 = 1, so AVX2
  // is used.
  vek_internal::UseAvx2 = avx2 && size % 3 >= 1;
  vek_internal::UseAvx512 = avx512 && size % 3 == 2;
  FuzzedDataProvider in(data, size);
  const int w = in.ConsumeIntegralInRange<int>(1, 96);
  const int h = in.ConsumeIntegralInRange<int>(1, 80);
  const size_t pixels = static_cast<size_t>(w) * h;
  // A row offset of 4*w bytes means rows of 32-bit pixels are packed, so pixel (x, y) is at index
  // y*w + x, which the clip check below relies on.
  SetScreenGeometry(w, h, 32, 4 * w);

  std::vector<uint32_t> targetStore(pixels + 2 * kGuard, kGuardPixel);
  std::vector<int16_t> depthStore(pixels + 2 * kGuard, kGuardDepth);
  // target and depth point past the leading guard zone; the visible area is exactly pixels
  // entries.
  uint32_t* target = targetStore.data() + kGuard;
  int16_t* depth = depthStore.data() + kGuard;
  // The visible area starts with varying values rather than a constant, so many writes show up as
  // changes in the clip check and the model comparison.
  for (size_t i = 0; i < pixels; ++i) {
    target[i] = static_cast<uint32_t>(i * 2654435761u);
    depth[i] = static_cast<int16_t>(i * 40503u);
  }
  // The standard texture never changes: made once, its own exact allocation.
  static const std::unique_ptr<uint32_t[]> texture = [] {
    std::unique_ptr<uint32_t[]> t(new uint32_t[65536]);
    for (uint32_t i = 0; i < 65536; ++i) t[i] = i * 0x9E3779B9u;
    return t;
  }();
  // The wide texture has exactly one entry per screen pixel, and KeepsLimits keeps the wide mode's
  // u and v inside it.
  std::unique_ptr<uint32_t[]> wide(new uint32_t[pixels]);
  for (size_t i = 0; i < pixels; ++i) wide[i] = static_cast<uint32_t>(i) ^ 0x00A5A5A5u;

  SetTargetBuffer(target);
  SetDepthBuffer(depth);
  const int32_t top = in.ConsumeIntegralInRange<int32_t>(0, h - 1);
  // bottom may be top-1, and right may be left-1, which gives an empty rectangle. For example, top
  // 5 allows bottom 4; then every pixel lies outside the rectangle and must stay unchanged.
  const int32_t bottom = in.ConsumeIntegralInRange<int32_t>(top > 0 ? top - 1 : 0, h - 1);
  const int32_t left = in.ConsumeIntegralInRange<int32_t>(0, w - 1);
  const int32_t right = in.ConsumeIntegralInRange<int32_t>(left > 0 ? left - 1 : 0, w - 1);
  SetClipRect(top, bottom, left, right);
  FadeStep = in.ConsumeIntegral<uint8_t>();

  // modes and refModes are parallel by index; DrawNothing at index 5 has no reference entry and is
  // excluded by the m < 5 test.
  const TDrawRoutine modes[] = {DrawTextured, DrawTexturedFade, DrawTexturedWide, DrawLit, DrawTexturedDepth, DrawNothing};
  const raster_test::RefMode refModes[] = {raster_test::RefMode::Textured, raster_test::RefMode::Fade,
                                           raster_test::RefMode::Wide,     raster_test::RefMode::Lit,
                                           raster_test::RefMode::Depth};
  std::vector<uint32_t> beforeTarget, refTarget;
  std::vector<int16_t> beforeDepth, refDepth;

  // There are at most 12 steps, and the loop stops early once the input runs out. The buffers
  // carry over between steps, so each draw lands on what earlier steps left.
  for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
    // These snapshots serve both as the model's starting state and as the comparison for the clip
    // check.
    beforeTarget.assign(target, target + pixels);
    beforeDepth.assign(depth, depth + pixels);
    // Values 0..7 draw a face, 8 draws a sprite and 9 converts a scanline.
    const int action = in.ConsumeIntegralInRange<int>(0, 9);
    bool drewFace = false;
    if (action < 8) {
      const int m = in.ConsumeIntegralInRange<int>(0, 5);
      TPolyFace f{};
      // The centre may lie up to 20 pixels off each edge, and the spread reaches 200, so many
      // faces cross the clip rectangle.
      const int32_t cx = in.ConsumeIntegralInRange<int32_t>(-20, w + 20);
      const int32_t cy = in.ConsumeIntegralInRange<int32_t>(-20, h + 20);
      const int32_t spread = in.ConsumeIntegralInRange<int32_t>(0, 200);
      for (TPolyVertex& p : f.Vertex) {
        p.x = Value(in, cx, spread);
        p.y = Value(in, cy, spread);
        p.z = Value(in, 0, 32767);
        // For the wide mode, u and v centre on the middle of the w×h texture.
        p.u = m == 2 ? Value(in, w / 2, w / 2) : Value(in, 0, 400);
        p.v = m == 2 ? Value(in, h / 2, h / 2) : Value(in, 0, 400);
        p.intensity = Value(in, 128, 128);
        p.spare1 = in.ConsumeIntegral<int32_t>();
      }
      f.Texture = m == 2 ? wide.get() : texture.get();
      f.Tag = in.ConsumeIntegral<int32_t>();
      f.Draw = modes[m];
      PolyFace = f;
      PolyFace.Draw();
      drewFace = true;
      // The model starts from the same snapshot and the same clip rectangle and fade step as the
      // real draw, so whole buffers can be compared byte for byte.
      if (m < 5 && KeepsLimits(f, modes[m], w, h)) {
        refTarget = beforeTarget;
        refDepth = beforeDepth;
        const raster_test::ReferenceTarget rt{reinterpret_cast<uint8_t*>(refTarget.data()),
                                              reinterpret_cast<uint8_t*>(refDepth.data()),
                                              RowOffset, TextureRowOffset, top, bottom, left, right, FadeStep};
        SetTexture(f.Texture);
        raster_test::ReferenceDraw(rt, f, refModes[m]);
        // 4 bytes are compared for each pixel and 2 for each depth entry.
        if (std::memcmp(refTarget.data(), target, 4 * pixels) != 0) Fail("pixels differ from the model");
        if (std::memcmp(refDepth.data(), depth, 2 * pixels) != 0) Fail("depths differ from the model");
      }
    } else if (action == 8) {
      const uint16_t sw = in.ConsumeIntegralInRange<uint16_t>(1, 40);
      const uint16_t sh = in.ConsumeIntegralInRange<uint16_t>(1, 40);
      // The sprite has a 4-byte little-endian header (width, then height) followed by 4 bytes per
      // pixel. Every byte whose index is a multiple of 7 is set to 0.
      std::unique_ptr<uint8_t[]> sprite(new uint8_t[4 + 4 * static_cast<size_t>(sw) * sh]);
      sprite[0] = sw & 0xFF, sprite[1] = sw >> 8, sprite[2] = sh & 0xFF, sprite[3] = sh >> 8;
      for (size_t i = 4; i < 4 + 4 * static_cast<size_t>(sw) * sh; ++i) sprite[i] = (i % 7 == 0) ? 0 : static_cast<uint8_t>(i);
      // The position is drawn around the screen centre with a spread of the full size, so sprites
      // often overhang the edges or lie wholly off screen.
      const int32_t st = Value(in, h / 2, h), sl = Value(in, w / 2, w);
      DrawSprite(sprite.get(), st, sl);
    } else {
      const int32_t cw = in.ConsumeIntegralInRange<int32_t>(1, 64);
      const int32_t row = in.ConsumeIntegralInRange<int32_t>(0, 3);
      std::vector<uint8_t> src(3 * static_cast<size_t>(cw));
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 31);
      // dst holds 4 rows of cw pixels, so any row from 0..3 fits.
      std::unique_ptr<uint32_t[]> dst(new uint32_t[static_cast<size_t>(cw) * 4]);
      ConvertScanline(cw, row, dst.get(), src.data());
      // Only the first pixel of the chosen row is checked: source bytes 0, 1 and 2 go to the low
      // three bytes. Here src starts 0, 31, 62, so the expected value is 0x3E1F00.
      if (dst[static_cast<size_t>(row) * cw] != (static_cast<uint32_t>(src[0]) | src[1] << 8 | src[2] << 16)) Fail("scanline");
    }
    // The guards are checked after every action, including sprites and scanlines.
    for (int i = 0; i < kGuard; ++i) {
      if (targetStore[i] != kGuardPixel || targetStore[kGuard + pixels + i] != kGuardPixel) Fail("write past the target");
      if (depthStore[i] != kGuardDepth || depthStore[kGuard + pixels + i] != kGuardDepth) Fail("write past the depth buffer");
    }
    // Only face draws are held to the clip rectangle; the other actions are checked against the
    // guards alone.
    if (drewFace) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The rectangle bounds are inclusive on all four sides.
          if (y >= top && y <= bottom && x >= left && x <= right) continue;
          const size_t k = static_cast<size_t>(y) * w + x;
          if (target[k] != beforeTarget[k]) Fail("pixel written outside the clip rectangle");
          if (depth[k] != beforeDepth[k]) Fail("depth written outside the clip rectangle");
        }
    }
  }
  return 0;
}

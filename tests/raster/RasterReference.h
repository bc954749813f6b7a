// A plain, slow model of the rasterizer, one pixel at a time with its own
// state, to compare the library's drawing against. Faces must keep the
// range limits (differences of every quantity within +-32767, z in 16 bits,
// wide-texture u and v inside the texture); spans are cut to the clip
// rectangle like the library's.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "raster/vekPolyFiller.h"

namespace raster_test {

// Pointers and tables the reference draws with. The clip bounds are inclusive on all four sides.
// fadeStep is the most that each colour byte may move in Fade mode.
struct ReferenceTarget {
  uint8_t* target;
  // Holds one 16-bit entry per pixel, found at half of that pixel's byte offset in the target.
  uint8_t* depth;
  const int32_t* rowOffset;      // bytes
  const int32_t* texRowOffset;   // bytes
  int32_t top, bottom, left, right;
  int fadeStep;
};

enum class RefMode { Textured, Fade, Wide, Lit, Depth };

// Takes the face by value because sorting swaps its vertices in place.
inline void ReferenceDraw(const ReferenceTarget& t, TPolyFace f, RefMode mode) {
  struct Q {
    // Five 64-bit quantities, so that 16.16 positions and their products with column counts fit
    // without overflow.
    int64_t x, u, v, z, i;
  };
  // A vertex needs clipping when it is on or past the left or right column, but only when it is
  // past the top or bottom row; with left 10, x 10 already needs it.
  auto clipCode = [&](const TPolyVertex& p) {
    return (p.y < t.top) || (p.y > t.bottom) || (p.x <= t.left) || (p.x >= t.right);
  };
  const bool needsClip = clipCode(f.Vertex[0]) || clipCode(f.Vertex[1]) || clipCode(f.Vertex[2]);
  TPolyVertex* v = f.Vertex;
  // Three compare-exchanges sort the vertices by y. The comparison is strict, so tied vertices
  // keep their given order, and that order decides a flat top's edges.
  auto cx = [](TPolyVertex& a, TPolyVertex& b) {
    if (b.y < a.y) std::swap(a, b);
  };
  cx(v[1], v[2]);
  cx(v[0], v[1]);
  cx(v[1], v[2]);
  auto q = [](const TPolyVertex& p) { return Q{p.x, p.u, p.v, p.z, p.intensity}; };
  // Gives the 16.16 step per row, truncated toward zero. A zero height gives the whole difference.
  // For example, x from 10 to 0 over 10 rows gives -65536.
  auto step = [](int64_t a, int64_t b, int64_t h) -> int64_t { return h == 0 ? (b - a) * 65536 : (b - a) * 65536 / h; };
  auto steps = [&](const TPolyVertex& a, const TPolyVertex& b) {
    const int64_t h = static_cast<int64_t>(b.y) - a.y;
    return Q{step(a.x, b.x, h), step(a.u, b.u, h), step(a.v, b.v, h), step(a.z, b.z, h), step(a.intensity, b.intensity, h)};
  };
  // Starts at the vertex value in 16.16 plus a bias of 655; z gets no bias. For example, x 10
  // gives 656015.
  auto seed = [&](const TPolyVertex& p) {
    const Q s = q(p);
    return Q{s.x * 65536 + 655, s.u * 65536 + 655, s.v * 65536 + 655, s.z * 65536, s.i * 65536 + 655};
  };
  // sa begins as the short edge v0 to v1 and sb as the long edge v0 to v2; the swap below makes sa
  // slot a's steps and sb slot b's.
  Q sa = steps(v[0], v[1]), sb = steps(v[0], v[2]);
  bool longLeft = false;
  const int32_t s01 = static_cast<int32_t>(sa.x), s02 = static_cast<int32_t>(sb.x);
  // Puts the long edge in slot a when v1 lies to the right. This is judged from the x order of v1
  // against v0 and v2, and the truncated x slopes settle the remaining cases.
  if ((v[1].x > v[0].x && (v[1].x > v[2].x || s01 > s02)) || (v[1].x <= v[0].x && v[1].x > v[2].x && s01 >= s02)) {
    std::swap(sa, sb);
    longLeft = true;
  }
  Q a = seed(v[0]), b = seed(v[0]);
  // A lit face that needs clipping falls through to plain texturing.
  const bool lit = mode == RefMode::Lit && !needsClip;
  auto row = [&](int32_t r) {
    const int64_t xl = a.x >> 16, xr = b.x >> 16;
    const int64_t n = xr - xl;
    if (n > 0 && r >= t.top && r <= t.bottom) {
      // Each per-pixel step is the span's difference divided by its width n, truncated. Pixel k
      // takes the start plus k steps counted from xl, so skipping clipped columns does not shift
      // the texels.
      const int64_t du = (b.u - a.u) / n, dv = (b.v - a.v) / n, dz = (b.z - a.z) / n, di = (b.i - a.i) / n;
      for (int64_t c = xl; c < xr; ++c) {
        const int64_t k = c - xl;
        if (c < t.left || c > t.right) continue;
        const int64_t u = a.u + k * du, vv = a.v + k * dv, z = a.z + k * dz, in = a.i + k * di;
        uint8_t* p = t.target + t.rowOffset[r] + 4 * c;
        uint32_t d;
        // The standard texture is 256 by 256. The integer parts of v and u pick the row and
        // column, masked so that -1 wraps to 255.
        std::memcpy(&d, p, 4);
        // The wide texture is smaller than a standard one: no standard texel for it.
        const uint32_t texel = mode == RefMode::Wide ? 0 : TextureBuffer[(((vv >> 16) & 255) << 8) | ((u >> 16) & 255)];
        if (lit) {
          const uint32_t g = static_cast<uint32_t>((in >> 16) & 255);
          d = (d & 0xFF000000u) | g * 0x010101u;
        } else if (mode == RefMode::Fade) {
          // Each colour byte moves toward the texel's byte by at most fadeStep and stops on it;
          // with step 50, 10 toward 200 becomes 60. The top byte is kept.
          uint32_t out = d & 0xFF000000u;
          for (int sh = 0; sh < 24; sh += 8) {
            const int db = (d >> sh) & 255, tb = (texel >> sh) & 255;
            const int res = db < tb ? (db + t.fadeStep > tb ? tb : db + t.fadeStep) : (db - t.fadeStep < tb ? tb : db - t.fadeStep);
            out |= static_cast<uint32_t>(res) << sh;
          }
          d = out;
        } else if (mode == RefMode::Wide) {
          // Reads texRowOffset bytes for row v plus 4 bytes per u, using the low 16 bits of each
          // integer part.
          const uint8_t* w = reinterpret_cast<const uint8_t*>(TextureBuffer) + t.texRowOffset[(vv >> 16) & 0xFFFF] + 4 * ((u >> 16) & 0xFFFF);
          std::memcpy(&d, w, 4);
        } else if (mode == RefMode::Depth) {
          // A pixel passes when its z is not greater than the stored one, so an equal z passes and
          // overwrites the entry.
          uint8_t* e = t.depth + (t.rowOffset[r] + 4 * c) / 2;
          int16_t old;
          std::memcpy(&old, e, 2);
          const int16_t z16 = static_cast<int16_t>(z >> 16);
          if (z16 > old) continue;
          std::memcpy(e, &z16, 2);
          d = texel;
        } else {
          d = texel;
        }
        std::memcpy(p, &d, 4);
      }
    }
    // Both edges advance after every row, drawn or not.
    a.x += sa.x, a.u += sa.u, a.v += sa.v, a.z += sa.z, a.i += sa.i;
    b.x += sb.x, b.u += sb.u, b.v += sb.v, b.z += sb.z, b.i += sb.i;
  };
  // On a clipped face the walk stops at the first row past the bottom and returns false, so the
  // lower half is skipped too.
  auto walk = [&](int64_t first, int64_t last) {
    for (int64_t r = first; r <= last; ++r) {
      if (needsClip && r > t.bottom) return false;
      row(static_cast<int32_t>(r));
    }
    return true;
  };
  // Covers rows v0.y to v1.y - 1. There is no upper half when v0 and v1 share a row.
  if (v[0].y != v[1].y && !walk(v[0].y, static_cast<int64_t>(v[1].y) - 1)) return;
  // The slot that held the edge v0 to v1 now follows v1 to v2.
  Q& shortSteps = longLeft ? sb : sa;
  shortSteps = steps(v[1], v[2]);
  // With a flat top, that slot never moved off v0, so it restarts at v1.
  if (v[0].y == v[1].y) (longLeft ? b : a) = seed(v[1]);
  // The bottom vertex's row is never drawn: a triangle from row 0 to row 10 fills rows 0 to 9.
  if (v[1].y != v[2].y) walk(v[1].y, static_cast<int64_t>(v[2].y) - 1);
}

}  // namespace raster_test

// The rasterizer's algorithm written the plain way, as a yardstick: one
// function per face, the rows walked in place, one division per quantity per
// row, one pixel at a time. No tables, no vector code, no tricks. It draws
// the same pixels as the library for faces that keep the range limits (the
// bench checks this before it measures).
#pragma once

#include <cstdint>
#include <utility>

#include "raster/vekPolyFiller.h"

namespace plain_loop {

struct Target {
  uint32_t* pixels;
  int16_t* depth;
  int32_t width;
  int32_t top, bottom, left, right;  // inclusive clip rectangle
};

struct Edge {
  int32_t x, u, v, z;
  int32_t dx, du, dv, dz;
};

inline int32_t Step(int32_t a, int32_t b, int32_t h) { return h == 0 ? (b - a) * 65536 : (b - a) * 65536 / h; }

inline void SetSteps(Edge& e, const TPolyVertex& a, const TPolyVertex& b) {
  const int32_t h = b.y - a.y;
  e.dx = Step(a.x, b.x, h);
  e.du = Step(a.u, b.u, h);
  e.dv = Step(a.v, b.v, h);
  e.dz = Step(a.z, b.z, h);
}

inline void Seed(Edge& e, const TPolyVertex& p) {
  e.x = p.x * 65536 + 655;
  e.u = p.u * 65536 + 655;
  e.v = p.v * 65536 + 655;
  e.z = p.z * 65536;
}

template <bool Depth>
void Row(const Target& t, const uint32_t* texture, bool clip, int32_t r, Edge& a, Edge& b) {
  int32_t xl = a.x >> 16;
  const int32_t xr = b.x >> 16;
  int32_t n = xr - xl;
  if (n > 0 && (!clip || r >= t.top)) {
    const int32_t du = (b.u - a.u) / n, dv = (b.v - a.v) / n, dz = Depth ? (b.z - a.z) / n : 0;
    int32_t u = a.u, v = a.v, z = a.z;
    if (clip) {
      if (xr < t.left || xl > t.right) n = 0;
      if (n > 0 && xl < t.left) {
        const int32_t k = t.left - xl;
        n -= k;
        u += du * k, v += dv * k, z += dz * k;
        xl = t.left;
      }
      if (xl + n - 1 > t.right) n = t.right - xl + 1;
    }
    uint32_t* out = t.pixels + r * t.width + xl;
    int16_t* depth = t.depth + r * t.width + xl;
    for (int32_t c = 0; c < n; ++c) {
      const uint32_t texel = texture[((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF)];
      if (Depth) {
        const int16_t z16 = static_cast<int16_t>(z >> 16);
        if (z16 <= depth[c]) {
          depth[c] = z16;
          out[c] = texel;
        }
        z += dz;
      } else {
        out[c] = texel;
      }
      u += du;
      v += dv;
    }
  }
  a.x += a.dx, a.u += a.du, a.v += a.dv, a.z += a.dz;
  b.x += b.dx, b.u += b.du, b.v += b.dv, b.z += b.dz;
}

// Draws one face: with Depth the depth-tested mode, otherwise plain texture copy.
template <bool Depth>
void DrawFace(const Target& t, const TPolyFace& face) {
  TPolyVertex v[3] = {face.Vertex[0], face.Vertex[1], face.Vertex[2]};
  bool clip = false;
  for (const TPolyVertex& p : v) clip |= p.y < t.top || p.y > t.bottom || p.x <= t.left || p.x >= t.right;
  if (v[2].y < v[1].y) std::swap(v[1], v[2]);
  if (v[1].y < v[0].y) std::swap(v[0], v[1]);
  if (v[2].y < v[1].y) std::swap(v[1], v[2]);

  Edge a, b;
  SetSteps(a, v[0], v[1]);
  SetSteps(b, v[0], v[2]);
  const bool longLeft = (v[1].x > v[0].x && (v[1].x > v[2].x || a.dx > b.dx)) ||
                        (v[1].x <= v[0].x && v[1].x > v[2].x && a.dx >= b.dx);
  if (longLeft) std::swap(a, b);
  Seed(a, v[0]);
  Seed(b, v[0]);
  Edge& shortEdge = longLeft ? b : a;
  for (int32_t r = v[0].y; r < v[1].y; ++r) {
    if (clip && r > t.bottom) return;
    Row<Depth>(t, face.Texture, clip, r, a, b);
  }
  SetSteps(shortEdge, v[1], v[2]);  // the accumulators go on from the upper part
  if (v[0].y == v[1].y) Seed(shortEdge, v[1]);
  for (int32_t r = v[1].y; r < v[2].y; ++r) {
    if (clip && r > t.bottom) return;
    Row<Depth>(t, face.Texture, clip, r, a, b);
  }
}

}  // namespace plain_loop

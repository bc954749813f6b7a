// A small target, depth buffer and texture wired into the rasterizer's state,
// plus helpers to build faces and read back what was drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/vekPolyFiller.h"

namespace raster_test {

// Texel at (u, v) of the test texture: never 0, and tells its coordinates.
inline uint32_t TexelAt(int u, int v) { return 0x00F00000u | (static_cast<uint32_t>(v & 255) << 8) | static_cast<uint32_t>(u & 255); }

struct Span {
  int row, first, end;  // columns first..end-1
  bool operator==(const Span& o) const { return row == o.row && first == o.first && end == o.end; }
};

struct Canvas {
  int width, height;
  std::vector<uint32_t> target;
  std::vector<int16_t> depth;
  std::vector<uint32_t> texture;

  explicit Canvas(int w = 64, int h = 48, uint32_t fill = 0)
      : width(w), height(h), target(static_cast<size_t>(w) * h, fill), depth(static_cast<size_t>(w) * h, 32767), texture(65536) {
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) texture[v * 256 + u] = TexelAt(u, v);
    SetScreenGeometry(w, h, 32, 4 * w);
    SetClipRect(0, h - 1, 0, w - 1);
    SetTargetBuffer(target.data());
    SetDepthBuffer(depth.data());
    FadeStep = 50;
  }

  uint32_t& At(int x, int y) { return target[static_cast<size_t>(y) * width + x]; }
  int16_t& DepthAt(int x, int y) { return depth[static_cast<size_t>(y) * width + x]; }

  // Runs of pixels that differ from `background`, row by row.
  std::vector<Span> Spans(uint32_t background = 0) const {
    std::vector<Span> out;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (target[static_cast<size_t>(y) * width + x] == background) continue;
        int end = x;
        while (end < width && target[static_cast<size_t>(y) * width + end] != background) ++end;
        out.push_back({y, x, end});
        x = end;
      }
    }
    return out;
  }
};

struct V {
  int x, y, u = 0, v = 0, z = 0, i = 0;
};

inline TPolyFace Face(V a, V b, V c, const uint32_t* texture, TDrawRoutine draw = DrawTextured) {
  TPolyFace f{};
  const V vs[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    f.Vertex[k].x = vs[k].x;
    f.Vertex[k].y = vs[k].y;
    f.Vertex[k].z = vs[k].z;
    f.Vertex[k].u = vs[k].u;
    f.Vertex[k].v = vs[k].v;
    f.Vertex[k].intensity = vs[k].i;
  }
  f.Texture = texture;
  f.Draw = draw;
  return f;
}

// The engine's way of drawing a face: copy it into PolyFace and call its routine.
inline void Draw(const TPolyFace& f) {
  PolyFace = f;
  PolyFace.Draw();
}

}  // namespace raster_test

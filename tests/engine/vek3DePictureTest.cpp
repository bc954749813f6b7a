// End to end: a textured cube drawn with the depth buffer from a fixed view,
// compared with a reviewed picture by hash. The picture is written to
// engine_cube.png in the working folder for review.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>

#include "engine/vek3De.h"
#include "tests/engine/V3DBytes.h"

namespace {

// The picture size, also used as the engine's viewport and the PNG's dimensions.
constexpr int kW = 160, kH = 120;

// Each of the six sides gets four vertices of its own and texture corners spanning 0..255. No
// vertex is shared between sides, so every side shows the whole texture.
std::vector<uint8_t> Cube(int32_t h) {
  std::vector<std::array<int32_t, 3>> verts, faces;
  std::vector<std::array<int32_t, 2>> uv;
  for (int axis = 0; axis < 3; ++axis) {
    for (int sign : {-1, 1}) {
      const int32_t base = static_cast<int32_t>(verts.size());
      const int32_t bc[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
      const int32_t tex[4][2] = {{0, 0}, {255, 0}, {255, 255}, {0, 255}};
      for (int k = 0; k < 4; ++k) {
        std::array<int32_t, 3> p{};
        // The side's own axis is fixed at +h or -h. The other two axes walk the square's corners
        // in bc order.
        p[axis] = sign * h;
        p[(axis + 1) % 3] = bc[k][0];
        p[(axis + 2) % 3] = bc[k][1];
        verts.push_back(p);
        uv.push_back({tex[k][0], tex[k][1]});
      }
      // (b - a) x (c - a) must point outward for the face to show.
      const auto& a = verts[base];
      const auto& b = verts[base + 1];
      const auto& c = verts[base + 2];
      const int32_t u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const int32_t v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const int32_t n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      // For axis 0 with sign +1: a=(h,-h,-h), b=(h,h,-h), c=(h,h,h) give u=(0,2h,0), v=(0,2h,2h)
      // and n[0] = 4h^2 > 0, so that side keeps this order. Otherwise both triangles are wound the
      // other way.
      const bool outward = n[axis] * sign > 0;
      // Face corners in V3D data are 1-based, hence base + 1.
      const int32_t i0 = base + 1, i1 = base + 2, i2 = base + 3, i3 = base + 4;
      if (outward) {
        faces.push_back({i0, i1, i2});
        faces.push_back({i0, i2, i3});
      } else {
        faces.push_back({i0, i2, i1});
        faces.push_back({i0, i3, i2});
      }
    }
  }
  return MakeV3D(verts, faces, uv);
}

std::vector<uint32_t> CubeTexture() {
  std::vector<uint32_t> t(256 * 256);
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t u = 0; u < 256; ++u) {
      // Blue alternates between 220 and 60 in 32-texel squares. Red and green follow u and v, and
      // an 8-texel white border outlines every side.
      const bool check = ((u >> 5) ^ (v >> 5)) & 1;
      const bool edge = u < 8 || u > 247 || v < 8 || v > 247;
      const uint32_t r = edge ? 255 : u;
      const uint32_t g = edge ? 255 : v;
      const uint32_t b = edge ? 255 : (check ? 220 : 60);
      // Packs the texel as 0x00RRGGBB.
      t[v * 256 + u] = (r << 16) | (g << 8) | b;
    }
  return t;
}

void WritePng(const char* path, const std::vector<uint32_t>& px) {
  FILE* f = std::fopen(path, "wb");
  // ASSERT in a void function returns from it at once, so a failed open writes nothing.
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on an error. The write is then skipped, but the structs are still
  // destroyed and the file closed below.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(kW * 3);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint32_t p = px[y * kW + x];
        // Unpacks 0x00RRGGBB into the byte order PNG_COLOR_TYPE_RGB expects.
        row[x * 3] = static_cast<uint8_t>(p >> 16);
        row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(p);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

uint64_t Fnv1a(const std::vector<uint32_t>& px) {
  // These are the 64-bit FNV-1a offset basis and prime. Each pixel is hashed as four bytes, low
  // byte first.
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : px)
    for (int k = 0; k < 4; ++k) {
      h ^= (p >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  return h;
}

TEST(Vek3DePicture, TexturedCubeWithDepthBuffer) {
  std::vector<uint32_t> target(kW * kH, 0x00202020u);
  const std::vector<uint32_t> texture = CubeTexture();
  Tvek3D engine(kW, kH, 32, 0, kH - 1, 0, kW - 1);
  // Rendering writes into this buffer. It is reset to null at the end, so no later code draws into
  // the freed vector.
  SetTargetBuffer(target.data());
  T3DObject cube{};
  const auto bytes = Cube(40);
  // Mode 0 keeps the texture pairs stored in the cube data.
  ASSERT_TRUE(engine.LoadObject(bytes.data(), bytes.size(), cube, 0, 1, 1, 1, 0, 0, 0));
  // With 36000 steps per turn, as WrapAngle implies, these are 30 and 25 degrees.
  cube.AngleY = 3000;
  cube.AngleX = 2500;
  cube.PosZ = 140;
  engine.AddObject(&cube, 1, texture.data(), 0);
  engine.Prepare(true, false);
  engine.View.CamAngleZ = 1000;
  engine.Render();
  EXPECT_EQ(CurrentList.DrawnFaces, 6);  // three sides seen, two triangles each
  WritePng("engine_cube.png", target);
  // The hash is printed in hex on failure, so a reviewed new picture's value can be copied in.
  EXPECT_EQ(Fnv1a(target), 0x41980f7567a8a26cull) << std::hex << Fnv1a(target);

  // With every face drawn, the depth test alone must hide the far sides.
  std::vector<uint32_t> culled = target;
  std::fill(target.begin(), target.end(), 0x00202020u);
  engine.Clear();
  engine.AddObject(&cube, 1, texture.data(), 0);
  // The second argument set to true draws all twelve triangles, as the count below shows.
  engine.Prepare(true, true);
  engine.Render();
  EXPECT_EQ(CurrentList.DrawnFaces, 12);
  int differing = 0;
  for (size_t i = 0; i < target.size(); ++i) differing += target[i] != culled[i];
  WritePng("engine_cube_all.png", target);
  // Identical pixels mean the depth buffer alone hides the six back-facing triangles.
  EXPECT_EQ(differing, 0);

  SetTargetBuffer(nullptr);
  engine.Clear();
  FreeObjectArrays(cube);
}

}  // namespace

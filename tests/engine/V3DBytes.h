// Builds V3D bytes for tests: counts, vertices, faces and optional texel
// pairs, all as little-endian 16-bit values, with no checks so that
// malformed data can be made as easily as good data.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct TV3DBytes {
  std::vector<uint8_t> Bytes;

  void Put(int32_t v) {
    const auto u = static_cast<uint16_t>(v);
    Bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    Bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
};

inline std::vector<uint8_t> MakeV3D(const std::vector<std::array<int32_t, 3>>& Vertices,
                                    const std::vector<std::array<int32_t, 3>>& Faces,
                                    const std::vector<std::array<int32_t, 2>>& TexCoords = {}) {
  TV3DBytes b;
  b.Put(static_cast<int32_t>(Vertices.size()));
  b.Put(static_cast<int32_t>(Faces.size()));
  for (const auto& v : Vertices)
    for (int32_t c : v) b.Put(c);
  for (const auto& f : Faces)
    for (int32_t c : f) b.Put(c);
  for (const auto& t : TexCoords)
    for (int32_t c : t) b.Put(c);
  return b.Bytes;
}

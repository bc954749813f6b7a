// Writes V3D object data: one rigid triangle mesh as little-endian signed
// 16-bit values -- vertex count, face count, the vertices (x, y, z), the faces
// (three vertex numbers counted from 1) and, when given, one texel pair (u, v)
// per vertex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TV3DMesh {
  std::vector<std::array<int32_t, 3>> Vertices;   // x, y, z in file units
  std::vector<std::array<int32_t, 3>> Faces;      // vertex numbers, 1..Vertices.size()
  std::vector<std::array<int32_t, 2>> TexCoords;  // empty, or one (u, v) per vertex
};

// Size in bytes of the V3D data for the given counts.
size_t V3DSize(size_t VertexCount, size_t FaceCount, bool WithTexCoords);

// The V3D bytes of Mesh. Throws std::invalid_argument when a count is outside
// 1..32767, a value does not fit in 16 bits, a vertex number is outside
// 1..VertexCount, or TexCoords is neither empty nor one pair per vertex.
std::vector<uint8_t> WriteV3D(const TV3DMesh& Mesh);

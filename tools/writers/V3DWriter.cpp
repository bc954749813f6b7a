/*
 * Serialises a TV3DMesh into V3D bytes: the counts, the vertices, the faces and any texel pairs.
 * Every value passes through PutInt16, which range-checks it and writes it little-endian. V3DSize
 * gives the exact byte count used for the reserve.
 */
#include "tools/writers/V3DWriter.h"

#include <stdexcept>
#include <string>

namespace {

// The range is checked before the cast so an out-of-range value throws instead of wrapping. In
// range, -2 becomes FE FF.
void PutInt16(std::vector<uint8_t>& Out, int32_t Value, const char* What) {
  if (Value < INT16_MIN || Value > INT16_MAX) {
    throw std::invalid_argument(std::string("V3D: ") + What + " " + std::to_string(Value) +
                                " does not fit in 16 bits");
  }
  const auto Bits = static_cast<uint16_t>(static_cast<int16_t>(Value));
  Out.push_back(static_cast<uint8_t>(Bits & 0xFF));
  Out.push_back(static_cast<uint8_t>(Bits >> 8));
}

}  // namespace

size_t V3DSize(size_t VertexCount, size_t FaceCount, bool WithTexCoords) {
  // 4 header bytes, 6 per vertex, 6 per face, and 4 per texel pair. 8 vertices and 12 faces with
  // texels give 4 + 48 + 72 + 32 = 156.
  return 4 + 6 * VertexCount + 6 * FaceCount + (WithTexCoords ? 4 * VertexCount : 0);
}

std::vector<uint8_t> WriteV3D(const TV3DMesh& Mesh) {
  const size_t V = Mesh.Vertices.size();
  const size_t F = Mesh.Faces.size();
  // The counts are stored as signed 16-bit values, hence the 32767 limit.
  if (V < 1 || V > 32767) throw std::invalid_argument("V3D: vertex count outside 1..32767");
  if (F < 1 || F > 32767) throw std::invalid_argument("V3D: face count outside 1..32767");
  if (!Mesh.TexCoords.empty() && Mesh.TexCoords.size() != V) {
    throw std::invalid_argument("V3D: texel pairs must be absent or one per vertex");
  }
  std::vector<uint8_t> Out;
  Out.reserve(V3DSize(V, F, !Mesh.TexCoords.empty()));
  PutInt16(Out, static_cast<int32_t>(V), "vertex count");
  PutInt16(Out, static_cast<int32_t>(F), "face count");
  for (const auto& P : Mesh.Vertices) {
    for (int32_t C : P) PutInt16(Out, C, "coordinate");
  }
  for (const auto& Face : Mesh.Faces) {
    for (int32_t N : Face) {
      // Vertex numbers count from 1, so 0 is rejected as well as anything above V.
      if (N < 1 || static_cast<size_t>(N) > V) {
        throw std::invalid_argument("V3D: vertex number " + std::to_string(N) +
                                    " outside 1.." + std::to_string(V));
      }
      PutInt16(Out, N, "vertex number");
    }
  }
  // Empty TexCoords adds nothing, leaving the output 4 bytes per vertex shorter.
  for (const auto& T : Mesh.TexCoords) {
    PutInt16(Out, T[0], "texel u");
    PutInt16(Out, T[1], "texel v");
  }
  return Out;
}

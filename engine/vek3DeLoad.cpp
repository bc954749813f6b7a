// V3D reading: scaled vertices, triangles, vertex normals and texel
// coordinates by mapping mode.
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/vek3DePipeline.h"

float ToSingle(double v) {
  if (std::isnan(v) || std::fabs(v) <= static_cast<double>(FLT_MAX)) return static_cast<float>(v);
  // Between FLT_MAX and half an ulp above it rounds down; beyond, to infinity.
  const double halfUlpAboveMax = static_cast<double>(FLT_MAX) + 0x1p103;
  // At exactly FLT_MAX plus half an ulp the tie goes to infinity, since FLT_MAX's significand is
  // odd; this is why the test uses <.
  const float mag = std::fabs(v) < halfUlpAboveMax ? FLT_MAX : INFINITY;
  return std::signbit(v) ? -mag : mag;
}

void FreeObjectArrays(T3DObject& Obj) {
  delete[] Obj.TexCoords;
  delete[] Obj.Vertices;
  delete[] Obj.Normals;
  delete[] Obj.Faces;
  delete[] Obj.ScreenVertices;
  delete[] Obj.EnvCoords;
  // The record is then replaced by a default T3DObject, so it no longer holds the freed pointers.
  Obj = T3DObject{};
}

namespace {

// The largest positive 16-bit count; the header's counts are read as signed 16-bit.
constexpr int32_t kMaxCount = 32767;
// Gathered face normals per vertex; later ones replace the last slot.
constexpr int32_t kMaxGathered = 100;

inline int32_t ReadS16(const uint8_t* p) {
  // Little-endian signed 16-bit value.
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

struct TFaceNormal {
  float x, y, z;
};

// The cross product of the two edges is scaled to length 100. A degenerate face gives (0,0,0)
// because its zero length is replaced by 1.
TFaceNormal FaceNormal(const TTriple& p0, const TTriple& p1, const TTriple& p2) {
  const int32_t ax = WrapSub(p1.x, p0.x), ay = WrapSub(p1.y, p0.y), az = WrapSub(p1.z, p0.z);
  const int32_t bx = WrapSub(p2.x, p0.x), by = WrapSub(p2.y, p0.y), bz = WrapSub(p2.z, p0.z);
  const float nx = static_cast<float>(WrapSub(WrapMul(ay, bz), WrapMul(az, by)));
  const float ny = static_cast<float>(WrapSub(WrapMul(az, bx), WrapMul(ax, bz)));
  const float nz = static_cast<float>(WrapSub(WrapMul(ax, by), WrapMul(ay, bx)));
  float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len == 0.0f) len = 1.0f;
  return {nx * 100.0f / len, ny * 100.0f / len, nz * 100.0f / len};
}

// Vertex normals: the mean of the face normals of the triangles that use
// each vertex, in file order, at most 100 of them (the 101st and later take
// the 100th place). A per-vertex list of faces, built in one pass, gives the
// same gathering as scanning every triangle for every vertex.
void VertexNormals(const TTriple* verts, int32_t V, const TTriple* faces, int32_t F, TTriple* out) {
  std::vector<TFaceNormal> faceNormal(static_cast<size_t>(F));
  // CSR layout: start[v+1] first counts the faces using v, then is turned into offsets. A vertex
  // repeated within one face is counted once.
  std::vector<int32_t> start(static_cast<size_t>(V) + 1, 0);
  for (int32_t f = 0; f < F; ++f) {
    const int32_t a = faces[f].x - 1, b = faces[f].y - 1, c = faces[f].z - 1;
    faceNormal[static_cast<size_t>(f)] = FaceNormal(verts[a], verts[b], verts[c]);
    ++start[static_cast<size_t>(a) + 1];
    if (b != a) ++start[static_cast<size_t>(b) + 1];
    if (c != a && c != b) ++start[static_cast<size_t>(c) + 1];
  }
  // Prefix sum: vertex v's faces lie in users[start[v] .. start[v+1]).
  for (int32_t v = 0; v < V; ++v) start[static_cast<size_t>(v) + 1] += start[static_cast<size_t>(v)];
  // One write cursor per vertex, starting at its offset; the second pass fills the lists in file
  // order.
  std::vector<int32_t> fill(start.begin(), start.end() - 1);
  std::vector<int32_t> users(static_cast<size_t>(start[static_cast<size_t>(V)]));
  for (int32_t f = 0; f < F; ++f) {
    const int32_t a = faces[f].x - 1, b = faces[f].y - 1, c = faces[f].z - 1;
    users[static_cast<size_t>(fill[static_cast<size_t>(a)]++)] = f;
    if (b != a) users[static_cast<size_t>(fill[static_cast<size_t>(b)]++)] = f;
    if (c != a && c != b) users[static_cast<size_t>(fill[static_cast<size_t>(c)]++)] = f;
  }

  for (int32_t v = 0; v < V; ++v) {
    const int32_t* list = users.data() + start[static_cast<size_t>(v)];
    const int32_t count = start[static_cast<size_t>(v) + 1] - start[static_cast<size_t>(v)];
    // With 100 or more faces, the first 99 are summed and the last one is added below; e.g. 150
    // faces use faces 0..98 and 149, divided by 100.
    const int32_t kept = count < kMaxGathered ? count : kMaxGathered - 1;
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int32_t k = 0; k < kept; ++k) {
      const TFaceNormal& n = faceNormal[static_cast<size_t>(list[k])];
      sx += n.x;
      sy += n.y;
      sz += n.z;
    }
    if (count >= kMaxGathered) {
      const TFaceNormal& n = faceNormal[static_cast<size_t>(list[count - 1])];
      sx += n.x;
      sy += n.y;
      sz += n.z;
    }
    const float divisor =
        static_cast<float>(count == 0 ? 1 : (count < kMaxGathered ? count : kMaxGathered));
    out[v] = {RoundToInt32(sx / divisor), RoundToInt32(sy / divisor), RoundToInt32(sz / divisor)};
  }
}

// (c / scale, rounded) - offset + 128, as the planar mappings use it.
inline int32_t Planar(int32_t c, float scale, int32_t offset) {
  // Example: c = 300, scale 2.0, offset 50 gives 150 - 50 + 128 = 228.
  const int32_t r = RoundToInt32(static_cast<double>(c) / static_cast<double>(scale));
  return WrapAdd(WrapSub(r, offset), 128);
}

}  // namespace

// Built in CurrentObject, which is overwritten, then assigned to Obj. The layout is a 4-byte
// header (V, F), V vertices of 6 bytes, F faces of 6 bytes and, for MapMode 0 only, V texel pairs
// of 4 bytes; e.g. V = 3, F = 1 gives faceBlock 22, texBlock 28 and 40 bytes needed.
bool Tvek3D::LoadObject(const uint8_t* Data, size_t Length, T3DObject& Obj, uint8_t MapMode,
                        double ScaleX, double ScaleY, double ScaleZ, int32_t OffsetX,
                        int32_t OffsetY, int32_t OffsetZ) {
  T3DObject& o = CurrentObject;
  o = T3DObject{};
  o.Reserved = 200;
  o.CenterX = Width / 2;
  o.CenterY = Height / 2;
  o.DrawRoutine = DrawNothing;  // FaceMode 0 until AddObject gives it a render type
  o.Visible = 1;
  o.BaseX = OffsetX;
  o.BaseY = OffsetY;
  o.BaseZ = OffsetZ;

  // Malformed data leaves the record without vertices and faces.
  bool valid = Data != nullptr && Length >= 4;
  int32_t V = 0, F = 0;
  if (valid) {
    V = ReadS16(Data);
    F = ReadS16(Data + 2);
    valid = V >= 1 && V <= kMaxCount && F >= 1 && F <= kMaxCount;
  }
  // Computed even when invalid; with V and F at 0 the offsets go unused.
  const size_t faceBlock = 4 + 6 * static_cast<size_t>(V);
  const size_t texBlock = faceBlock + 6 * static_cast<size_t>(F);
  if (valid) {
    const size_t needed = texBlock + (MapMode == 0 ? 4 * static_cast<size_t>(V) : 0);
    valid = Length >= needed;
  }
  if (valid) {
    // Every face index must be 1..V before anything is allocated, so the later index - 1 lookups
    // stay inside the vertex arrays.
    for (int32_t k = 0; k < 3 * F; ++k) {
      const int32_t n = ReadS16(Data + faceBlock + 2 * static_cast<size_t>(k));
      if (n < 1 || n > V) {
        valid = false;
        break;
      }
    }
  }
  // On failure Obj receives the header-only record and the call returns false.
  if (!valid) {
    Obj = o;
    return false;
  }

  // The scales are narrowed once, so the vertices and Planar use the same single-precision
  // factors.
  const float sx = ToSingle(ScaleX), sy = ToSingle(ScaleY), sz = ToSingle(ScaleZ);
  const auto nv = static_cast<size_t>(V);
  o.VertexCount = V;
  o.FaceCount = F;
  o.FaceCountCopy = F;
  o.TexCoords = new TTriple[nv]();
  o.Vertices = new TTriple[nv]();
  o.Normals = new TTriple[nv]();
  o.Faces = new TTriple[static_cast<size_t>(F)]();
  o.ScreenVertices = new TTriple[nv]();
  o.EnvCoords = new TTriple[nv]();

  // Example: raw 100, scale 1.5, offset 10 gives 160.
  for (int32_t i = 0; i < V; ++i) {
    const uint8_t* p = Data + 4 + 6 * static_cast<size_t>(i);
    // A 16-bit value times a single-precision factor is exact in double.
    o.Vertices[i].x = WrapAdd(RoundToInt32(ReadS16(p) * static_cast<double>(sx)), OffsetX);
    o.Vertices[i].y = WrapAdd(RoundToInt32(ReadS16(p + 2) * static_cast<double>(sy)), OffsetY);
    o.Vertices[i].z = WrapAdd(RoundToInt32(ReadS16(p + 4) * static_cast<double>(sz)), OffsetZ);
  }
  for (int32_t f = 0; f < F; ++f) {
    const uint8_t* p = Data + faceBlock + 6 * static_cast<size_t>(f);
    o.Faces[f] = {ReadS16(p), ReadS16(p + 2), ReadS16(p + 4)};
  }
  // Needs the vertices and faces already filled in.
  VertexNormals(o.Vertices, V, o.Faces, F, o.Normals);

  for (int32_t i = 0; i < V; ++i) {
    const TTriple& p = o.Vertices[i];
    const TTriple& n = o.Normals[i];
    TTriple& t = o.TexCoords[i];
    // 0 reads the file's pairs, 1 uses the normal + 128, 2 to 4 project XY, XZ and ZY, and 5 and 6
    // do XY and XZ with x mirrored.
    switch (MapMode) {
      case 0:
        t.x = ReadS16(Data + texBlock + 4 * static_cast<size_t>(i));
        t.y = ReadS16(Data + texBlock + 4 * static_cast<size_t>(i) + 2);
        break;
      case 1:
        t.x = WrapAdd(n.x, 128);
        t.y = WrapAdd(n.y, 128);
        break;
      case 2:
        t.x = Planar(p.x, sx, OffsetX);
        t.y = Planar(p.y, sy, OffsetY);
        break;
      case 3:
        t.x = Planar(p.x, sx, OffsetX);
        t.y = Planar(p.z, sz, OffsetZ);
        break;
      case 4:
        t.x = Planar(p.z, sz, OffsetZ);
        t.y = Planar(p.y, sy, OffsetY);
        break;
      case 5:
        t.x = Planar(WrapNeg(p.x), sx, OffsetX);
        t.y = Planar(p.y, sy, OffsetY);
        break;
      case 6:
        t.x = Planar(WrapNeg(p.x), sx, OffsetX);
        t.y = Planar(p.z, sz, OffsetZ);
        break;
      default:  // no mapping: the coordinates stay (0, 0)
        break;
    }
    // The third texel component is always 0.
    t.z = 0;
  }

  Obj = o;
  return true;
}

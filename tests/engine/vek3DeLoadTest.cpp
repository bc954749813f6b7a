// LoadObject: scaling, normals, mapping modes and rejection of malformed data.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/vek3De.h"
#include "engine/vek3DePipeline.h"
#include "tests/engine/V3DBytes.h"

namespace {

// Each test gets a fresh 320 x 200 engine and an empty object record. TearDown frees the record's
// arrays and clears the engine, so nothing carries over from one test to the next.
class Vek3DeLoad : public ::testing::Test {
 protected:
  Tvek3D Engine{320, 200, 32, 0, 199, 0, 319};
  T3DObject Obj{};
  void TearDown() override {
    FreeObjectArrays(Obj);
    Engine.Clear();
  }
  // Defaults are mode 2, unit scales and no offsets. These are the arguments most tests share.
  bool Load(const std::vector<uint8_t>& bytes, uint8_t mode = 2, double sx = 1, double sy = 1,
            double sz = 1, int32_t ox = 0, int32_t oy = 0, int32_t oz = 0) {
    // Arrays from an earlier Load are freed first, so one test may load several times into the
    // same record, as MappingModes does.
    FreeObjectArrays(Obj);
    return Engine.LoadObject(bytes.data(), bytes.size(), Obj, mode, sx, sy, sz, ox, oy, oz);
  }
};

// EXPECT rather than ASSERT, so a wrong triple reports every component that differs, not just the
// first.
void ExpectTriple(const TTriple& t, int32_t x, int32_t y, int32_t z) {
  EXPECT_EQ(t.x, x);
  EXPECT_EQ(t.y, y);
  EXPECT_EQ(t.z, z);
}

// Vertex 2 (10,0,0) plus offsets (3,4,5) is stored as (13,4,5). Under mode 2 its planar
// coordinates are 13/1 - 3 + 128 = 138 and 4/1 - 4 + 128 = 128. CenterX and CenterY are half of
// the 320 x 200 engine.
TEST_F(Vek3DeLoad, FlatTriangleFillsTheRecord) {
  ASSERT_TRUE(Load(MakeV3D({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{1, 2, 3}}), 2, 1, 1, 1, 3, 4, 5));
  EXPECT_EQ(Obj.VertexCount, 3);
  EXPECT_EQ(Obj.FaceCount, 1);
  EXPECT_EQ(Obj.FaceCountCopy, 1);
  ExpectTriple(Obj.Vertices[1], 13, 4, 5);
  // Face corners stay 1-based as in the file data.
  ExpectTriple(Obj.Faces[0], 1, 2, 3);
  // (10,0,0) x (0,10,0) = (0,0,100), which already has length 100, so all three corners get it
  // unchanged.
  for (int i = 0; i < 3; ++i) ExpectTriple(Obj.Normals[i], 0, 0, 100);
  EXPECT_EQ(Obj.Reserved, 200);
  EXPECT_EQ(Obj.CenterX, 160);
  EXPECT_EQ(Obj.CenterY, 100);
  EXPECT_EQ(Obj.FaceMode, 0);
  EXPECT_EQ(Obj.Visible, 1);
  EXPECT_EQ(Obj.BaseX, 3);
  EXPECT_EQ(Obj.BaseY, 4);
  EXPECT_EQ(Obj.BaseZ, 5);
  EXPECT_EQ(Obj.PosX, 0);
  EXPECT_EQ(Obj.AngleY, 0);
  EXPECT_EQ(Obj.Texture, nullptr);
  // Offsets are taken back after the planar division.
  ExpectTriple(Obj.TexCoords[1], 138, 128, 0);
}

TEST_F(Vek3DeLoad, VertexNormalRules) {
  // Vertex 1: a flat triangle (0,0,100) plus a degenerate triangle naming it
  // twice, counted once: mean (0,0,50). Vertex 5 is used by no triangle.
  ASSERT_TRUE(Load(MakeV3D({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {20, 20, 20}, {5, 5, 5}},
                           {{1, 2, 3}, {1, 1, 4}})));
  ExpectTriple(Obj.Normals[0], 0, 0, 50);
  ExpectTriple(Obj.Normals[1], 0, 0, 100);
  // Vertex 4 appears only in the degenerate face {1,1,4}. Its zero cross product averages to
  // (0,0,0).
  ExpectTriple(Obj.Normals[3], 0, 0, 0);
  // An unused vertex also gets the zero normal instead of a division by a count of zero.
  ExpectTriple(Obj.Normals[4], 0, 0, 0);
}

TEST_F(Vek3DeLoad, AtMostHundredNormalsAndTheLastTakesTheHundredthPlace) {
  // Hub vertex 1 in 120 triangles: 99 with (0,0,100), 20 with (0,100,0) and
  // the last with (100,0,0). Kept: the first 99 and the last.
  std::vector<std::array<int32_t, 3>> faces(99, {1, 2, 3});
  faces.insert(faces.end(), 20, {1, 4, 2});
  faces.push_back({1, 3, 4});
  ASSERT_TRUE(Load(MakeV3D({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}}, faces)));
  // The mean of the kept 100 normals is (99 * (0,0,100) + (100,0,0)) / 100 = (1,0,99). The twenty
  // (0,100,0) triangles leave no trace.
  ExpectTriple(Obj.Normals[0], 1, 0, 99);
}

TEST_F(Vek3DeLoad, ScaleFactorsAreSinglePrecisionAndRoundHalvesToEven) {
  // 5 * 0.1f is just above 0.5; in double 5 * 0.1 would round to 0.
  ASSERT_TRUE(Load(MakeV3D({{5, 5, 7}}, {{1, 1, 1}}), 2, 0.1, 0.5, 0.5));
  // 5 * 0.5 = 2.5 goes to the even 2, and 7 * 0.5 = 3.5 goes to the even 4.
  ExpectTriple(Obj.Vertices[0], 1, 2, 4);
}

TEST_F(Vek3DeLoad, MappingModes) {
  // Scaled and offset: x = 15 + 5 = 20, y = 20 + 7 = 27, z = 60 + 9 = 69.
  const auto bytes = MakeV3D({{10, 20, 30}, {10, 0, 0}, {0, 10, 0}}, {{1, 2, 3}},
                             {{-3, 300}, {0, 0}, {0, 0}});
  struct Row {
    uint8_t Mode;
    int32_t U, V;
  };
  // The modes differ in which scaled axes feed U and V, and in sign. 3 uses x and z, where 69/2 =
  // 34.5 goes to the even 34. 4 swaps in z for U. 5 and 6 negate x. Each axis drops its offset and
  // adds 128.
  const Row rows[] = {
      {0, -3, 300},                     // stored pairs
      {2, 13 - 5 + 128, 27 - 7 + 128},  // 20/1.5 = 13.3
      {3, 13 - 5 + 128, 34 - 9 + 128},  // 69/2 = 34.5 rounds to 34
      {4, 34 - 9 + 128, 27 - 7 + 128},
      {5, -13 - 5 + 128, 27 - 7 + 128},
      {6, -13 - 5 + 128, 34 - 9 + 128},
      {7, 0, 0},  // no mapping
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.Mode));
    // Scales 1.5, 1, 2 and offsets 5, 7, 9 are applied on every reload, so each mode sees the same
    // stored vertices.
    ASSERT_TRUE(Load(bytes, r.Mode, 1.5, 1, 2, 5, 7, 9));
    ExpectTriple(Obj.Vertices[0], 20, 27, 69);
    ExpectTriple(Obj.TexCoords[0], r.U, r.V, 0);
  }
  // Without offsets: file x 10 scales to 15 and maps back to texel 138.
  ASSERT_TRUE(Load(bytes, 2, 1.5, 1, 1));
  EXPECT_EQ(Obj.Vertices[1].x, 15);
  EXPECT_EQ(Obj.TexCoords[1].x, 138);
  // Mode 1 derives each vertex's pair from its normal's x and y plus 128, not from its position.
  ASSERT_TRUE(Load(bytes, 1, 1.5, 1, 2, 5, 7, 9));
  for (int i = 0; i < 3; ++i)
    ExpectTriple(Obj.TexCoords[i], Obj.Normals[i].x + 128, Obj.Normals[i].y + 128, 0);
}

TEST_F(Vek3DeLoad, MalformedDataIsRejected) {
  const auto good = MakeV3D({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{1, 2, 3}}, {{1, 2}, {3, 4}, {5, 6}});
  // Keeps the first n bytes of the good data. The sizes below count 4 header bytes, 6 bytes per
  // vertex and 6 per face, so 4 + 18 + 5 stops one byte inside the face.
  auto truncated = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  struct Row {
    const char* What;
    std::vector<uint8_t> Bytes;
    uint8_t Mode;
    bool Ok;
  };
  const Row rows[] = {
      {"empty", {}, 2, false},
      {"three bytes", truncated(3), 2, false},
      {"no vertices", MakeV3D({}, {{1, 1, 1}}), 2, false},
      {"no faces", MakeV3D({{0, 0, 0}}, {}), 2, false},
      {"negative count", {0xFF, 0xFF, 1, 0}, 2, false},
      {"vertex number 0", MakeV3D({{0, 0, 0}, {1, 0, 0}}, {{1, 0, 2}}), 2, false},
      {"vertex number V+1", MakeV3D({{0, 0, 0}, {1, 0, 0}}, {{1, 2, 3}}), 2, false},
      {"negative vertex number", MakeV3D({{0, 0, 0}}, {{1, 1, -1}}), 2, false},
      {"faces cut short", truncated(4 + 18 + 5), 2, false},
      {"faces whole, no pairs", truncated(4 + 18 + 6), 2, true},
      {"pairs cut short", truncated(good.size() - 1), 0, false},
      {"pairs whole", good, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.What);
    T3DObject o{};
    // A non-zero starting count shows that a failed load resets the record rather than leaving
    // what it held.
    o.VertexCount = 77;
    // An empty row passes a null pointer explicitly, so the null-data case is covered whatever
    // data() returns for an empty vector.
    const bool ok = Engine.LoadObject(r.Bytes.empty() ? nullptr : r.Bytes.data(), r.Bytes.size(), o,
                                      r.Mode, 1, 1, 1, 0, 0, 0);
    EXPECT_EQ(ok, r.Ok);
    if (!ok) {
      EXPECT_EQ(o.VertexCount, 0);
      EXPECT_EQ(o.FaceCount, 0);
      EXPECT_EQ(o.Vertices, nullptr);
      EXPECT_EQ(o.Faces, nullptr);
      EXPECT_EQ(o.ScreenVertices, nullptr);
    }
    // Freed on both outcomes: a successful row allocates, and a rejected one leaves null arrays.
    FreeObjectArrays(o);
  }
}

TEST_F(Vek3DeLoad, OutOfRangeScalesGiveDefinedCoordinates) {
  const auto bytes = MakeV3D({{7, -7, 1}}, {{1, 1, 1}});
  // 7 * 1e300 cannot fit an int32, a NaN scale has no value, and a zero scale yields 0. All three
  // coordinates must come out 0. Mode 6 then gives -0 - 0 + 128 and 0 - 0 + 128.
  ASSERT_TRUE(Load(bytes, 6, 1e300, NAN, 0));
  ExpectTriple(Obj.Vertices[0], 0, 0, 0);
  ExpectTriple(Obj.TexCoords[0], 128, 128, 0);
}

// The vertex normals exactly as described: scan every triangle for every
// vertex, keep at most 100, sum in single precision in gathered order.
std::vector<TTriple> ReferenceNormals(const T3DObject& o) {
  std::vector<TTriple> out;
  for (int32_t v = 1; v <= o.VertexCount; ++v) {
    // A fixed 100 slots, the same cap the loader is expected to keep.
    float gathered[100][3];
    int32_t n = 0;
    for (int32_t f = 0; f < o.FaceCount; ++f) {
      const TTriple& t = o.Faces[f];
      if (t.x != v && t.y != v && t.z != v) continue;
      // Face numbers are 1-based, so each is reduced by one to index the vertex array.
      const TTriple& p0 = o.Vertices[t.x - 1];
      const TTriple& p1 = o.Vertices[t.y - 1];
      const TTriple& p2 = o.Vertices[t.z - 1];
      // The cross product is taken in int32 on the stored, already scaled vertices, then converted
      // to float.
      const float nx = static_cast<float>((p1.y - p0.y) * (p2.z - p0.z) - (p1.z - p0.z) * (p2.y - p0.y));
      const float ny = static_cast<float>((p1.z - p0.z) * (p2.x - p0.x) - (p1.x - p0.x) * (p2.z - p0.z));
      const float nz = static_cast<float>((p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x));
      float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      // A degenerate face has zero length. Dividing by 1 lets it contribute a zero vector instead
      // of NaN.
      if (len == 0) len = 1;
      // Once 100 normals are gathered, each later triangle overwrites slot 99. So the last
      // triangle, not the hundredth, holds the final place.
      const int32_t slot = n < 100 ? n++ : 99;
      gathered[slot][0] = nx * 100.0f / len;
      gathered[slot][1] = ny * 100.0f / len;
      gathered[slot][2] = nz * 100.0f / len;
    }
    float s[3] = {0, 0, 0};
    // The sum runs in gathering order in float. Float addition is not associative, so another
    // order could change the rounded result.
    for (int32_t k = 0; k < n; ++k)
      for (int c = 0; c < 3; ++c) s[c] += gathered[k][c];
    // With no triangles the divisor is 1, giving a zero normal.
    const float d = static_cast<float>(n == 0 ? 1 : n);
    // nearbyint uses the current rounding mode, by default round half to even, like the loader's
    // other roundings.
    out.push_back({static_cast<int32_t>(std::nearbyint(s[0] / d)),
                   static_cast<int32_t>(std::nearbyint(s[1] / d)),
                   static_cast<int32_t>(std::nearbyint(s[2] / d))});
  }
  return out;
}

TEST_F(Vek3DeLoad, VertexNormalsMatchTheFullScanOnARandomMesh) {
  // A fixed seed keeps the mesh, and the expected normals, the same on every run.
  std::mt19937 rng(4);
  std::uniform_int_distribution<int32_t> coord(-500, 500);
  const int32_t V = 80;
  std::vector<std::array<int32_t, 3>> verts(V);
  for (auto& v : verts) v = {coord(rng), coord(rng), coord(rng)};
  std::uniform_int_distribution<int32_t> pick(1, V);
  std::vector<std::array<int32_t, 3>> faces;
  for (int f = 0; f < 900; ++f) {
    // Vertex 1 is a hub of about 300 triangles; some corners repeat.
    const int32_t a = f % 3 == 0 ? 1 : pick(rng);
    // When f is a multiple of 17 the third corner repeats the first, making a degenerate face.
    faces.push_back({a, pick(rng), f % 17 == 0 ? a : pick(rng)});
  }
  // Uneven, non-integer scales make the stored vertices rounded values. The reference reads those
  // stored values, not the file's.
  ASSERT_TRUE(Load(MakeV3D(verts, faces), 3, 1.37, 0.61, 2.2));
  const auto expected = ReferenceNormals(Obj);
  for (int32_t i = 0; i < V; ++i) {
    SCOPED_TRACE(i);
    ExpectTriple(Obj.Normals[i], expected[i].x, expected[i].y, expected[i].z);
  }
}

}  // namespace

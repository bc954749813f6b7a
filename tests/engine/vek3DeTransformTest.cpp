// Fixed-point rotation stages, projection roundings and the vertex and
// normal passes.
#include <gtest/gtest.h>

#include <climits>

#include "engine/vek3De.h"
#include "engine/vek3DePipeline.h"
#include "tests/engine/V3DBytes.h"

namespace {

class Vek3DeTransform : public ::testing::Test {
 protected:
  // The same engine setup as the load tests, so centre, focal length and tables match.
  Tvek3D Engine{320, 200, 32, 0, 199, 0, 319};
  void TearDown() override { Engine.Clear(); }
};

bool Same(const TTriple& a, const TTriple& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// FineSin and FineCos are scaled to 1024, with 9000 steps a quarter turn. 1024 * sin 45 degrees =
// 724.08 is stored as 724. The byte tables are scaled to 128 and indexed by whole degrees.
TEST_F(Vek3DeTransform, CreateTablesAndView) {
  EXPECT_EQ(FineCos[0], 1024);
  EXPECT_EQ(FineSin[0], 0);
  EXPECT_EQ(FineSin[9000], 1024);
  EXPECT_EQ(FineCos[9000], 0);
  EXPECT_EQ(FineSin[3000], 512);
  EXPECT_EQ(FineSin[4500], 724);
  EXPECT_EQ(FineCos[4500], 724);
  EXPECT_EQ(FineSin[27000], -1024);
  EXPECT_EQ(Engine.SinTable[90], 128);
  EXPECT_EQ(Engine.CosTable[0], 128);
  EXPECT_EQ(Engine.SinTable[30], 64);
  EXPECT_EQ(Engine.View.Focal, 400);
  EXPECT_EQ(Engine.View.CamAngleX, 0);
  EXPECT_EQ(ViewBottom, 199);
  EXPECT_EQ(ViewRight, 319);
  EXPECT_EQ(WrapAngle(36000), 0);
  EXPECT_EQ(WrapAngle(-1), 35999);
  // INT32_MIN % 36000 is negative in C++. Adding 36000 gives the in-range equal, which WrapAngle
  // must match without overflowing.
  EXPECT_EQ(WrapAngle(INT32_MIN), WrapAngle(INT32_MIN % 36000 + 36000));
}

TEST_F(Vek3DeTransform, RotationStages) {
  struct Row {
    char Stage;
    int32_t Angle;
    TTriple In, Out;
  };
  // Stages shift right by 10 after multiplying. An arithmetic shift floors, so 724 >> 10 is 0 but
  // -724 >> 10 is -1.
  const Row rows[] = {
      {'Y', 9000, {1, 0, 0}, {0, 0, 1}},
      {'Y', 9000, {0, 0, 1}, {-1, 0, 0}},
      {'Y', 4500, {1, 0, 0}, {0, 0, 0}},  // 724 >> 10 rounds down
      {'Y', 4500, {-1, 0, 0}, {-1, 0, -1}},
      {'X', 9000, {0, 1, 0}, {0, 0, -1}},
      {'X', 9000, {0, 0, 1}, {0, 1, 0}},
      {'Z', 9000, {1, 0, 0}, {0, -1, 0}},
      {'Z', 9000, {0, 1, 0}, {1, 0, 0}},
      {'Z', 0, {100000, -7, 3}, {100000, -7, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Stage << r.Angle);
    TTriple p = r.In;
    const int32_t s = FineSin[r.Angle], c = FineCos[r.Angle];
    if (r.Stage == 'Y') StageY(p, s, c);
    if (r.Stage == 'X') StageX(p, s, c);
    if (r.Stage == 'Z') StageZ(p, s, c);
    EXPECT_TRUE(Same(p, r.Out)) << p.x << "," << p.y << "," << p.z;
  }
}

// x is scaled by Focal / (z + Focal) and rounded half to even, while y is truncated toward zero.
// For example, 7 * 400 / 1600 = 1.75 gives x 2 and y -1 for -7.
TEST_F(Vek3DeTransform, ProjectionRoundings) {
  struct Row {
    int32_t Focal;
    TTriple In;
    int32_t X, Y;  // offsets from the centre
  };
  const Row rows[] = {
      {400, {100, 50, 0}, 100, 50},
      {400, {100, -50, 400}, 50, -25},
      {400, {1, 1, 400}, 0, 0},  // 0.5 to even; y truncated
      {400, {3, 3, 400}, 2, 1},
      {400, {-3, -3, 400}, -2, -1},
      {400, {5, 7, 1200}, 1, 1},    // 1.25, 1.75
      {400, {7, -7, 1200}, 2, -1},  // 1.75, -1.75
      {400, {5, 7, -400}, 2000, 2800},  // no division
      {1, {INT32_MIN, INT32_MIN, -401}, INT32_MIN, INT32_MIN},  // quotient 2^31 wraps
  };
  // ProjectPoint reads the centre from the global CurrentObject and the focal length from
  // CurrentView, so both are set here.
  CurrentObject.CenterX = 160;
  CurrentObject.CenterY = 100;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.In.x << "," << r.In.y << "," << r.In.z);
    CurrentView.Focal = r.Focal;
    const TTriple s = ProjectPoint(r.In);
    // WrapAdd adds the centre the same way, so rows near the int32 limits compare in full.
    EXPECT_EQ(s.x, WrapAdd(r.X, 160));
    EXPECT_EQ(s.y, WrapAdd(r.Y, 100));
    EXPECT_EQ(s.z, r.In.z);
  }
}

TEST_F(Vek3DeTransform, ProjectNormal) {
  struct Row {
    TTriple In;
    int32_t U, V;
  };
  // For (100,0,0): 128 + 112.5, and 112.5 goes to the even 112, giving 240. (-100,-100,0) gives
  // 128 - 112 = 16 on both axes.
  const Row rows[] = {
      {{100, 0, 0}, 240, 128},  // 112.5 to even
      {{0, 100, 0}, 128, 240},
      {{0, 0, -100}, 128, 128},
      {{-100, -100, 0}, 16, 16},
      {{1, 2, -400}, 128 + 450, 128 + 900},
  };
  for (const Row& r : rows) {
    const TTriple e = ProjectNormal(r.In);
    EXPECT_EQ(e.x, r.U);
    EXPECT_EQ(e.y, r.V);
    EXPECT_EQ(e.z, r.In.z);
  }
}

// Loads a four-vertex, two-triangle mesh at unit scale before each test and frees it afterwards.
class Vek3DePasses : public Vek3DeTransform {
 protected:
  T3DObject Obj{};
  void SetUp() override {
    const auto bytes = MakeV3D({{10, 0, 0}, {0, 20, 0}, {0, 0, 30}, {-40, 50, 60}}, {{1, 2, 3}, {1, 3, 4}});
    ASSERT_TRUE(Engine.LoadObject(bytes.data(), bytes.size(), Obj, 2, 1, 1, 1, 0, 0, 0));
  }
  void TearDown() override {
    FreeObjectArrays(Obj);
    Vek3DeTransform::TearDown();
  }
  std::vector<TTriple> Screen() {
    CurrentView = Engine.View;
    // The passes work on the globals. The results are read back through Obj, so they are written
    // through array pointers the copy shares with Obj.
    CurrentObject = Obj;
    // The registers must be loaded from the current view and object before VertexPass and
    // NormalPass use them.
    LoadTransformRegisters();
    VertexPass();
    NormalPass();
    return std::vector<TTriple>(Obj.ScreenVertices, Obj.ScreenVertices + Obj.VertexCount);
  }
};

TEST_F(Vek3DePasses, TranslationFollowsTheObjectRotation) {
  Obj.AngleY = 9000;
  Obj.PosX = 5;
  Obj.PosZ = 100;
  Screen();
  // (10,0,0) turns to (0,0,10), then moves to (5,0,110): 5*400/510 = 3.9.
  EXPECT_TRUE(Same(Obj.ScreenVertices[0], {164, 100, 110}));
  // (0,0,30) turns to (-30,0,0) -> (-25,0,100): -25*400/500 = -20.
  EXPECT_TRUE(Same(Obj.ScreenVertices[2], {140, 100, 100}));
}

TEST_F(Vek3DePasses, CameraPositionIsTakenOffBeforeTheObjectTurns) {
  Obj.AngleY = 9000;
  Engine.View.CamX = 10;
  Screen();
  // Vertex 1 (10,0,0) minus CamX 10 is the origin before the quarter turn, so it lands on the
  // centre with depth 0.
  EXPECT_TRUE(Same(Obj.ScreenVertices[0], {160, 100, 0}));
  // The normals are turned without the camera position.
  CurrentObject = Obj;
  EXPECT_TRUE(Same(Obj.EnvCoords[0], ProjectNormal(TransformPoint(Obj.Normals[0]))));
}

TEST_F(Vek3DePasses, ObjectAndCameraTurnsCancelAndKeepTheShape) {
  // A quarter turn of the object and three quarters of the camera about the
  // same axis are exact and cancel only if the camera turns the object-turned
  // depth.
  const auto plain = Screen();
  Obj.AngleY = 9000;
  Engine.View.CamAngleY = 27000;
  const auto turned = Screen();
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(Same(plain[i], turned[i])) << i;
}

TEST_F(Vek3DePasses, AnglesOutsideTheRangeWrap) {
  Obj.AngleY = 9000;
  Obj.AngleX = 1234;
  Engine.View.CamAngleZ = 500;
  const auto inRange = Screen();
  Obj.AngleY = 9000 + 36000 * 5;
  Obj.AngleX = 1234 - 36000;
  Engine.View.CamAngleZ = 500 - 72000;
  const auto wrapped = Screen();
  for (size_t i = 0; i < inRange.size(); ++i) EXPECT_TRUE(Same(inRange[i], wrapped[i])) << i;
  // A full turn is no turn at all.
  Obj.AngleY = 36000;
  // (INT32_MIN + 1) % 36000 is negative, so subtracting it moves toward zero. That gives a
  // multiple of 36000 close to INT32_MIN without overflow.
  Obj.AngleX = INT32_MIN + 1 - (INT32_MIN + 1) % 36000;  // a multiple of 36000
  Engine.View.CamAngleZ = 0;
  const auto fullTurn = Screen();
  Obj.AngleY = Obj.AngleX = 0;
  const auto none = Screen();
  for (size_t i = 0; i < none.size(); ++i) EXPECT_TRUE(Same(none[i], fullTurn[i])) << i;
}

}  // namespace

// Face pass, visibility, light, depth ordering and the engine's life cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "engine/vek3De.h"
#include "engine/vek3DePipeline.h"
#include "tests/engine/V3DBytes.h"

namespace {

// Record is a plain draw routine that takes no arguments, so it copies the global PolyFace into
// this list each time the engine would draw a face.
std::vector<TPolyFace> Drawn;
void Record() { Drawn.push_back(PolyFace); }

int32_t SortCalls = 0;
// Forwards to SortFarFirst while counting calls, so a test can tell whether Render sorted at all.
void CountingSort(TSortEntry* e, int32_t lo, int32_t hi) {
  ++SortCalls;
  SortFarFirst(e, lo, hi);
}

// Sum of the three corner depths, which matches the sort keys checked in these tests; for example
// depths 10, 10, 10 give 30.
int32_t KeyOf(const TPolyFace& f) { return f.Vertex[0].z + f.Vertex[1].z + f.Vertex[2].z; }

// One triangle per entry: the corners (0,0), (0,10), (10,0) in object x/y,
// which with zero angles run counter-clockwise on screen, at the given depths.
std::vector<uint8_t> Triangles(const std::vector<std::array<int32_t, 3>>& depths) {
  std::vector<std::array<int32_t, 3>> verts, faces;
  for (const auto& d : depths) {
    const int32_t n = static_cast<int32_t>(verts.size());
    verts.push_back({0, 0, d[0]});
    verts.push_back({0, 10, d[1]});
    verts.push_back({10, 0, d[2]});
    faces.push_back({n + 1, n + 2, n + 3});
  }
  return MakeV3D(verts, faces);
}

// The engine covers rows 0 to 199 and columns 0 to 319. TearDown frees every slot and clears the
// engine, so each test starts with an empty list.
class Vek3DeEngine : public ::testing::Test {
 protected:
  Tvek3D Engine{320, 200, 32, 0, 199, 0, 319};
  std::vector<T3DObject> Objs = std::vector<T3DObject>(4);
  std::vector<uint32_t> Target = std::vector<uint32_t>(320 * 200);
  std::vector<uint32_t> Texture = std::vector<uint32_t>(256 * 256, 0x00336699u);

  void SetUp() override {
    Drawn.clear();
    SetTargetBuffer(Target.data());
  }
  void TearDown() override {
    for (auto& o : Objs) FreeObjectArrays(o);
    Engine.Clear();
    SetTargetBuffer(nullptr);
  }
  T3DObject& Load(size_t slot, const std::vector<uint8_t>& bytes) {
    // A load that fails is reported, but the slot is still returned.
    EXPECT_TRUE(Engine.LoadObject(bytes.data(), bytes.size(), Objs[slot], 2, 1, 1, 1, 0, 0, 0));
    return Objs[slot];
  }
  // Lists the object, prepares, and records its faces instead of drawing them.
  void ListRecorded(T3DObject& o, bool zbuffer, bool drawAll, uint8_t type = 1) {
    Engine.AddObject(&o, type, Texture.data(), 0);
    Engine.Prepare(zbuffer, drawAll);
    // Prepare chooses the draw routine, so the recording routine has to be installed after it.
    o.DrawRoutine = Record;
  }
};

// The counter-clockwise corners face front and the same corners reversed face back. Collinear or
// coincident corners, with zero area, count as front.
TEST(Vek3DeFaces, BackFaceOrder) {
  struct Row {
    int32_t x0, y0, x1, y1, x2, y2;
    bool Front;
  };
  const Row rows[] = {
      {0, 0, 0, 10, 10, 0, true},
      {0, 0, 10, 0, 0, 10, false},
      {0, 0, 5, 5, 10, 10, true},  // collinear
      {3, 3, 3, 3, 3, 3, true},
  };
  for (const Row& r : rows) {
    TPolyVertex t[3]{};
    t[0].x = r.x0, t[0].y = r.y0, t[1].x = r.x1, t[1].y = r.y1, t[2].x = r.x2, t[2].y = r.y2;
    EXPECT_EQ(FrontFacing(t), r.Front) << r.x1 << "," << r.y1;
  }
  // Far-flung corners wrap in 32 bits rather than trap.
  TPolyVertex far[3]{};
  // Only the absence of a trap is checked; the result is ignored.
  far[0].x = INT32_MIN, far[1].x = INT32_MAX, far[1].y = 5, far[2].y = INT32_MAX;
  (void)FrontFacing(far);
}

// A face counts as off screen only when all three corners lie beyond the same edge. Corners beyond
// different edges, or one on column 0, keep it.
TEST(Vek3DeFaces, OffScreenCodes) {
  ViewTop = 0, ViewBottom = 199, ViewLeft = 0, ViewRight = 319;
  struct Row {
    int32_t x0, y0, x1, y1, x2, y2;
    bool Off;
  };
  const Row rows[] = {
      {-5, 10, -1, 50, -100, 100, true},    // all left
      {-5, 10, 400, 10, 100, 100, false},   // left and right
      {10, -1, 200, -9, 300, -100, true},   // all above
      {10, 200, 20, 300, 30, 250, true},    // all below
      {320, 0, 330, 50, 999, 199, true},    // all right
      {0, 10, -5, 20, -5, 30, false},       // one on the left column
      {-5, 50, 50, -5, 400, 400, false},    // beyond different edges
      {-5, -5, 400, -5, 100, -1, true},     // all above, from both sides
  };
  for (const Row& r : rows) {
    TPolyVertex t[3]{};
    t[0].x = r.x0, t[0].y = r.y0, t[1].x = r.x1, t[1].y = r.y1, t[2].x = r.x2, t[2].y = r.y2;
    EXPECT_EQ(OffScreen(t), r.Off) << r.x0 << "," << r.y0;
  }
}

// Each row pins CornerIntensity at one notable point: in range, out of range, where the arithmetic
// wraps, at the light itself and with negative inputs.
TEST(Vek3DeFaces, LightIntensities) {
  struct Row {
    int32_t x, y, z;
    TTriple E;
    int32_t I;
  };
  const Row rows[] = {
      {100, 0, -150, {128, 128, 0}, 102},     // 128 * 0.8
      {-600, 0, -150, {128, 128, 0}, 26},     // 128 * 0.2, beyond the range
      {-3000, 0, -150, {128, 128, 0}, 128},   // 640 wraps
      {0, 0, -150, {128, 128, 0}, 0},         // at the light: NaN
      {100, 0, -150, {-128, 0, 0}, 0},        // negative
      {0, 100, -150, {0, 50, 7}, 40},         // 50 * 0.8
      {50000, 0, 0, {128, 128, 128}, 0},      // q wraps negative
  };
  ASSERT_EQ(LightZ, -150);
  for (const Row& r : rows) EXPECT_EQ(CornerIntensity(r.x, r.y, r.z, r.E), r.I) << r.x;
}

// SortFarFirst must leave keys non-increasing and SortNearFirst non-decreasing over the inclusive
// range lo to hi. Trials 0 to 2 use keys from -20 to 20 with many duplicates, trials 3 and 4 the
// whole int32 range, and trial 5 a single repeated key.
TEST(Vek3DeFaces, BothSortsOrderAnyKeysInPlace) {
  std::mt19937 rng(7);
  std::vector<TPolyFace> faces(500);
  for (int trial = 0; trial < 6; ++trial) {
    std::vector<TSortEntry> e(faces.size());
    std::uniform_int_distribution<int32_t> key(trial < 3 ? -20 : INT32_MIN, trial < 3 ? 20 : INT32_MAX);
    for (size_t i = 0; i < e.size(); ++i) e[i] = {trial == 5 ? 3 : key(rng), &faces[i]};
    auto check = [&](TSortRoutine sort, bool farFirst) {
      auto copy = e;
      sort(copy.data(), 0, static_cast<int32_t>(copy.size()) - 1);
      for (size_t i = 1; i < copy.size(); ++i)
        EXPECT_TRUE(farFirst ? copy[i - 1].Key >= copy[i].Key : copy[i - 1].Key <= copy[i].Key);
      // Entries move whole: every (key, face) pair is still there.
      auto pairs = [](std::vector<TSortEntry> v) {
        std::vector<std::pair<TPolyFace*, int32_t>> p;
        for (auto& x : v) p.push_back({x.Face, x.Key});
        std::sort(p.begin(), p.end());
        return p;
      };
      EXPECT_EQ(pairs(copy), pairs(e));
    };
    check(SortFarFirst, true);
    check(SortNearFirst, false);
  }
  // A long ordered run sorts without deep recursion.
  std::vector<TSortEntry> run(200000);
  // Keys i % 1000 * 1000 + i / 1000 form 200 ascending runs of 1000 entries, up to 999199.
  for (size_t i = 0; i < run.size(); ++i) run[i] = {static_cast<int32_t>(i % 1000 * 1000 + i / 1000), nullptr};
  SortFarFirst(run.data(), 0, static_cast<int32_t>(run.size()) - 1);
  EXPECT_TRUE(std::is_sorted(run.begin(), run.end(), [](auto& a, auto& b) { return a.Key > b.Key; }));
}

// Of five triangles, the one with a corner at -401 and the one with a corner at 32001 are dropped.
// The rest are drawn far first without a depth buffer: 32000 * 3 = 96000, then 0, then -400 * 3 =
// -1200.
TEST_F(Vek3DeEngine, DepthWindow) {
  T3DObject& o = Load(0, Triangles({{0, 0, -401}, {-400, -400, -400}, {32001, 0, 0},
                                    {32000, 32000, 32000}, {0, 0, 0}}));
  ListRecorded(o, false, true);
  Engine.Render();
  ASSERT_EQ(Drawn.size(), 3u);
  EXPECT_EQ(KeyOf(Drawn[0]), 96000);
  EXPECT_EQ(KeyOf(Drawn[1]), 0);
  EXPECT_EQ(KeyOf(Drawn[2]), -1200);
  // At -400 the corners are projected without a division.
  EXPECT_EQ(Drawn[2].Vertex[1].y, 100 + 4000);
  EXPECT_EQ(Drawn[2].Vertex[2].x, 160 + 4000);
  // The face after a dropped one is assembled whole.
  EXPECT_EQ(Drawn[1].Vertex[2].x, 170);
  EXPECT_EQ(Drawn[1].Vertex[2].u, 138);
}

// Keys are 30, 10 and 20. Without a depth buffer they are drawn far first, in descending order;
// with one they are drawn near first, in ascending order.
TEST_F(Vek3DeEngine, KeyOrderWithAndWithoutDepthBuffer) {
  for (bool zbuffer : {false, true}) {
    SCOPED_TRACE(zbuffer);
    Drawn.clear();
    T3DObject& o = Load(0, Triangles({{10, 10, 10}, {0, 5, 5}, {0, 0, 20}}));
    ListRecorded(o, zbuffer, false);
    Engine.Render();
    ASSERT_EQ(Drawn.size(), 3u);
    const std::vector<int32_t> keys = {KeyOf(Drawn[0]), KeyOf(Drawn[1]), KeyOf(Drawn[2])};
    EXPECT_EQ(keys, zbuffer ? std::vector<int32_t>({10, 20, 30}) : std::vector<int32_t>({30, 20, 10}));
    Engine.Clear();
    FreeObjectArrays(o);
  }
}

// The bias counts once per corner: -7 * 3 = -21 is added to each key, giving 10 - 21 = -11 and 30
// - 21 = 9 in near-first order.
TEST_F(Vek3DeEngine, DepthBiasMovesTheKey) {
  T3DObject& o = Load(0, Triangles({{10, 10, 10}, {0, 5, 5}}));
  o.DepthBias = -7;
  ListRecorded(o, true, false);
  ASSERT_EQ(Engine.UseZBuffer, true);
  Engine.Render();
  ASSERT_EQ(Drawn.size(), 2u);
  EXPECT_EQ(CurrentList.SortList[0].Key, 10 - 21);
  EXPECT_EQ(CurrentList.SortList[1].Key, 30 - 21);
}

// Without drawAll neither face is emitted, since one is clockwise and one is off screen, and then
// Render does not sort. SortRoutine is replaced after Prepare, which sets it.
TEST_F(Vek3DeEngine, CullingAndDrawAll) {
  // A clockwise face, and a face wholly left of the screen.
  const auto bytes = MakeV3D({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {-300, 0, 0}, {-300, 10, 0}, {-290, 0, 0}},
                             {{1, 2, 3}, {4, 5, 6}});
  for (bool all : {false, true}) {
    Drawn.clear();
    T3DObject& o = Load(0, bytes);
    SortCalls = 0;
    ListRecorded(o, false, all);
    SortRoutine = CountingSort;
    Engine.Render();
    EXPECT_EQ(Drawn.size(), all ? 2u : 0u);
    EXPECT_EQ(SortCalls, all ? 1 : 0);  // nothing to sort, no sort
    Engine.Clear();
    FreeObjectArrays(o);
  }
}

// Render type 7 gives face mode 8. Each corner's intensity is CornerIntensity at its screen x, y,
// z with the record's environment pair, and u is the record's texel x.
TEST_F(Vek3DeEngine, LitFacesCarryTheirCornerLight) {
  T3DObject& o = Load(0, Triangles({{0, 0, 0}}));
  ListRecorded(o, false, false, 7);
  EXPECT_EQ(o.FaceMode, 8);
  Engine.Render();
  ASSERT_EQ(Drawn.size(), 1u);
  for (int k = 0; k < 3; ++k) {
    const TPolyVertex& v = Drawn[0].Vertex[k];
    EXPECT_EQ(v.intensity, CornerIntensity(v.x, v.y, v.z, o.EnvCoords[k]));
    EXPECT_EQ(v.u, o.TexCoords[k].x);
  }
  EXPECT_GT(Drawn[0].Vertex[0].intensity, 0);
}

// With the depth buffer, Prepare swaps every textured routine for DrawTexturedDepth and the lit
// ones for DrawNothing, and the sort order follows the same switch. AddObject stores the tag as
// given.
TEST_F(Vek3DeEngine, RenderTypesAndTheDepthBufferSwitch) {
  const auto bytes = Triangles({{0, 0, 0}});
  struct Row {
    uint8_t Type;
    int32_t Mode;
    TDrawRoutine Plain, Depth;
  };
  const Row rows[] = {
      {0, 0, DrawNothing, DrawNothing},           {1, 5, DrawTextured, DrawTexturedDepth},
      {2, 6, DrawTextured, DrawTexturedDepth},    {3, 5, DrawTexturedFade, DrawTexturedDepth},
      {4, 6, DrawTexturedFade, DrawTexturedDepth}, {5, 5, DrawTexturedWide, DrawTexturedDepth},
      {6, 6, DrawTexturedWide, DrawTexturedDepth}, {7, 8, DrawLit, DrawNothing},
      {8, 9, DrawLit, DrawNothing},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.Type));
    for (bool zbuffer : {false, true}) {
      T3DObject& o = Load(0, bytes);
      Engine.AddObject(&o, r.Type, Texture.data(), 42);
      EXPECT_EQ(o.FaceMode, r.Mode);
      EXPECT_EQ(o.Tag, 42);
      EXPECT_EQ(o.DrawRoutine, r.Plain);
      Engine.Prepare(zbuffer, false);
      EXPECT_EQ(o.DrawRoutine, zbuffer ? r.Depth : r.Plain);
      EXPECT_EQ(SortRoutine, zbuffer ? SortNearFirst : SortFarFirst);
      Engine.Render();
      EXPECT_EQ(CurrentList.DrawnFaces, 1);  // type 0 is assembled like any other
      Engine.Clear();
      FreeObjectArrays(o);
    }
  }
  // A type above 8 leaves the mode and the routine as they were.
  T3DObject& o = Load(0, bytes);
  Engine.AddObject(&o, 9, Texture.data(), 0);
  EXPECT_EQ(o.FaceMode, 0);
  EXPECT_EQ(o.DrawRoutine, DrawNothing);
}

// Objects are linked in the order added, with both directions of the links set, and each face
// counts three vertices. Prepare sizes the face list to the total faces and the depth buffer to 2
// bytes a pixel, also counted in 4-byte words, and DepthBuffer aliases it. Clear empties the list
// and drops the buffer but keeps the view, camera and focal length.
TEST_F(Vek3DeEngine, ListBuffersAndClear) {
  T3DObject& a = Load(0, Triangles({{0, 0, 0}, {1, 1, 1}}));
  T3DObject& b = Load(1, Triangles({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
  Engine.AddObject(&a, 1, Texture.data(), 0);
  Engine.AddObject(&b, 2, Texture.data(), 0);
  EXPECT_EQ(Engine.NodeCount, 2);
  EXPECT_EQ(Engine.TotalFaces, 5);
  EXPECT_EQ(Engine.TotalVertices, 15);
  EXPECT_EQ(Engine.FirstNode->Obj, &a);
  EXPECT_EQ(Engine.FirstNode->Next, Engine.LastNode);
  EXPECT_EQ(Engine.LastNode->Prev, Engine.FirstNode);
  EXPECT_EQ(Engine.LastNode->Obj, &b);
  Engine.Prepare(true, false);
  EXPECT_EQ(Engine.FaceCapacity, 5);
  EXPECT_EQ(Engine.ZBufferBytes, 320 * 200 * 2);
  EXPECT_EQ(Engine.ZBufferWords, 320 * 200 / 2);
  EXPECT_EQ(DepthBuffer, Engine.ZBuffer);
  Engine.View.CamX = 9;
  Engine.Clear();
  EXPECT_EQ(Engine.FirstNode, nullptr);
  EXPECT_EQ(Engine.NodeCount, 0);
  EXPECT_EQ(Engine.TotalFaces, 0);
  EXPECT_EQ(Engine.ZBuffer, nullptr);
  EXPECT_FALSE(Engine.UseZBuffer);
  EXPECT_EQ(Engine.View.CamX, 9);
  EXPECT_EQ(Engine.View.Focal, 400);
}

// With nothing listed, Render does not touch the depth buffer. Once any object is listed, even an
// invisible one, Render resets every entry to 32767.
TEST_F(Vek3DeEngine, EmptyListLeavesTheDepthBuffer) {
  Engine.Prepare(true, false);
  std::fill_n(Engine.ZBuffer, 320 * 200, static_cast<int16_t>(5));
  Engine.Render();
  EXPECT_TRUE(std::all_of(Engine.ZBuffer, Engine.ZBuffer + 320 * 200, [](int16_t z) { return z == 5; }));
  // With an object listed, even an invisible one, each frame clears it.
  T3DObject& o = Load(0, Triangles({{0, 0, 0}}));
  o.Visible = 0;
  Engine.AddObject(&o, 1, Texture.data(), 0);
  Engine.Prepare(true, false);
  std::fill_n(Engine.ZBuffer, 320 * 200, static_cast<int16_t>(5));
  Engine.Render();
  EXPECT_TRUE(std::all_of(Engine.ZBuffer, Engine.ZBuffer + 320 * 200, [](int16_t z) { return z == 32767; }));
}

// An invisible object is neither drawn nor projected again, so its screen vertices keep their old
// values. Made visible again, it is projected with the camera moved 50 to the right, so 170
// becomes 120.
TEST_F(Vek3DeEngine, InvisibleObjectsKeepTheirScreenVertices) {
  T3DObject& o = Load(0, Triangles({{0, 0, 0}}));
  ListRecorded(o, false, false);
  Engine.Render();
  ASSERT_EQ(Drawn.size(), 1u);
  const TTriple before = o.ScreenVertices[2];
  EXPECT_EQ(before.x, 170);
  o.Visible = 0;
  Engine.View.CamX = 50;
  Engine.Render();
  EXPECT_EQ(Drawn.size(), 1u);
  EXPECT_EQ(CurrentList.DrawnFaces, 0);
  EXPECT_EQ(o.ScreenVertices[2].x, before.x);
  // The record's own fields are never written back.
  o.Visible = 1;
  Engine.Render();
  EXPECT_EQ(o.ScreenVertices[2].x, 120);
  EXPECT_EQ(Engine.DrawnFaces, 0);
}

// The sort routine is one global, so the other engine's Prepare without depth buffer makes this
// engine draw far first too.
TEST_F(Vek3DeEngine, PrepareOfOneEngineSetsTheOrderForBoth) {
  Tvek3D other(320, 200, 32, 0, 199, 0, 319);
  T3DObject& o = Load(0, Triangles({{10, 10, 10}, {0, 0, 0}}));
  ListRecorded(o, true, false);
  other.Prepare(false, false);
  Engine.Render();
  ASSERT_EQ(Drawn.size(), 2u);
  EXPECT_EQ(KeyOf(Drawn[0]), 30);  // far first now, despite the depth buffer
  other.Clear();
}

// The face list was sized for one face, so after the swap only one of the three faces is emitted.
TEST_F(Vek3DeEngine, FacesBeyondTheCapacityAreNotEmitted) {
  T3DObject& o = Load(0, Triangles({{0, 0, 0}}));
  ListRecorded(o, false, false);
  // The record grows after Prepare.
  T3DObject& big = Load(1, Triangles({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
  std::swap(o, big);
  o.DrawRoutine = Record;
  Engine.Render();
  EXPECT_EQ(Drawn.size(), 1u);
}

// The counts promise 3 vertices and 1 face but only one value follows, so LoadObject refuses. The
// listed record still goes through Prepare and Render and emits no face.
TEST_F(Vek3DeEngine, RejectedRecordsRenderAsNothing) {
  const std::vector<uint8_t> junk = {3, 0, 1, 0, 1, 2};
  T3DObject& o = Objs[0];
  EXPECT_FALSE(Engine.LoadObject(junk.data(), junk.size(), o, 2, 1, 1, 1, 0, 0, 0));
  Engine.AddObject(&o, 1, Texture.data(), 0);
  Engine.Prepare(true, false);
  Engine.Render();
  EXPECT_EQ(CurrentList.DrawnFaces, 0);
}

}  // namespace

// Engine speed on a torus of 5000 vertices and 10000 faces at 640 x 480 with
// the depth buffer: each stage of Render on its own, Render without and with
// rasterizing, and LoadObject of the same mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/vek3De.h"
#include "engine/vek3DePipeline.h"

namespace {

// Builds a torus in memory in the V3D layout and loads it into an engine at 640 x 480, then times
// each pass of Render on its own, Render as a whole and LoadObject. Scene owns the mesh bytes, the
// target, the texture and the object, and registers the target buffer. Begin copies the engine's
// view, list and object into the pipeline's globals and loads the transform registers; the pass
// benches call the passes directly and need this first. PerItem then turns the run time into
// seconds per vertex or per face.
constexpr int kW = 640, kH = 480;
constexpr int kRing = 100, kTube = 50;  // 5000 vertices, 10000 faces

// Writes only the low 16 bits, little-endian, so every count and coordinate must fit in 16 bits.
// The 10000 faces fit, and coordinates stay within ±170.
void Put(std::vector<uint8_t>& b, int32_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Layout: vertex count, face count, one x, y, z triple per vertex, then three 1-based vertex
// indices per face, two faces per quad.
std::vector<uint8_t> TorusV3D() {
  std::vector<uint8_t> b;
  Put(b, kRing * kTube);
  Put(b, kRing * kTube * 2);
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < kRing; ++i)
    for (int j = 0; j < kTube; ++j) {
      const double a = 2 * pi * i / kRing, t = 2 * pi * j / kTube;
      const double r = 120 + 50 * std::cos(t);
      Put(b, static_cast<int32_t>(std::lrint(r * std::cos(a))));
      Put(b, static_cast<int32_t>(std::lrint(50 * std::sin(t))));
      Put(b, static_cast<int32_t>(std::lrint(r * std::sin(a))));
    }
  // The modulo closes the torus, so the last ring and tube join the first: id(100, 0) = 0 * 50 + 0
  // + 1 = 1.
  auto id = [](int i, int j) { return (i % kRing) * kTube + (j % kTube) + 1; };
  for (int i = 0; i < kRing; ++i)
    for (int j = 0; j < kTube; ++j) {
      for (int32_t v : {id(i, j), id(i + 1, j), id(i + 1, j + 1)}) Put(b, v);
      for (int32_t v : {id(i, j), id(i + 1, j + 1), id(i, j + 1)}) Put(b, v);
    }
  return b;
}

struct Scene {
  std::vector<uint8_t> Bytes = TorusV3D();
  std::vector<uint32_t> Target = std::vector<uint32_t>(kW * kH);
  std::vector<uint32_t> Texture = std::vector<uint32_t>(256 * 256);
  Tvek3D Engine{kW, kH, 32, 0, kH - 1, 0, kW - 1};
  T3DObject Obj{};

  explicit Scene(uint8_t renderType) {
    // A multiplicative hash of the index; shifting right by 8 leaves 24-bit texels.
    for (size_t i = 0; i < Texture.size(); ++i) Texture[i] = static_cast<uint32_t>(i * 2654435761u) >> 8;
    SetTargetBuffer(Target.data());
    Engine.LoadObject(Bytes.data(), Bytes.size(), Obj, 2, 2, 2, 2, 0, 0, 0);
    Obj.AngleX = 6000;
    Obj.AngleY = 1500;
    Obj.PosZ = 250;
    Engine.AddObject(&Obj, renderType, Texture.data(), 0);
    Engine.Prepare(true, false);
  }
  ~Scene() {
    // The engine's list holds &Obj from AddObject, so the list is cleared before the object's
    // arrays are freed.
    Engine.Clear();
    FreeObjectArrays(Obj);
    SetTargetBuffer(nullptr);
  }
  void Begin() {
    CurrentView = Engine.View;
    CurrentList = Engine;
    CurrentObject = Obj;
    LoadTransformRegisters();
  }
};

// Seconds per item, shown with an SI prefix (15.7n is 15.7 ns).
void PerItem(benchmark::State& state, int64_t items, const char* name) {
  // kIsRate divides by the elapsed time to give items per second, and kInvert flips this to
  // seconds per item.
  state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations() * items),
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VertexPass(benchmark::State& state) {
  Scene s(1);
  s.Begin();
  for (auto _ : state) {
    // Reloading the registers every iteration means their setup is timed together with the vertex
    // pass.
    LoadTransformRegisters();
    VertexPass();
    benchmark::ClobberMemory();
  }
  PerItem(state, s.Obj.VertexCount, "time_per_vertex");
}
BENCHMARK(BM_VertexPass);

void BM_NormalPass(benchmark::State& state) {
  Scene s(2);
  s.Begin();
  for (auto _ : state) {
    NormalPass();
    benchmark::ClobberMemory();
  }
  PerItem(state, s.Obj.VertexCount, "time_per_vertex");
}
BENCHMARK(BM_NormalPass);

void BM_FacePass(benchmark::State& state) {
  Scene s(1);
  s.Begin();
  // Runs once before the loop so that FacePass works on transformed vertices.
  VertexPass();
  for (auto _ : state) {
    // Resets the count and both cursors, so every FacePass fills the lists from their start and
    // keeps the same faces.
    CurrentList.DrawnFaces = 0;
    SortCursor = CurrentList.SortList;
    FaceCursor = CurrentList.FaceList;
    FacePass();
    benchmark::ClobberMemory();
  }
  state.counters["faces_kept"] = CurrentList.DrawnFaces;
  PerItem(state, s.Obj.FaceCount, "time_per_face");
}
BENCHMARK(BM_FacePass);

// Render with every face's routine DrawNothing: clear, passes, sort, hand-over.
void BM_RenderWithoutRaster(benchmark::State& state) {
  Scene s(1);
  // Render still clears, runs the passes, sorts and hands over, but no face is rasterized.
  s.Obj.DrawRoutine = DrawNothing;
  for (auto _ : state) s.Engine.Render();
  state.counters["faces_drawn"] = CurrentList.DrawnFaces;
  PerItem(state, s.Obj.FaceCount, "time_per_face");
}
BENCHMARK(BM_RenderWithoutRaster);

void BM_Render(benchmark::State& state) {
  Scene s(1);
  for (auto _ : state) s.Engine.Render();
  state.counters["faces_drawn"] = CurrentList.DrawnFaces;
  PerItem(state, s.Obj.FaceCount, "time_per_face");
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

void BM_LoadObject(benchmark::State& state) {
  const std::vector<uint8_t> bytes = TorusV3D();
  Tvek3D engine(kW, kH, 32, 0, kH - 1, 0, kW - 1);
  for (auto _ : state) {
    // A fresh object each iteration; freeing its arrays inside the loop means each load allocates
    // again, and the free is timed too.
    T3DObject obj{};
    engine.LoadObject(bytes.data(), bytes.size(), obj, 1, 1.5, 1.5, 1.5, 0, 0, 0);
    benchmark::DoNotOptimize(obj.Normals);
    FreeObjectArrays(obj);
  }
}
BENCHMARK(BM_LoadObject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

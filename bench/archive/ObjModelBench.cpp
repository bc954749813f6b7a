// kelvra-archive's OBJ reader on a large model: a textured grid at the V3D
// format's limits (16512 vertices, 32512 triangles given as quads, fractional
// coordinates and texel coordinates as a modeller writes them), about 1.5 MB
// of text. The rate is of OBJ text read; the V3D writer's side is measured
// on the same model for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tools/archive/ObjModel.h"

namespace {

constexpr int kColumns = 128, kRows = 127;  // quads; each makes two triangles

std::string LargeObj() {
  std::string S = "# a grid\nmtllib grid.mtl\no Grid\n";
  char Line[96];
  for (int Y = 0; Y <= kRows; ++Y)
    for (int X = 0; X <= kColumns; ++X) {
      std::snprintf(Line, sizeof Line, "v %.6f %.6f %.6f\n", X * 2.503 - 160.0, Y * 1.997 - 127.0,
                    (X * Y % 17) * 0.731);
      S += Line;
    }
  for (int Y = 0; Y <= kRows; ++Y)
    for (int X = 0; X <= kColumns; ++X) {
      std::snprintf(Line, sizeof Line, "vt %.6f %.6f\n", X / double(kColumns), Y / double(kRows));
      S += Line;
    }
  S += "usemtl wood\ns 1\n";
  for (int Y = 0; Y < kRows; ++Y)
    for (int X = 0; X < kColumns; ++X) {
      const int A = Y * (kColumns + 1) + X + 1, B = A + 1, C = A + kColumns + 2, D = A + kColumns + 1;
      std::snprintf(Line, sizeof Line, "f %d/%d %d/%d %d/%d %d/%d\n", A, A, B, B, C, C, D, D);
      S += Line;
    }
  return S;
}

void ReadLargeObj(benchmark::State& State) {
  const std::string Obj = LargeObj();
  size_t Bytes = 0;
  for (auto _ : State) {
    const TTextForm Form = ObjToV3D(Obj, "grid.obj");
    if (!Form.Ok()) {
      State.SkipWithError(Form.Error.c_str());
      return;
    }
    Bytes = Form.Bytes.size();
    benchmark::DoNotOptimize(Form.Bytes.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Obj.size()));
  State.counters["obj_bytes"] = double(Obj.size());
  State.counters["v3d_bytes"] = double(Bytes);
}
BENCHMARK(ReadLargeObj)->Unit(benchmark::kMillisecond);

void WriteLargeObj(benchmark::State& State) {
  const TTextForm Form = ObjToV3D(LargeObj(), "grid.obj");
  size_t Text = 0;
  for (auto _ : State) {
    std::string Obj, Error;
    std::vector<std::string> Notes;
    V3DToObj(Form.Bytes.data(), Form.Bytes.size(), "GRID.V3D", Obj, Notes, Error);
    Text = Obj.size();
    benchmark::DoNotOptimize(Obj.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Text));
}
BENCHMARK(WriteLargeObj)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

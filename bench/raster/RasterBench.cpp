// Rasterizer throughput at 640 x 480.
//
// Workloads (fixed seed, built once):
//   W1  3000 textured triangles of mixed size (edge lengths log-uniform in
//       4..80 px, a few clipped at the frame edges), about 2.5 x overdraw,
//       drawn in random depth order with the depth test (DrawTexturedDepth);
//       the depth buffer is cleared outside the timed part.
//   W2  the same triangles sorted far to near, drawn without depth
//       (DrawTextured), the painter's order of the title engine.
//   W3  96 large triangles (legs of 300..500 px, centred in the frame's
//       middle half), about 10 x overdraw, texture coordinates at random,
//       drawn with DrawTextured: long spans, fill-bound.
// Texels step about one per pixel in W1/W2 and the texture coordinates stay
// inside 0..255, so SDL draws the same picture. Pixels counted are the span
// pixels inside the frame (tested pixels for W1).
//
// Reference points in the same run:
//   Plain/W1..W3    the same algorithm written the plain way (PlainLoop.h),
//                   checked to draw the same pixels and depths.
//   Fill/W1..W3     a constant-colour fill of exactly the spans the rasterizer
//                   draws, with 32-byte stores where the processor has AVX2:
//                   the store-bandwidth ceiling.
//   FillMasked/...  the same fill with 64-byte masked stores where the
//                   processor has AVX-512 (one store for a span of up to 16
//                   pixels): a tighter ceiling for short spans.
//   SDL/W2, SDL/W3  SDL2's software renderer (SDL_CreateSoftwareRenderer on a
//                   640 x 480 ARGB8888 surface, SDL_RenderGeometry with all
//                   triangles in one call, nearest sampling, no blending).
// The *_baseline runs draw with the library's plain kernels only, as a
// processor without AVX2 (or the browser build) would.
//
// After the table, paired rounds (--rounds=N, default 15; 0 skips them):
// each round times every contender on every workload one after another, in
// an order that rotates from round to round, taking the fastest of a few
// frames in thread CPU time; the ratios are formed within each round and
// printed as median [lowest..highest] over the rounds.
//
// For profilers: --profile=W1 (or W2, W3; add ",plain-kernels" or ",loop")
// draws that workload for --frames=N frames (default 300) and nothing else.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "raster/vekPolyFiller.h"
#include "raster/vekSpanCore.h"
#include "PlainLoop.h"

#ifdef KELVRA_BENCH_SDL
#include <SDL.h>
#endif

namespace {

constexpr int kW = 640, kH = 480;

struct Frame {
  std::vector<uint32_t> target = std::vector<uint32_t>(kW * kH);
  std::vector<int16_t> depth = std::vector<int16_t>(kW * kH, 32767);
  std::vector<uint32_t> texture = std::vector<uint32_t>(65536);
  Frame() {
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) texture[v * 256 + u] = static_cast<uint32_t>((u * 0x010203 + v * 0x030201) ^ (u * v)) & 0x00FFFFFFu;
  }
  void Bind() {
    SetScreenGeometry(kW, kH, 32, 4 * kW);
    SetClipRect(0, kH - 1, 0, kW - 1);
    SetTargetBuffer(target.data());
    SetDepthBuffer(depth.data());
  }
};

struct Rng {
  uint64_t s;
  uint32_t Next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 33);
  }
  double Uniform() { return Next() / 2147483648.0; }
  int Range(int lo, int hi) { return lo + static_cast<int>(Uniform() * (hi - lo + 1)); }
};

struct Workload {
  std::vector<TPolyFace> faces;
  std::vector<std::pair<int32_t, int32_t>> spans;  // (row start index, length) inside the frame
  int64_t pixels = 0;
  bool depth = false;  // drawn with the depth test
};

TPolyFace MakeFace(Rng& rng, int minLeg, int maxLeg, bool fullTexture, const uint32_t* texture) {
  TPolyFace f{};
  const double leg = std::exp(std::log(minLeg) + rng.Uniform() * (std::log(maxLeg) - std::log(minLeg)));
  const int margin = fullTexture ? -kH / 4 : 10;
  const int cx = rng.Range(-margin, kW + margin), cy = rng.Range(-margin, kH + margin);
  const int z = rng.Range(100, 30000);
  const int baseU = fullTexture ? 0 : rng.Range(0, std::max(0, 255 - static_cast<int>(leg)));
  const int baseV = fullTexture ? 0 : rng.Range(0, std::max(0, 255 - static_cast<int>(leg)));
  for (TPolyVertex& p : f.Vertex) {
    const double a = rng.Uniform() * 6.2831853, r = leg * (0.5 + 0.5 * rng.Uniform());
    p.x = cx + static_cast<int>(r * std::cos(a));
    p.y = cy + static_cast<int>(r * std::sin(a));
    p.z = z + rng.Range(-50, 50);
    p.u = fullTexture ? rng.Range(0, 255) : std::clamp(baseU + static_cast<int>(leg + r * std::cos(a)) / 2, 0, 255);
    p.v = fullTexture ? rng.Range(0, 255) : std::clamp(baseV + static_cast<int>(leg + r * std::sin(a)) / 2, 0, 255);
    p.intensity = 128;
  }
  f.Texture = texture;
  return f;
}

// The spans each face draws, taken from the rasterizer itself.
Workload* g_recording;
void RecordSpan(int32_t row) {
  const int32_t xl = std::max(EdgeA.x >> 16, ClipLeft), xr = std::min((EdgeB.x >> 16) - 1, ClipRight) + 1;
  if (row >= ClipTop && row <= ClipBottom && xr > xl) {
    g_recording->spans.push_back({row * kW + xl, xr - xl});
    g_recording->pixels += xr - xl;
  }
  SpanTextured(row);
}

void Record(Workload& w, Frame& frame) {
  g_recording = &w;
  frame.Bind();
  for (const TPolyFace& f : w.faces) {
    PolyFace = f;
    SpanRoutine = ClippedSpanRoutine = RecordSpan;
    FillTriangle();
  }
}

struct Workloads {
  Frame frame;
  Workload w1, w2, w3;
  Workloads() {
    Rng rng{12345};
    for (int i = 0; i < 3000; ++i) {
      TPolyFace f = MakeFace(rng, 4, 80, false, frame.texture.data());
      f.Draw = DrawTexturedDepth;
      w1.faces.push_back(f);
    }
    w1.depth = true;
    w2.faces = w1.faces;
    std::stable_sort(w2.faces.begin(), w2.faces.end(), [](const TPolyFace& a, const TPolyFace& b) { return a.Vertex[0].z > b.Vertex[0].z; });
    for (TPolyFace& f : w2.faces) f.Draw = DrawTextured;
    for (int i = 0; i < 96; ++i) {
      TPolyFace f = MakeFace(rng, 300, 500, true, frame.texture.data());
      f.Draw = DrawTextured;
      w3.faces.push_back(f);
    }
    Record(w1, frame);
    Record(w2, frame);
    Record(w3, frame);
  }
};

Workloads& Loads() {
  static Workloads w;
  return w;
}

void DrawAll(const Workload& w) {
  for (const TPolyFace& f : w.faces) {
    PolyFace = f;
    PolyFace.Draw();
  }
}

void DrawAllPlain(const Workload& w, Frame& frame) {
  const plain_loop::Target t{frame.target.data(), frame.depth.data(), kW, 0, kH - 1, 0, kW - 1};
  if (w.depth) {
    for (const TPolyFace& f : w.faces) plain_loop::DrawFace<true>(t, f);
  } else {
    for (const TPolyFace& f : w.faces) plain_loop::DrawFace<false>(t, f);
  }
}

void ClearDepth(Frame& frame) { std::fill(frame.depth.begin(), frame.depth.end(), int16_t{32767}); }

void Rate(benchmark::State& state, int64_t pixels) {
  state.counters["px/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["Mpx/frame"] = static_cast<double>(pixels) / 1e6;
}

// Draws the workload frame after frame; the depth buffer is cleared
// outside the timed part for the depth-tested one.
template <class DrawFrame>
void Frames(benchmark::State& state, const Workload& w, DrawFrame draw) {
  Workloads& l = Loads();
  l.frame.Bind();
  for (auto _ : state) {
    if (w.depth) {
      state.PauseTiming();
      ClearDepth(l.frame);
      state.ResumeTiming();
    }
    draw(w);
    benchmark::ClobberMemory();
  }
  Rate(state, w.pixels);
}

void DrawPlainFrame(const Workload& w) { DrawAllPlain(w, Loads().frame); }

void BM_W1_DepthTextured(benchmark::State& state) { Frames(state, Loads().w1, DrawAll); }
void BM_W2_Painter(benchmark::State& state) { Frames(state, Loads().w2, DrawAll); }
void BM_W3_Large(benchmark::State& state) { Frames(state, Loads().w3, DrawAll); }
void BM_Plain_W1(benchmark::State& state) { Frames(state, Loads().w1, DrawPlainFrame); }
void BM_Plain_W2(benchmark::State& state) { Frames(state, Loads().w2, DrawPlainFrame); }
void BM_Plain_W3(benchmark::State& state) { Frames(state, Loads().w3, DrawPlainFrame); }

__attribute__((target("avx2"))) void FillAvx2(uint32_t* p, int32_t n, uint32_t colour) {
  const __m256i c = _mm256_set1_epi32(static_cast<int>(colour));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), c);
  for (; i < n; ++i) p[i] = colour;
}

void FillPlain(uint32_t* p, int32_t n, uint32_t colour) { std::fill_n(p, n, colour); }

__attribute__((target("avx512f"))) void FillAvx512(uint32_t* p, int32_t n, uint32_t colour) {
  const __m512i c = _mm512_set1_epi32(static_cast<int>(colour));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) _mm512_storeu_si512(p + i, c);
  if (i < n) _mm512_mask_storeu_epi32(p + i, static_cast<__mmask16>((1u << (n - i)) - 1), c);
}

using FillFn = void (*)(uint32_t*, int32_t, uint32_t);
FillFn WideFill() { return __builtin_cpu_supports("avx2") ? FillAvx2 : FillPlain; }
FillFn MaskedFill() { return __builtin_cpu_supports("avx512f") ? FillAvx512 : WideFill(); }

void FillFrame(const Workload& w, FillFn fill, uint32_t colour) {
  uint32_t* base = Loads().frame.target.data();
  for (const auto& s : w.spans) fill(base + s.first, s.second, colour);
}

// The same workloads with the baseline x86-64 loops only, as on a processor
// without AVX2.
template <void (*Bench)(benchmark::State&)>
void Baseline(benchmark::State& state) {
  const bool avx2 = vek_internal::UseAvx2, avx512 = vek_internal::UseAvx512;
  vek_internal::UseAvx2 = vek_internal::UseAvx512 = false;
  Bench(state);
  vek_internal::UseAvx2 = avx2;
  vek_internal::UseAvx512 = avx512;
}

void FillSpans(benchmark::State& state, const Workload& w, FillFn fill) {
  uint32_t colour = 0x00336699u;
  for (auto _ : state) {
    FillFrame(w, fill, colour);
    colour ^= 0x00010101u;
    benchmark::ClobberMemory();
  }
  Rate(state, w.pixels);
}
void BM_Fill_W1(benchmark::State& state) { FillSpans(state, Loads().w1, WideFill()); }
void BM_Fill_W2(benchmark::State& state) { FillSpans(state, Loads().w2, WideFill()); }
void BM_Fill_W3(benchmark::State& state) { FillSpans(state, Loads().w3, WideFill()); }
void BM_FillMasked_W1(benchmark::State& state) { FillSpans(state, Loads().w1, MaskedFill()); }
void BM_FillMasked_W2(benchmark::State& state) { FillSpans(state, Loads().w2, MaskedFill()); }
void BM_FillMasked_W3(benchmark::State& state) { FillSpans(state, Loads().w3, MaskedFill()); }

#ifdef KELVRA_BENCH_SDL
void SdlDraw(benchmark::State& state, const Workload& w) {
  Workloads& l = Loads();
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Surface* texSurface = SDL_CreateRGBSurfaceWithFormatFrom(l.frame.texture.data(), 256, 256, 32, 1024, SDL_PIXELFORMAT_ARGB8888);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, texSurface);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  std::vector<SDL_Vertex> vertices;
  for (const TPolyFace& f : w.faces)
    for (const TPolyVertex& p : f.Vertex)
      vertices.push_back({{static_cast<float>(p.x), static_cast<float>(p.y)}, {255, 255, 255, 255},
                          {(p.u + 0.5f) / 256.0f, (p.v + 0.5f) / 256.0f}});
  for (auto _ : state) {
    SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
    SDL_RenderFlush(renderer);
  }
  Rate(state, w.pixels);
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(texSurface);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}
void BM_SDL_W2(benchmark::State& state) { SdlDraw(state, Loads().w2); }
void BM_SDL_W3(benchmark::State& state) { SdlDraw(state, Loads().w3); }
#endif

BENCHMARK(BM_W1_DepthTextured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_W2_Painter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_W3_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline<BM_W1_DepthTextured>)->Name("BM_W1_DepthTextured_baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline<BM_W2_Painter>)->Name("BM_W2_Painter_baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline<BM_W3_Large>)->Name("BM_W3_Large_baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_W1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_W2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_W3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill_W1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill_W2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill_W3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillMasked_W1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillMasked_W2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillMasked_W3)->Unit(benchmark::kMillisecond);
#ifdef KELVRA_BENCH_SDL
BENCHMARK(BM_SDL_W2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SDL_W3)->Unit(benchmark::kMillisecond);
#endif

// Prints the table as usual and keeps each benchmark's pixel rate.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("px/s");
      if (it != r.counters.end()) rate[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The plain loop must draw what the library draws, or the comparison means nothing.
bool PlainLoopMatches(Workloads& l) {
  for (const Workload* w : {&l.w1, &l.w2, &l.w3}) {
    std::fill(l.frame.target.begin(), l.frame.target.end(), 0u);
    ClearDepth(l.frame);
    DrawAll(*w);
    const std::vector<uint32_t> pixels = l.frame.target;
    const std::vector<int16_t> depths = l.frame.depth;
    std::fill(l.frame.target.begin(), l.frame.target.end(), 0u);
    ClearDepth(l.frame);
    DrawAllPlain(*w, l.frame);
    if (pixels != l.frame.target || depths != l.frame.depth) return false;
  }
  return true;
}

double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Contender {
  const char* name;
  std::function<void(const Workload&)> frame;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Times each contender on each workload once per round (fastest of `frames`
// frames) and prints rates and within-round ratios over the rounds.
void PairedRounds(int rounds) {
  Workloads& l = Loads();
  l.frame.Bind();
  const bool avx2 = vek_internal::UseAvx2, avx512 = vek_internal::UseAvx512;
  // The library with the kernels the processor offers, AVX2 at most, or the plain ones.
  auto library = [avx2, avx512](int level) {
    return [level, avx2, avx512](const Workload& w) {
      const bool a2 = vek_internal::UseAvx2, a512 = vek_internal::UseAvx512;
      vek_internal::UseAvx2 = avx2 && level >= 1;
      vek_internal::UseAvx512 = avx512 && level >= 2;
      DrawAll(w);
      vek_internal::UseAvx2 = a2;
      vek_internal::UseAvx512 = a512;
    };
  };
  const std::vector<Contender> contenders = {
      {"project", library(2)},
      {"project, AVX2 at most", library(1)},
      {"project, plain kernels", library(0)},
      {"plain loop", DrawPlainFrame},
      {"fill (32-byte stores)", [](const Workload& w) { FillFrame(w, WideFill(), 0x00336699u); }},
      {"fill (masked 64-byte)", [](const Workload& w) { FillFrame(w, MaskedFill(), 0x00336699u); }},
  };
  const Workload* loads[] = {&l.w1, &l.w2, &l.w3};
  const char* names[] = {"W1", "W2", "W3"};
  const int frames[] = {6, 6, 4};
  const size_t nc = contenders.size();
  // seconds[w][c][round]
  std::vector<std::vector<std::vector<double>>> seconds(3, std::vector<std::vector<double>>(nc));
  for (int r = 0; r < rounds; ++r) {
    for (int w = 0; w < 3; ++w) {
      for (size_t k = 0; k < nc; ++k) {
        const size_t c = (k + static_cast<size_t>(r)) % nc;
        double best = 1e30;
        for (int f = 0; f < frames[w]; ++f) {
          if (loads[w]->depth) ClearDepth(l.frame);
          const double t0 = ThreadSeconds();
          contenders[c].frame(*loads[w]);
          benchmark::ClobberMemory();
          best = std::min(best, ThreadSeconds() - t0);
        }
        seconds[w][c].push_back(best);
      }
    }
  }
  vek_internal::UseAvx2 = avx2;
  vek_internal::UseAvx512 = avx512;

  std::printf("\npaired rounds: %d (thread CPU time, fastest of %d/%d/%d frames per round)\n", rounds, frames[0], frames[1],
              frames[2]);
  std::printf("median Mpx/s        ");
  for (int w = 0; w < 3; ++w) std::printf("%12s", names[w]);
  std::printf("\n");
  for (size_t c = 0; c < nc; ++c) {
    std::printf("%-22s", contenders[c].name);
    for (int w = 0; w < 3; ++w) std::printf("%12.0f", static_cast<double>(loads[w]->pixels) / Median(seconds[w][c]) / 1e6);
    std::printf("\n");
  }
  // Ratio of contender a's rate to contender b's, formed round by round.
  auto ratios = [&](size_t a, size_t b, const char* label) {
    std::printf("%-34s", label);
    for (int w = 0; w < 3; ++w) {
      std::vector<double> q;
      for (int r = 0; r < rounds; ++r) q.push_back(seconds[w][b][r] / seconds[w][a][r]);
      std::printf("   %5.2f [%4.2f..%4.2f]", Median(q), *std::min_element(q.begin(), q.end()), *std::max_element(q.begin(), q.end()));
    }
    std::printf("\n");
  };
  std::printf("per-round ratio, median [range]    %20s %20s %20s\n", names[0], names[1], names[2]);
  ratios(0, 3, "project / plain loop");
  ratios(1, 3, "project AVX2 at most / plain loop");
  ratios(2, 3, "project plain kernels / plain loop");
  ratios(0, 4, "project / fill (32-byte)");
  ratios(0, 5, "project / fill (masked 64-byte)");
  ratios(3, 4, "plain loop / fill (32-byte)");
}

struct Options {
  int rounds = 15;
  std::string profile;  // workload to draw alone, with ",plain-kernels" or ",loop"
  int frames = 300;
};

Options OptionsFromArgs(int& argc, char** argv) {
  Options o;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      o.rounds = std::atoi(argv[i] + 9);
    } else if (std::strncmp(argv[i], "--profile=", 10) == 0) {
      o.profile = argv[i] + 10;
    } else if (std::strncmp(argv[i], "--frames=", 9) == 0) {
      o.frames = std::atoi(argv[i] + 9);
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  return o;
}

int Profile(const Options& o) {
  Workloads& l = Loads();
  l.frame.Bind();
  const std::string which = o.profile.substr(0, 2);
  const Workload* w = which == "W1" ? &l.w1 : which == "W2" ? &l.w2 : which == "W3" ? &l.w3 : nullptr;
  if (w == nullptr) {
    std::fprintf(stderr, "--profile takes W1, W2 or W3\n");
    return 64;
  }
  const bool loop = o.profile.find(",loop") != std::string::npos;
  if (o.profile.find(",plain-kernels") != std::string::npos) vek_internal::UseAvx2 = vek_internal::UseAvx512 = false;
  for (int f = 0; f < o.frames; ++f) {
    if (w->depth) ClearDepth(l.frame);
    if (loop) {
      DrawAllPlain(*w, l.frame);
    } else {
      DrawAll(*w);
    }
    benchmark::ClobberMemory();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = OptionsFromArgs(argc, argv);
  if (!options.profile.empty()) return Profile(options);
  benchmark::Initialize(&argc, argv);
  Workloads& l = Loads();
  std::printf("workload pixels per frame: W1 %lld (%.2f x overdraw), W2 %lld, W3 %lld (%.2f x)\n",
              static_cast<long long>(l.w1.pixels), l.w1.pixels / double(kW * kH), static_cast<long long>(l.w2.pixels),
              static_cast<long long>(l.w3.pixels), l.w3.pixels / double(kW * kH));
  std::printf("spans per frame: W1/W2 %zu (%.1f px mean), W3 %zu (%.1f px mean)\n", l.w1.spans.size(),
              l.w1.pixels / double(l.w1.spans.size()), l.w3.spans.size(), l.w3.pixels / double(l.w3.spans.size()));
  if (!PlainLoopMatches(l)) {
    std::fprintf(stderr, "the plain loop draws other pixels than the library: no comparison\n");
    if (!getenv("EXPERIMENT")) return 1;
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* a, const char* b) {
    auto ia = reporter.rate.find(a), ib = reporter.rate.find(b);
    if (ia == reporter.rate.end() || ib == reporter.rate.end() || ib->second == 0) return;
    std::printf("%-22s / %-22s = %6.2f\n", a, b, ia->second / ib->second);
  };
  ratio("BM_W1_DepthTextured", "BM_Plain_W1");
  ratio("BM_W2_Painter", "BM_Plain_W2");
  ratio("BM_W3_Large", "BM_Plain_W3");
  ratio("BM_W2_Painter", "BM_SDL_W2");
  ratio("BM_W3_Large", "BM_SDL_W3");
  ratio("BM_W1_DepthTextured", "BM_Fill_W1");
  ratio("BM_W2_Painter", "BM_Fill_W2");
  ratio("BM_W3_Large", "BM_Fill_W3");
  ratio("BM_W2_Painter_baseline", "BM_SDL_W2");
  ratio("BM_W3_Large_baseline", "BM_SDL_W3");
  ratio("BM_W1_DepthTextured_baseline", "BM_Fill_W1");
  ratio("BM_W3_Large_baseline", "BM_Fill_W3");
  if (options.rounds > 0) PairedRounds(options.rounds);
  benchmark::Shutdown();
  return 0;
}

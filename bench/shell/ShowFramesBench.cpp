// The show's frame handler on the generated data, frame by frame as the
// real-time show runs it at 60 frames a second: the time of each call of the
// frame timer's handler (music rendered offline between frames, not
// counted), as median and 95th percentile for the title and for the scene.
// The browser page reports the same figures for its frames.
//
//   bench_show_frames [--resolution WxH] [--threads N] [benchmark options]
//
// The frames are 640x480 unless --resolution says otherwise. With --threads
// N above 1 the title and the scene run once with one thread and once with
// N, and a table at the end gives the speed-up of N threads over one.
//
// By default the frames run back to back, which keeps the processor's
// caches and clock warm for the next one. KELVRA_BENCH_PACED=1 starts each
// frame a 60th of a second after the one before, as the real-time show's
// frame timer (and the page's animation frames) do, with the rest of the
// machine running in between. KELVRA_BENCH_SCENE_UNTIL=P ends the scene
// before position P (4..14, where 14 plays to the show's end) instead of 13.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "ShowDataDirectory.h"

#include "display/vekDIB.h"
#include "frontends/threads/BandPool.h"
#include "raster/vekSpanCore.h"
#include "services/midas/midasdll.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/MidasPlayer.h"

namespace {

constexpr int32_t kFps = 60;

int32_t g_width = 640, g_height = 480;

struct TFigures {
  double Median = 0, P95 = 0;
};
// Part ("title", "scene") and thread count -> the figures of its last run.
std::map<std::pair<std::string, int32_t>, TFigures> g_figures;

double Percentile(std::vector<double> Values, double P) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  return Values[std::min(Values.size() - 1, static_cast<size_t>(P / 100 * static_cast<double>(Values.size())))];
}

// Runs the show from the start until position Until, timing every frame at
// positions First..Until-1.
void ShowFrames(benchmark::State& State, uint32_t First, uint32_t Until, const char* Part, int32_t Threads) {
  // KELVRA_BENCH_KERNELS=avx2 (no AVX-512 walks) or =plain (no vector span
  // kernels) times the narrower kernels for reference; by default the frames
  // run with what the processor offers, as the show does.
  const char* Wanted = std::getenv("KELVRA_BENCH_KERNELS");
  const std::string Kernels = Wanted ? Wanted : "";
  if (Kernels == "avx2" || Kernels == "plain") vek_internal::UseAvx512 = false;
  if (Kernels == "plain") vek_internal::UseAvx2 = false;
  TShowDataDirectory Data;
  if (!Data.Enter(State, g_width, g_height)) return;
  UseBandThreads(Threads);
  uint32_t Clock = 0;
  SetClock([&Clock] { return Clock; });
  SetPresentHook([](TWindowHandle, const void*, int32_t, int32_t, int32_t, int32_t) { return true; });
  MIDASsetOfflineMode(1);

  const char* Paced = std::getenv("KELVRA_BENCH_PACED");
  const bool Pacing = Paced != nullptr && std::string(Paced) == "1";
  std::vector<double> Ms;
  std::vector<int16_t> Sound(2 * (MIDASofflineRate / kFps + 1));
  for (auto _ : State) {
    Ms.clear();
    // A run before this one left the song where it ended.
    SongPosition = 0;
    SongRow = 0;
    auto Form = std::make_unique<TfrmKelvra>();
    Form->SetUp();
    for (int64_t K = 0; !Form->Closed() && SongPosition < Until; ++K) {
      Clock = static_cast<uint32_t>(K * 1000 / kFps);
      const auto Began = std::chrono::steady_clock::now();
      Form->DXTimer.Tick(true);
      const auto Ended = std::chrono::steady_clock::now();
      if (SongPosition >= First && SongPosition < Until)
        Ms.push_back(std::chrono::duration<double, std::milli>(Ended - Began).count());
      const int64_t From = K * MIDASofflineRate / kFps, To = (K + 1) * MIDASofflineRate / kFps;
      if (MusicPlaying) MIDASrenderOffline(PlayHandle, Sound.data(), static_cast<uint32_t>(To - From));
      if (Pacing && SongPosition >= First) std::this_thread::sleep_until(Began + std::chrono::microseconds(1000000 / kFps));
    }
    if (MusicPlaying) StopMusic();
  }
  State.counters["frames"] = static_cast<double>(Ms.size());
  State.counters["median_ms"] = Percentile(Ms, 50);
  State.counters["p95_ms"] = Percentile(Ms, 95);
  State.counters["threads"] = Threads;
  g_figures[{Part, Threads}] = {Percentile(Ms, 50), Percentile(Ms, 95)};
  // Which kernels the frames ran with, for whoever compares the figures.
  std::string Label = vek_internal::UseAvx512 ? "spans: AVX-512 row walks (16 pixels a step) and AVX2"
                      : vek_internal::UseAvx2 ? "spans: AVX2 (8 pixels a step)"
                                              : "spans: plain loops";
#if defined(__x86_64__)
  Label += __builtin_cpu_supports("avx2") ? "; level mapping: AVX2" : "; level mapping: SSE2";
#endif
  State.SetLabel(Label);
  SetClock({});
  SetPresentHook({});
  MIDASsetOfflineMode(0);
  UseBandThreads(1);
}

uint32_t SceneUntil() {
  const char* Until = std::getenv("KELVRA_BENCH_SCENE_UNTIL");
  const long Last = Until ? std::strtol(Until, nullptr, 10) : 13;
  return static_cast<uint32_t>(std::clamp(Last, 4L, 14L));
}

void Register(int32_t Threads) {
  const std::string suffix = "/threads:" + std::to_string(Threads);
  benchmark::RegisterBenchmark(("TitleFrames" + suffix).c_str(),
                               [Threads](benchmark::State& S) { ShowFrames(S, 0, 3, "title", Threads); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark(("SceneFrames" + suffix).c_str(),
                               [Threads](benchmark::State& S) { ShowFrames(S, 3, SceneUntil(), "scene", Threads); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

// Takes --resolution WxH and --threads N out of the arguments; false with a
// message when one is wrong.
bool TakeOwnArguments(int& Argc, char** Argv, int32_t& Threads) {
  int kept = 1;
  for (int i = 1; i < Argc; ++i) {
    const bool resolution = std::strcmp(Argv[i], "--resolution") == 0;
    const bool threads = std::strcmp(Argv[i], "--threads") == 0;
    if (!resolution && !threads) {
      Argv[kept++] = Argv[i];
      continue;
    }
    if (i + 1 >= Argc) {
      std::fprintf(stderr, "bench_show_frames: %s needs a value\n", Argv[i]);
      return false;
    }
    const char* value = Argv[++i];
    if (resolution) {
      char end = 0;
      if (std::sscanf(value, "%dx%d%c", &g_width, &g_height, &end) != 2 || !FrameSizeAllowed(g_width, g_height)) {
        std::fprintf(stderr, "bench_show_frames: invalid resolution '%s' (WxH, 320x200 to 7680x4320)\n", value);
        return false;
      }
    } else {
      char* end = nullptr;
      const long n = std::strtol(value, &end, 10);
      if (end == value || *end != 0 || n < 1 || n > 64) {
        std::fprintf(stderr, "bench_show_frames: invalid thread count '%s' (1..64)\n", value);
        return false;
      }
      Threads = static_cast<int32_t>(n);
    }
  }
  Argc = kept;
  return true;
}

void PrintTable(int32_t Threads) {
  std::printf("\n%dx%d, frame times in ms (the machine may be shared: compare within one run)\n", g_width,
              g_height);
  std::printf("%-6s %8s %8s", "part", "median1", "p95_1");
  if (Threads > 1) std::printf(" %8s %8s %9s", ("median" + std::to_string(Threads)).c_str(),
                               ("p95_" + std::to_string(Threads)).c_str(), "speed-up");
  std::printf("\n");
  for (const char* part : {"title", "scene"}) {
    const TFigures one = g_figures[{part, 1}];
    std::printf("%-6s %8.2f %8.2f", part, one.Median, one.P95);
    if (Threads > 1) {
      const TFigures many = g_figures[{part, Threads}];
      std::printf(" %8.2f %8.2f %8.2fx", many.Median, many.P95, many.Median > 0 ? one.Median / many.Median : 0.0);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int32_t threads = 1;
  if (!TakeOwnArguments(argc, argv, threads)) return 64;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
  Register(1);
  if (threads > 1) Register(threads);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable(threads);
  return 0;
}

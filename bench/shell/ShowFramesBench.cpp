// The show's frame handler at 640x480 on the generated data, frame by frame
// as the real-time show runs it at 60 frames a second: the time of each call
// of the frame timer's handler (music rendered offline between frames, not
// counted), as median and 95th percentile for the title and for the scene.
// The browser page reports the same figures for its frames.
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
#include <cstdlib>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "ShowDataDirectory.h"

#include "display/vekDIB.h"
#include "raster/vekSpanCore.h"
#include "services/midas/midasdll.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/MidasPlayer.h"

namespace {

constexpr int32_t kFps = 60;

double Percentile(std::vector<double> Values, double P) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  return Values[std::min(Values.size() - 1, static_cast<size_t>(P / 100 * static_cast<double>(Values.size())))];
}

// Runs the show from the start until position Until, timing every frame at
// positions First..Until-1.
void ShowFrames(benchmark::State& State, uint32_t First, uint32_t Until) {
  // KELVRA_BENCH_KERNELS=avx2 (no AVX-512 walks) or =plain (no vector span
  // kernels) times the narrower kernels for reference; by default the frames
  // run with what the processor offers, as the show does.
  const char* Wanted = std::getenv("KELVRA_BENCH_KERNELS");
  const std::string Kernels = Wanted ? Wanted : "";
  if (Kernels == "avx2" || Kernels == "plain") vek_internal::UseAvx512 = false;
  if (Kernels == "plain") vek_internal::UseAvx2 = false;
  TShowDataDirectory Data;
  if (!Data.Enter(State)) return;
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
}

void TitleFrames(benchmark::State& State) { ShowFrames(State, 0, 3); }
void SceneFrames(benchmark::State& State) {
  const char* Until = std::getenv("KELVRA_BENCH_SCENE_UNTIL");
  const long Last = Until ? std::strtol(Until, nullptr, 10) : 13;
  ShowFrames(State, 3, static_cast<uint32_t>(std::clamp(Last, 4L, 14L)));
}

BENCHMARK(TitleFrames)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SceneFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

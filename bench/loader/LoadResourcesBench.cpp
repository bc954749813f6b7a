// Loading the show's own archive (written by kelvra-data into build/data):
// every picture decoded, every V3D entry checked, the scene read and built.
// The archive is found through KELVRA_DATA (default: the build's data folder).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/LoadResources.h"
#include "ShowDataDirectory.h"

namespace {

void LoadShowArchive(benchmark::State& State) {
  TShowDataDirectory Data;
  if (!Data.Enter(State)) return;
  for (auto _ : State) {
    State.PauseTiming();
    auto Form = std::make_unique<TfrmKelvra>();
    Form->SceneEngine = new Tvek3D(640, 480, 32, 0, 479, 0, 639);
    Form->Scene.ResetScene();
    State.ResumeTiming();
    LoadResources(*Form);
    State.PauseTiming();
    Form.reset();
    ReleaseLoadedResources();
    State.ResumeTiming();
  }
}
BENCHMARK(LoadShowArchive)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// present_bench [FRAMExSIZE ...]: the time one presentation of a frame takes
// in desktop full screen, with --scaling whole beside --scaling sharp, frames
// presented back to back without waiting for the display. Run it where the
// screen has the size to measure, for example
//   xvfb-run -s "-screen 0 3840x2160x24" build/present_bench 640x480 3840x2160
// The two ways take turns, round after round, so that a busy machine weighs
// on both alike; the medians of the rounds and their ratio are printed.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/FramePlacement.h"
#include "frontends/sdl/SdlCommon.h"
#include "frontends/sdl/SdlFormWindow.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kRounds = 9;
constexpr int kPresentsPerRound = 20;

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

// Milliseconds per presentation, over kPresentsPerRound of them.
double TimePresents(kelvra_sdl::TSdlFormWindow& Window, const std::vector<uint32_t>& Frame, int W, int H) {
  const auto start = TClock::now();
  for (int i = 0; i < kPresentsPerRound; ++i) Window.Present(Frame.data(), W, H, 32, W * 4);
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count() / kPresentsPerRound;
}

}  // namespace

int main(int Argc, char** Argv) {
  std::vector<std::pair<int, int>> frames;
  for (int i = 1; i < Argc; ++i) {
    int w = 0, h = 0;
    if (std::sscanf(Argv[i], "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 7680 || h > 4320) {
      std::fprintf(stderr, "usage: present_bench [WxH ...] (frame sizes, default 640x480)\n");
      return 64;
    }
    frames.emplace_back(w, h);
  }
  if (frames.empty()) frames.emplace_back(640, 480);

  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "present_bench: no display: %s\n", SDL_GetError());
    return 1;
  }
  kelvra_sdl::Options.NoVsync = true;
  int status = 0;
  for (const auto& [w, h] : frames) {
    kelvra_sdl::TSdlFormWindow window;
    window.SetClientSize(w, h);
    if (window.Handle() == nullptr) {
      std::fprintf(stderr, "present_bench: no window: %s\n", SDL_GetError());
      status = 1;
      break;
    }
    window.Show();
    window.EnterDesktopFullScreen();
    SDL_PumpEvents();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(window.Renderer, &info);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(window.Renderer, &outW, &outH);

    std::vector<uint32_t> frame(static_cast<size_t>(w) * static_cast<size_t>(h));
    uint32_t x = 12345;
    for (auto& p : frame) p = (x = x * 1664525u + 1013904223u) >> 8;

    std::vector<double> times[2];
    const TScaling ways[2] = {TScaling::Whole, TScaling::Sharp};
    for (int round = 0; round < kRounds; ++round)
      for (int k = 0; k < 2; ++k) {
        kelvra_sdl::Options.Scaling = ways[k];
        window.Present(frame.data(), w, h, 32, w * 4);  // the intermediate made before timing
        times[k].push_back(TimePresents(window, frame, w, h));
      }
    const TAspect aspect = window.CurrentAspect();
    std::printf("frame %dx%d on %dx%d (renderer %s):\n", w, h, outW, outH, info.name);
    for (int k = 0; k < 2; ++k) {
      const TPlacement p = PlaceFrame(w, h, outW, outH, ways[k], aspect);
      std::printf("  %-6s %4dx%-4d factor %2d  %7.3f ms a presentation\n", ScalingName(ways[k]), p.Width, p.Height,
                  p.Factor, Median(times[k]));
    }
    const double whole = Median(times[0]), sharp = Median(times[1]);
    std::printf("  sharp adds %.3f ms (sharp / whole = %.2f)\n", sharp - whole, sharp / whole);
  }
  SDL_Quit();
  return status;
}

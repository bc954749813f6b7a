// kelvra-scene-check: plays the generated scene at every frame size of the
// start menu and at several frame rates, and fails when a frame would hand
// the rasterizer a face it cannot draw or lose a visible face to the depth
// window. The build runs it; a failure stops the build.
#include <cstdio>
#include <string>

#include "tools/models/ShowModels.h"
#include "tools/models/check/SceneFlight.h"

//   kelvra-scene-check [--quick] [--verbose]
// --quick plays two paces instead of four (the build uses it).
int main(int argc, char** argv) {
  bool Quick = false, Verbose = false;
  for (int I = 1; I < argc; ++I) {
    const std::string A = argv[I];
    if (A == "--quick") Quick = true;
    if (A == "--verbose") Verbose = true;
  }
  const auto Data = MakeSceneData();
  // Steady frame rates from fast to slow, and an uneven one.
  struct TPace {
    const char* Name;
    std::function<int32_t(int)> Step;
  };
  const TPace Paces[] = {
      {"10 ms", [](int) { return 10; }},
      {"17 ms", [](int) { return 17; }},
      {"33 ms", [](int) { return 33; }},
      {"uneven", [](int F) {
         uint32_t X = static_cast<uint32_t>(F) * 2654435761u + 12345u;
         X ^= X >> 13;
         return static_cast<int32_t>(4 + X % 43);
       }},
  };
  int Failures = 0;
  for (const auto& R : ShowResolutions()) {
    for (const auto& P : Paces) {
      if (Quick && std::string(P.Name) != "17 ms" && std::string(P.Name) != "uneven") continue;
      TFlightOptions O;
      O.Resolution = R;
      O.Step = P.Step;
      const TFlightReport Rep = PlayFlight(Data, GridTexture, O);
      const bool Ok = Rep.Ok();
      if (!Ok || Verbose) {
        std::printf("%dx%d %-6s frames %d faces %lld range faults %d visible depth drops %d build errors %d %s\n",
                    R.Width, R.Height, P.Name, Rep.Frames, static_cast<long long>(Rep.FacesDrawn),
                    Rep.RangeFaults, Rep.VisibleDepthDrops, Rep.BuildErrors, Rep.FirstProblem.c_str());
      }
      if (!Ok) ++Failures;
    }
  }
  if (Failures) {
    std::fprintf(stderr, "kelvra-scene-check: %d flights failed\n", Failures);
    return 1;
  }
  return 0;
}

// vek3DeState: the engines' and the rasterizer's program-wide set-up (row
// tables, target and depth buffers, clip and view rectangles, light, the
// current list, view and object), kept aside and put back. A program that
// runs a second engine of another size beside its own (a data check while
// the show plays) wraps it in a TEngineStateGuard, so the show's engines
// find everything as they left it.
#pragma once

#include <cstdint>
#include <memory>

struct TEngineState;

class TEngineStateGuard {
 public:
  TEngineStateGuard();   // keeps the state as it is now
  ~TEngineStateGuard();  // puts it back
  TEngineStateGuard(const TEngineStateGuard&) = delete;
  TEngineStateGuard& operator=(const TEngineStateGuard&) = delete;

 private:
  std::unique_ptr<TEngineState> Kept;
};

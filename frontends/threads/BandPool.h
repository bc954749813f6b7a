// BandPool: the worker threads that draw a frame's bands of rows beside the
// thread that makes the frame. The core asks for its bands through the
// rasterizer's band runner; this pool answers it with threads made once.
#pragma once

#include <cstdint>

// Threads the machine offers (at least 1).
int32_t DefaultBandThreads();
// Draws every frame with Threads threads (1: the frame's own thread alone),
// from now until the program ends or the next call.
void UseBandThreads(int32_t Threads);

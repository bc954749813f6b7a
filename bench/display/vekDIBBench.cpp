// The frame's 2D operations at 640 x 480, each beside one memcpy of the frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/vekDIB.h"

namespace {

// Times four operations on a 640 x 480, 32-bit frame (clear, level, fade and present) and one
// memcpy of the same pixels. Each benchmark reports the frame's size in bytes as processed, so
// their rates can be read directly against BM_Memcpy. Picture supplies the same fixed-seed pixels
// on every run, and BM_Present swaps the platform's copy for a local hook while it runs.
constexpr int kWidth = 640, kHeight = 480;

std::vector<uint32_t> Picture(int count) {
  std::vector<uint32_t> p(static_cast<size_t>(count));
  uint32_t x = 12345;
  // A linear congruential step from a fixed seed; shifting right by 8 leaves 24 bits, so the top
  // byte of every pixel is zero.
  for (auto& v : p) v = (x = x * 1664525u + 1013904223u) >> 8;
  return p;
}

void BM_Memcpy(benchmark::State& state) {
  const auto src = Picture(kWidth * kHeight);
  std::vector<uint32_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()) * 4);
}

void BM_ClearBuffer(benchmark::State& state) {
  TvekDIB frame(nullptr, kWidth, kHeight, 32);
  for (auto _ : state) {
    frame.ClearBuffer();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.SizeInBytes));
}

void BM_ApplyLevel(benchmark::State& state) {
  TvekDIB frame(nullptr, kWidth, kHeight, 32);
  const auto src = Picture(frame.PixelCount);
  // Seeds FrameBuffer once; after that, ApplyLevel keeps rewriting the same pixels.
  std::memcpy(FrameBuffer, src.data(), src.size() * 4);
  uint8_t level = 0;
  for (auto _ : state) {
    // The uint8_t wraps, so the level changes every iteration: 37, 74, … 222, then 259 - 256 = 3.
    frame.ApplyLevel(level += 37, FrameBuffer);  // in place, as the show does
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.SizeInBytes));
}

void BM_FadeRectToward(benchmark::State& state) {
  TvekDIB frame(nullptr, kWidth, kHeight, 32);
  const auto src = Picture(frame.PixelCount);
  for (auto _ : state) {
    // Clearing first gives each fade the same starting frame, and the clear is timed along with
    // it.
    frame.ClearBuffer();
    frame.FadeRectToward(100, kHeight, kWidth, 0, 0, src.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.SizeInBytes));
}

void BM_Present(benchmark::State& state) {
  // The platform's presentation copies the frame once into the window's
  // texture; a memcpy hook stands for it here.
  TvekDIB frame(nullptr, kWidth, kHeight, 32);
  std::vector<uint32_t> texture(static_cast<size_t>(frame.PixelCount));
  SetPresentHook([&](TWindowHandle, const void* bits, int32_t, int32_t, int32_t, int32_t pitch) {
    // Copies pitch times kHeight bytes, the whole frame at the pitch Present passes in.
    std::memcpy(texture.data(), bits, static_cast<size_t>(pitch) * kHeight);
    return true;
  });
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame.Present());
    benchmark::ClobberMemory();
  }
  // Removes the hook so that no later code calls into the texture vector after it is gone.
  SetPresentHook(nullptr);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.SizeInBytes));
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_ClearBuffer);
BENCHMARK(BM_ApplyLevel);
BENCHMARK(BM_FadeRectToward);
BENCHMARK(BM_Present);

}  // namespace

BENCHMARK_MAIN();

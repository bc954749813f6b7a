// The silent output: a thread that takes the sound at the real pace and
// plays it into nowhere, so that the show keeps its timing without a device.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "services/midas/MidasAudioOutput.h"

namespace {

class TSilentOutput final : public TMidasAudioOutput {
 public:
  ~TSilentOutput() override { Close(); }

  bool Open(int rate, TMidasRender render, std::string&) override {
    Close();
    Stop = false;
    Thread = std::thread([this, rate, render = std::move(render)] {
      constexpr size_t kBlock = 512;
      std::vector<int16_t> buffer(2 * kBlock);
      const auto start = TMidasClock::now();
      uint64_t frames = 0;
      // Each block is rendered a little before it is due, as a device would.
      const auto lead = std::chrono::milliseconds(10);
      while (!Stop.load(std::memory_order_relaxed)) {
        auto due = start + std::chrono::duration_cast<TMidasClock::duration>(std::chrono::nanoseconds(
                               static_cast<int64_t>(frames * 1000000000ull / static_cast<uint64_t>(rate))));
        std::this_thread::sleep_until(due - lead);
        render(buffer.data(), kBlock, due);
        frames += kBlock;
      }
    });
    return true;
  }

  void Close() override {
    Stop = true;
    if (Thread.joinable()) Thread.join();
  }

 private:
  std::thread Thread;
  std::atomic<bool> Stop{false};
};

}  // namespace

std::unique_ptr<TMidasAudioOutput> MakeSilentAudioOutput() { return std::make_unique<TSilentOutput>(); }

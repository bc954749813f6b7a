/*
 * Keeps a pool of worker threads that run one band task per round beside the calling thread, and
 * installs the pool as the rasterizer's band runner. UseBandThreads swaps pools. Run publishes a
 * task under the mutex, wakes the workers, runs band 0 itself and blocks until every worker has
 * reported.
 */
#include "frontends/threads/BandPool.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "raster/vekPolyFiller.h"

namespace {

// Threads - 1 workers wait for a round; the caller's thread draws band 0 and
// each worker one more. A round is numbered so a worker takes each once.
class TBandPool {
 public:
  explicit TBandPool(int32_t Threads) {
    for (int32_t i = 1; i < Threads; ++i) Workers.emplace_back([this, i] { Work(i); });
  }
  ~TBandPool() {
    {
      const std::lock_guard<std::mutex> lock(Mutex);
      Stopping = true;
    }
    Wake.notify_all();
    for (std::thread& t : Workers) t.join();
  }
  TBandPool(const TBandPool&) = delete;
  TBandPool& operator=(const TBandPool&) = delete;

  int32_t Threads() const { return static_cast<int32_t>(Workers.size()) + 1; }

  void Run(TBandTask Task, void* Context) {
    {
      const std::lock_guard<std::mutex> lock(Mutex);
      CurrentTask = Task;
      CurrentContext = Context;
      // Pending counts the workers still to finish. Run returns only when it reaches zero, so Task
      // and Context need to live only for the call.
      Pending = static_cast<int32_t>(Workers.size());
      ++Round;
    }
    Wake.notify_all();
    Task(0, Context);
    std::unique_lock<std::mutex> lock(Mutex);
    Done.wait(lock, [this] { return Pending == 0; });
  }

 private:
  void Work(int32_t Band) {
    // Round and seen both start at 0, so a new worker waits for the first Run instead of running a
    // null task.
    uint64_t seen = 0;
    for (;;) {
      TBandTask task;
      void* context;
      {
        std::unique_lock<std::mutex> lock(Mutex);
        Wake.wait(lock, [&] { return Stopping || Round != seen; });
        if (Stopping) return;
        seen = Round;
        task = CurrentTask;
        context = CurrentContext;
      }
      task(Band, context);
      {
        const std::lock_guard<std::mutex> lock(Mutex);
        --Pending;
      }
      Done.notify_one();
    }
  }

  std::vector<std::thread> Workers;
  std::mutex Mutex;
  std::condition_variable Wake, Done;
  TBandTask CurrentTask = nullptr;
  void* CurrentContext = nullptr;
  int32_t Pending = 0;
  uint64_t Round = 0;
  bool Stopping = false;
};

std::unique_ptr<TBandPool> g_pool;

void RunOnPool(TBandTask Task, void* Context) { g_pool->Run(Task, Context); }

}  // namespace

int32_t DefaultBandThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when it cannot tell, which becomes a single thread.
  return n == 0 ? 1 : static_cast<int32_t>(n);
}

void UseBandThreads(int32_t Threads) {
  // The core goes back to one thread before the old pool is destroyed, so no call reaches a freed
  // pool.
  SetBandRunner(nullptr, 1);
  g_pool.reset();
  if (Threads <= 1) return;
  g_pool = std::make_unique<TBandPool>(Threads);
  SetBandRunner(RunOnPool, g_pool->Threads());
}

// Counts every allocation of the process while asked to. Replaces the global
// allocation operators: include it in exactly one file of an executable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace alloc_count {

inline std::atomic<bool> Counting{false};
inline std::atomic<long> Allocations{0};

inline void* Allocate(std::size_t Size) {
  if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(Size == 0 ? 1 : Size)) return p;
  throw std::bad_alloc();
}

inline void* AllocateAligned(std::size_t Size, std::align_val_t Alignment) {
  if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(Alignment);
  const std::size_t rounded = (Size + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded)) return p;
  throw std::bad_alloc();
}

// Allocations made while Run runs.
template <typename F>
long Count(F&& Run) {
  Allocations = 0;
  Counting = true;
  Run();
  Counting = false;
  return Allocations.load();
}

}  // namespace alloc_count

void* operator new(std::size_t Size) { return alloc_count::Allocate(Size); }
void* operator new[](std::size_t Size) { return alloc_count::Allocate(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return alloc_count::Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return alloc_count::Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t Size, std::align_val_t A) { return alloc_count::AllocateAligned(Size, A); }
void* operator new[](std::size_t Size, std::align_val_t A) { return alloc_count::AllocateAligned(Size, A); }
// Every new above takes its memory from malloc or aligned_alloc, so free is
// the right release; GCC cannot see that once the calls are inlined, and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete(void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
#pragma GCC diagnostic pop

// The latest N records in the order they came, which is also the order of a
// key they carry (a frame, a time): the last record at or before a key is
// found by bisection. Older records make room for newer ones.
#pragma once

#include <array>
#include <cstddef>

template <typename T, size_t N>
class TOrderedRing {
 public:
  void Clear() {
    Head = 0;
    Fill = 0;
  }
  void Push(const T& Record) {
    const size_t slot = (Head + Fill) % N;
    if (Fill == N) {
      Head = (Head + 1) % N;
    } else {
      ++Fill;
    }
    Items[slot] = Record;
  }
  bool Empty() const { return Fill == 0; }
  T& Back() { return Items[(Head + Fill - 1) % N]; }
  const T& Back() const { return Items[(Head + Fill - 1) % N]; }
  void PopBack() { --Fill; }

  // The last record whose key (KeyOf(record)) is at or before Key; null when
  // there is none.
  template <typename TKey, typename TKeyOf>
  const T* LastAtOrBefore(const TKey& Key, TKeyOf KeyOf) const {
    size_t lo = 0, hi = Fill;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (KeyOf(Items[(Head + mid) % N]) <= Key) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo == 0 ? nullptr : &Items[(Head + lo - 1) % N];
  }

 private:
  std::array<T, N> Items{};
  size_t Head = 0;
  size_t Fill = 0;
};

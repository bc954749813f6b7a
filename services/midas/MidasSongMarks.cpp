#include "services/midas/MidasSongMarks.h"

void TSongMarks::Reset(const TMark& Start) {
  Head = 0;
  Fill = 0;
  First = Start;
  Last = Start;
}

void TSongMarks::Publish(const TMark* Published, size_t Count) {
  for (size_t i = 0; i < Count; ++i) {
    const size_t slot = (Head + Fill) % kMarkCount;
    if (Fill == kMarkCount) {
      Head = (Head + 1) % kMarkCount;
    } else {
      ++Fill;
    }
    Marks[slot] = Published[i];
  }
  if (Count > 0) Last = Published[Count - 1];
}

TMark TSongMarks::At(uint64_t Frame) const {
  size_t lo = 0, hi = Fill;  // marks are in frame order: bisect
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (Marks[(Head + mid) % kMarkCount].Frame <= Frame) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo > 0 ? Marks[(Head + lo - 1) % kMarkCount] : First;
}

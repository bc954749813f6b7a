/*
 * Reset empties the marks for a new play, Publish appends them in frame order, and At answers with
 * the latest mark reached.
 */
#include "services/midas/MidasSongMarks.h"

void TSongMarks::Reset(const TMark& Start) {
  Marks.Clear();
  First = Start;
  Last = Start;
}

void TSongMarks::Publish(const TMark* Published, size_t Count) {
  for (size_t i = 0; i < Count; ++i) Marks.Push(Published[i]);
  // An empty batch leaves Last as it was.
  if (Count > 0) Last = Published[Count - 1];
}

TMark TSongMarks::At(uint64_t Frame) const {
  const TMark* mark = Marks.LastAtOrBefore(Frame, [](const TMark& m) { return m.Frame; });
  return mark != nullptr ? *mark : First;
}

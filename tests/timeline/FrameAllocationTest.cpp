// Nothing is allocated per frame. The whole song is played through, frame by
// frame, with every allocation of the process counted: the title, the scene
// and the end make none; the first scene frame makes only the scene engine's
// buffers, which its one Prepare allocates.
#include <gtest/gtest.h>

#include "timeline/CountingAllocator.h"
#include "timeline/ShowHarness.h"

namespace {

using alloc_count::Count;

TEST(FrameAllocation, CountingSeesAllocations) {
  EXPECT_EQ(Count([] { delete new int(1); }), 1);
  EXPECT_EQ(Count([] { delete[] new char[100]; }), 1);
}

TEST(FrameAllocation, NoneInAnyFrameOfTheWholeSong) {
  harness::TShowHarness h;
  // 64 rows of 120 ms a position, a frame every 40 ms: 192 frames of each
  // of the 16 positions, up to the one after the form closes.
  constexpr uint32_t kRowMs = 120, kFrameMs = 40;
  long titleFrames = 0, sceneFrames = 0, endFrames = 0;
  long firstSceneFrame = -1;
  for (uint32_t at = 0; at < 16 * 64 * kRowMs; at += kFrameMs) {
    const uint32_t position = at / (64 * kRowMs);
    const uint32_t row = at / kRowMs % 64;
    const bool first = position >= 3 && !h.Form->SceneStarted;
    const long n = Count([&] { h.Run(position, row, at); });
    if (first) {
      firstSceneFrame = n;
      ++sceneFrames;
      continue;
    }
    EXPECT_EQ(n, 0) << "position " << position << " row " << row << " at " << at << " ms";
    (position < 3 ? titleFrames : position <= 12 ? sceneFrames : endFrames) += 1;
  }
  EXPECT_TRUE(h.Form->Closed());
  EXPECT_EQ(titleFrames, 3 * 192);
  EXPECT_EQ(sceneFrames, 10 * 192);
  EXPECT_EQ(endFrames, 3 * 192);
  EXPECT_GE(h.Presents, 16 * 192);

  // The first scene frame allocates what the scene engine's Prepare does,
  // and nothing else.
  const long prepare = Count([&] { h.Form->SceneEngine->Prepare(true, false); });
  EXPECT_GT(prepare, 0);
  EXPECT_EQ(firstSceneFrame, prepare);
}

}  // namespace

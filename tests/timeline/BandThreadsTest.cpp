// The whole show with the show's own data at 1280x720, drawn by one, two and
// three threads: every frame the same whatever the number of threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/capture/FrameHash.h"
#include "frontends/threads/BandPool.h"
#include "shell/LoadResources.h"
#include "timeline/ShowHarness.h"

namespace {

std::string DataDirectory() {
  const char* given = std::getenv("KELVRA_DATA");
  return given != nullptr ? given : KELVRA_DATA_DIR;
}

// A frame each this many milliseconds of show time: 100 by default; fewer
// frames under ThreadSanitizer (KELVRA_BAND_STEP_MS), whose races show in
// any frame drawn by several threads.
uint32_t StepMs() {
  const char* given = std::getenv("KELVRA_BAND_STEP_MS");
  const long step = given != nullptr ? std::strtol(given, nullptr, 10) : 100;
  return step >= 1 && step <= 10000 ? static_cast<uint32_t>(step) : 100;
}

// The hash of every frame, a frame each StepMs() of show time with the song
// advancing 120 ms a row and 64 rows a position, to its end.
std::vector<uint64_t> ShowHashes(int32_t Threads) {
  UseBandThreads(Threads);
  std::vector<uint64_t> hashes;
  {
    harness::TShowHarness h(kOwnSizeIndex, harness::TShowData(), [](TfrmKelvra& F) { LoadResources(F); }, 1280, 720);
    constexpr uint32_t kRowMs = 120;
    for (uint32_t at = 0; at < 15 * 64 * kRowMs && !h.Form->Closed(); at += StepMs()) {
      h.Run(at / (64 * kRowMs), at / kRowMs % 64, at);
      hashes.push_back(FrameHash(h.Form->Frame->Bits, static_cast<size_t>(h.Form->Frame->PixelCount)));
    }
  }
  UseBandThreads(1);
  return hashes;
}

TEST(BandThreads, TheWholeShowIsTheSameWithOneTwoAndThreeThreads) {
  const std::string data = DataDirectory();
  if (!std::filesystem::exists(data + "/Kelvra.dat")) GTEST_SKIP() << "no show data in " << data;
  const std::filesystem::path previous = std::filesystem::current_path();
  ASSERT_EQ(chdir(data.c_str()), 0);
  const std::vector<uint64_t> one = ShowHashes(1);
  ASSERT_GT(one.size(), 100000u / StepMs());  // the show closes after 14 positions
  for (int32_t threads : {2, 3}) {
    const std::vector<uint64_t> many = ShowHashes(threads);
    ASSERT_EQ(many.size(), one.size()) << threads;
    for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(many[i], one[i]) << threads << " threads, frame " << i;
  }
  std::filesystem::current_path(previous);
}

// Bands split the clip rectangle's rows without a gap or an overlap, also
// when there are more bands than rows.
TEST(BandThreads, BandsCoverEveryRowOnce) {
  for (int32_t rows : {1, 2, 199, 720, 4320})
    for (int32_t bands : {1, 2, 3, 7}) {
      SetClipRect(10, 10 + rows - 1, 0, 99);
      int32_t next = 10;
      for (int32_t b = 0; b < bands; ++b) {
        SetBand(b, bands);
        EXPECT_EQ(BandTop, next) << rows << " " << bands << " " << b;
        EXPECT_GE(BandBottom, BandTop - 1);
        next = BandBottom + 1;
      }
      EXPECT_EQ(next, 10 + rows);
      ClearBand();
    }
  SetClipRect(0, 199, 0, 319);
}

}  // namespace

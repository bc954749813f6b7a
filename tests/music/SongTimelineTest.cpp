// The show's own song played through the library offline: after N seconds
// the reported position and row are those of libopenmpt's own timeline and
// of the song as its writer laid it out.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <sstream>

#include "tests/music/MusicTestSupport.h"
#include "tools/song/ShowSong.h"

namespace {

const std::vector<uint8_t>& SongBytes() {
  static const std::vector<uint8_t> bytes = MakeSong();
  return bytes;
}

// The order and row that libopenmpt itself reaches after rendering Frames
// frames of the song from the start.
std::pair<int, int> ReferenceAfter(uint64_t frames) {
  std::ostringstream log;
  openmpt::module module(SongBytes(), log);
  module.set_repeat_count(-1);
  std::vector<int16_t> buffer(2 * 4096);
  while (frames > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(frames, 4096));
    module.read_interleaved_stereo(48000, n, buffer.data());
    frames -= n;
  }
  return {module.get_current_order(), module.get_current_row()};
}

class SongTimelineTest : public MusicTest {};

}  // namespace

TEST_F(SongTimelineTest, PositionAfterNSecondsMatchesTheTimeline) {
  const std::string file = WriteTestFile("music-test-song.xm", SongBytes());
  const std::vector<double> starts = OrderStartTimes(ComposeShowSong());
  MIDASsetOfflineMode(1);
  StartMusic(file);
  // Frames of a 60-per-second capture, 800 sound frames each; checked at
  // moments away from row boundaries (rows last 120 ms).
  const double checks[] = {0.05, 3.9, 8.5, 10.05, 23.1, 23.2, 40.0, 77.0, 99.9, 107.6};
  std::vector<int16_t> sound(2 * 800);
  uint64_t frames = 0;
  for (double seconds : checks) {
    SCOPED_TRACE(seconds);
    uint64_t target = static_cast<uint64_t>(seconds * 48000.0);
    while (frames < target) {
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(800, target - frames));
      ASSERT_TRUE(MIDASrenderOffline(PlayHandle, sound.data(), n));
      frames += n;
    }
    UpdateMusicStatus();
    auto [order, row] = ReferenceAfter(frames);
    EXPECT_EQ(SongPosition, static_cast<uint32_t>(order));
    EXPECT_EQ(SongRow, static_cast<uint32_t>(row));
    // The writer's plan: the last order that has started, and whole rows
    // of 120 ms since.
    size_t expectedOrder = 0;
    while (expectedOrder + 1 < starts.size() - 1 && starts[expectedOrder + 1] <= seconds) ++expectedOrder;
    EXPECT_EQ(SongPosition, expectedOrder);
    EXPECT_EQ(SongRow, static_cast<uint32_t>((seconds - starts[expectedOrder]) / 0.12));
  }
  StopMusic();
}

TEST_F(SongTimelineTest, StartPositionSkipsTheSongAhead) {
  MIDASsetOfflineMode(1);
  MIDASsetStartPosition(12);
  StartMusic(WriteTestFile("music-test-song.xm", SongBytes()));
  std::vector<int16_t> sound(2 * 48000);
  ASSERT_TRUE(MIDASrenderOffline(PlayHandle, sound.data(), 24000));  // 0.5 s
  UpdateMusicStatus();
  EXPECT_EQ(SongPosition, 12u);
  EXPECT_EQ(SongRow, 4u);
  EXPECT_EQ(MIDASgetSongTime(PlayHandle), 12 * 7680 + 500);
  StopMusic();
}

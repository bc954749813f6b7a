// Modules that play in ways the show's song never does, through the library
// offline as a capture plays them: every one either plays on, with a status
// that names a real order and row, or is refused with the library's code.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <sstream>

#include "tests/music/MusicTestSupport.h"
#include "tools/song/OddSongs.h"

namespace {

class OddSongTest : public MusicTest {};

// What libopenmpt makes of the module by itself, or nothing when it refuses it.
struct TReference {
  bool Loads = false;
  int Orders = 0;
};

TReference Reference(const std::vector<uint8_t>& bytes) {
  TReference r;
  std::ostringstream log;
  try {
    openmpt::module module(bytes, log);
    r.Loads = true;
    r.Orders = module.get_num_orders();
  } catch (const std::exception&) {
  }
  return r;
}

}  // namespace

TEST_F(OddSongTest, EveryOddModulePlaysOnOrIsRefusedWithACode) {
  for (const TOddSong& song : OddSongs()) {
    SCOPED_TRACE(song.Name);
    Reset();
    const TReference reference = Reference(song.Bytes);
    MIDASsetOfflineMode(1);
    ASSERT_TRUE(MIDASinit());
    ASSERT_TRUE(MIDASstartBackgroundPlay(0));
    const MIDASmodule module = MIDASloadModuleMemory(song.Bytes.data(), static_cast<uint32_t>(song.Bytes.size()));
    if (!reference.Loads) {
      EXPECT_EQ(module, 0u);
      EXPECT_EQ(MIDASgetLastError(), MIDAS_errInvalidModule);
      continue;
    }
    ASSERT_NE(module, 0u) << MIDASgetErrorMessage(MIDASgetLastError());
    const MIDASmodulePlayHandle play = MIDASplayModule(module, 1);
    ASSERT_NE(play, 0u) << MIDASgetErrorMessage(MIDASgetLastError());
    // Twenty seconds in frames of a 50-per-second capture.
    std::vector<int16_t> sound(2 * 960);
    MIDASplayStatus status{};
    for (int frame = 0; frame < 1000; ++frame) {
      ASSERT_TRUE(MIDASrenderOffline(play, sound.data(), 960));
      ASSERT_TRUE(MIDASgetPlayStatus(play, &status));
      ASSERT_LT(status.position, static_cast<uint32_t>(reference.Orders)) << "frame " << frame;
      ASSERT_LT(status.row, 256u) << "frame " << frame;
      ASSERT_GE(MIDASgetSongTime(play), 0);
    }
    EXPECT_TRUE(MIDASstopModule(play));
    EXPECT_TRUE(MIDASfreeModule(module));
    EXPECT_TRUE(MIDASclose());
  }
}

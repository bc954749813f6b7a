#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/music/MusicTestSupport.h"

std::string WriteTestFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  // Tests run side by side write the same files: each writes its own copy
  // and moves it into place, so no test reads a file another is writing.
  const std::string own = name + "." + std::to_string(::getpid());
  {
    std::ofstream out(own, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::rename(own.c_str(), name.c_str());
  return name;
}

namespace {

void Put16(std::vector<uint8_t>& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

std::vector<uint8_t> TinyModule() {
  // Written out by hand so that the library's tests do not lean on the
  // song writer: an XM header, two orders of one empty 64-row pattern.
  std::vector<uint8_t> b;
  const std::string id = "Extended Module: ";
  b.insert(b.end(), id.begin(), id.end());
  b.insert(b.end(), 20, 't');
  b.push_back(0x1A);
  b.insert(b.end(), 20, ' ');
  Put16(b, 0x0104);
  Put32(b, 276);
  Put16(b, 2);    // orders
  Put16(b, 0);    // restart
  Put16(b, 2);    // channels
  Put16(b, 1);    // patterns
  Put16(b, 0);    // instruments
  Put16(b, 1);    // linear frequencies
  Put16(b, 6);    // speed
  Put16(b, 125);  // tempo
  b.insert(b.end(), 256, 0);
  Put32(b, 9);
  b.push_back(0);
  Put16(b, 64);
  Put16(b, 128);  // packed size: one empty marker per cell
  b.insert(b.end(), 128, 0x80);
  return b;
}

TEST_F(MusicTest, StatusBeforeStartLeavesPositionAndRowAtZero) {
  UpdateMusicStatus();
  EXPECT_EQ(SongPosition, 0u);
  EXPECT_EQ(SongRow, 0u);
  EXPECT_FALSE(MusicPlaying);
}

TEST_F(MusicTest, StopMusicTwiceStopsOnce) {
  std::string file = WriteTestFile("music-test-tiny.xm", TinyModule());
  StartMusic(file);
  ASSERT_TRUE(MusicPlaying);
  StopMusic();
  EXPECT_FALSE(MusicPlaying);
  // The library is closed now: a second round of stop calls would fail and
  // end the process through MusicError.
  EXPECT_NO_THROW(StopMusic());
  EXPECT_FALSE(MusicPlaying);
}

TEST_F(MusicTest, StatusKeepsItsLastValuesAfterStop) {
  MIDASsetOfflineMode(1);
  StartMusic(WriteTestFile("music-test-tiny.xm", TinyModule()));
  std::vector<int16_t> sound(2 * 48000);
  ASSERT_TRUE(MIDASrenderOffline(PlayHandle, sound.data(), 48000));  // 1 s: row 8
  UpdateMusicStatus();
  StopMusic();
  UpdateMusicStatus();
  EXPECT_EQ(SongPosition, 0u);
  EXPECT_EQ(SongRow, 8u);
}

TEST_F(MusicTest, FailuresWriteTheLibraryTextAndEndWithCode3) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;  // empty: no file at all
    const char* Expected;        // in the line after "MIDAS error: "
  };
  const std::vector<uint8_t> tiny = TinyModule();
  const TCase cases[] = {
      {"music-test-damaged.xm", std::vector<uint8_t>(4096, 0x5A),
       "Invalid module file: music-test-damaged.xm: not a module format that libopenmpt knows ("},
      {"music-test-truncated.xm", std::vector<uint8_t>(tiny.begin(), tiny.begin() + 40),
       "Invalid module file"},
      {"music-test-missing.xm", {}, "Unable to open file: music-test-missing.xm"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    std::remove(c.Name);
    if (!c.Bytes.empty()) WriteTestFile(c.Name, c.Bytes);
    testing::internal::CaptureStdout();
    int code = -1;
    try {
      StartMusic(c.Name);
    } catch (const THalted& h) {
      code = h.ExitCode;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(MusicPlaying);
    EXPECT_EQ(out.rfind("MIDAS error: ", 0), 0u) << out;
    EXPECT_NE(out.find(c.Expected), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
  }
}

TEST_F(MusicTest, DamagedModuleEndsTheProcessWithCode3) {
  std::string file = WriteTestFile("music-test-damaged.xm", std::vector<uint8_t>(4096, 0x5A));
  SetHaltHandler(nullptr);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartMusic(file), testing::ExitedWithCode(3), "");
}

TEST_F(MusicTest, BackgroundPlayWithoutDeviceKeepsTheRealPace) {
  // No output installed: the music runs silently on its own thread.
  testing::internal::CaptureStderr();
  StartMusic(WriteTestFile("music-test-tiny.xm", TinyModule()));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  UpdateMusicStatus();
  EXPECT_EQ(SongRow, 0u) << "nothing has been heard yet";
  // Read as a frame loop would while the music renders on its own thread:
  // the row never goes back.
  const auto start = std::chrono::steady_clock::now();
  uint32_t previous = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    UpdateMusicStatus();
    ASSERT_GE(SongRow, previous);
    previous = SongRow;
  }
  EXPECT_EQ(SongPosition, 0u);
  // 600 ms are five rows of 120 ms; a loaded machine may lag a little.
  EXPECT_GE(SongRow, 3u);
  EXPECT_LE(SongRow, 7u);
  StopMusic();
}

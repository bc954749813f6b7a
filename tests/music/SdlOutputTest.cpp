#include <gtest/gtest.h>

#include <thread>

#include "frontends/sdl/MidasSdlOutput.h"
#include "tests/music/MusicTestSupport.h"

// SDL's dummy driver consumes sound at the real pace without a device (the
// test runs with SDL_AUDIODRIVER=dummy).
TEST_F(MusicTest, SdlOutputPlaysInTheBackground) {
  MIDASuseSdlAudio();
  testing::internal::CaptureStderr();
  StartMusic(WriteTestFile("music-test-tiny.xm", TinyModule()));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "") << "the device opened";
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  UpdateMusicStatus();
  EXPECT_EQ(SongPosition, 0u);
  EXPECT_GE(SongRow, 2u);
  EXPECT_LE(SongRow, 8u);
  StopMusic();
  EXPECT_FALSE(MusicPlaying);
}

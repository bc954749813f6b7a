/*
 * Drives the MIDAS-style C interface over libopenmpt through initialising, loading, playing, play
 * status, offline rendering, error codes and messages, and a lost or silent audio device. A play
 * needs MIDASinit, then MIDASstartBackgroundPlay, then a loaded module, and StartTiny runs this
 * order. A test chooses offline rendering or an output from MIDASsetOutputFactory before
 * background play starts. TManualOutput keeps the render callback, so a test produces sound and
 * stamps when it is heard. Failures return 0, and MIDASgetLastError with MIDASgetErrorMessage then
 * give the code and text.
 */
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

#include "services/midas/SongTime.h"
#include "tests/music/MusicTestSupport.h"

namespace {

// An output the test drives by hand: it keeps the render callback.
struct TManualOutput final : TMidasAudioOutput {
  // Static, so the test body can call the callback the library handed to whichever output it
  // created, without holding that output.
  static inline TMidasRender Render;
  // Stores the callback and reports success. The int argument and the error text are ignored.
  bool Open(int, TMidasRender render, std::string&) override {
    Render = std::move(render);
    return true;
  }
  // Clearing Render here lets a test see that the library closed the output.
  void Close() override { Render = nullptr; }
};

class MidasLibraryTest : public MusicTest {};

// Offline mode is set before background play, since it only takes effect there. EXPECT rather than
// ASSERT because the function returns a value; on failure the handle is 0.
MIDASmodulePlayHandle StartTiny(bool offline) {
  MIDASsetOfflineMode(offline ? 1 : 0);
  EXPECT_TRUE(MIDASinit());
  EXPECT_TRUE(MIDASstartBackgroundPlay(0));
  MIDASmodule module = MIDASloadModule(WriteTestFile("music-test-tiny.xm", TinyModule()).c_str());
  EXPECT_NE(module, 0u);
  return MIDASplayModule(module, 1);
}

}  // namespace

// Render takes interleaved stereo samples, a frame count and the time the first frame is heard.
// Status must follow that time rather than how far the mixer has got.
TEST_F(MidasLibraryTest, StatusFollowsTheSoundBeingHeardNotTheMixer) {
  MIDASsetOutputFactory([] { return std::make_unique<TManualOutput>(); });
  MIDASmodulePlayHandle play = StartTiny(false);
  ASSERT_NE(play, 0u);
  ASSERT_TRUE(TManualOutput::Render);
  // One second of sound whose first half has already been heard: the mixer
  // is at row 8, the listener at row 4 (0.5 s / 0.12 s a row).
  std::vector<int16_t> sound(2 * 48000);
  // Stamping 48000 frames as heard from 500 ms ago means 0.5 s of the second has been heard, which
  // is row 4 at 0.12 s a row.
  TManualOutput::Render(sound.data(), 48000, TMidasClock::now() - std::chrono::milliseconds(500));
  MIDASplayStatus status{};
  ASSERT_TRUE(MIDASgetPlayStatus(play, &status));
  EXPECT_EQ(status.position, 0u);
  EXPECT_EQ(status.row, 4u);
  EXPECT_EQ(status.syncInfo, -1);
  // Sound that nobody hears before ten seconds from now moves nothing.
  TManualOutput::Render(sound.data(), 48000, TMidasClock::now() + std::chrono::seconds(10));
  ASSERT_TRUE(MIDASgetPlayStatus(play, &status));
  EXPECT_EQ(status.row, 4u);
}

// The cases run in order against one library state: three calls before init, then init, then calls
// that need it. A failure must return 0 and leave its code in the last error. Handle results are
// cast to int so that handle 0 counts as failure.
TEST_F(MidasLibraryTest, CallsOutOfOrderFailWithACodeAndText) {
  MIDASplayStatus status{};
  int16_t sound[2] = {};
  struct {
    const char* What;
    std::function<int()> Call;
    int Code;  // MIDAS_errOK: the call succeeds
  } cases[] = {
      {"load before init", [] { return static_cast<int>(MIDASloadModule("x.xm")); }, MIDAS_errNotInitialized},
      {"status before init", [&] { return MIDASgetPlayStatus(1, &status); }, MIDAS_errNotInitialized},
      {"background play before init", [] { return MIDASstartBackgroundPlay(0); }, MIDAS_errNotInitialized},
      {"init", [] { return MIDASinit(); }, MIDAS_errOK},
      {"init twice", [] { return MIDASinit(); }, MIDAS_errAlreadyInitialized},
      {"status without play", [&] { return MIDASgetPlayStatus(1, &status); }, MIDAS_errInvalidHandle},
      {"no file name", [] { return static_cast<int>(MIDASloadModule(nullptr)); }, MIDAS_errBadArgument},
      {"play unknown module", [] { return static_cast<int>(MIDASplayModule(7, 1)); }, MIDAS_errInvalidHandle},
      {"free unknown module", [] { return MIDASfreeModule(0); }, MIDAS_errInvalidHandle},
      {"stop unknown play", [] { return MIDASstopModule(3); }, MIDAS_errInvalidHandle},
      {"song time of no play", [] { return MIDASgetSongTime(9) == -1 ? 0 : 1; }, MIDAS_errInvalidHandle},
      {"offline render without offline play", [&] { return MIDASrenderOffline(1, sound, 1); }, MIDAS_errBadArgument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    int result = c.Call();
    if (c.Code == MIDAS_errOK) {
      EXPECT_NE(result, 0);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(MIDASgetLastError(), c.Code);
    }
  }
  // With no failure behind them, these codes give their bare messages; after a failure the message
  // carries details, as the next test shows.
  EXPECT_STREQ(MIDASgetErrorMessage(MIDAS_errFileOpen), "Unable to open file");
  EXPECT_STREQ(MIDASgetErrorMessage(MIDAS_errNotInitialized), "MIDAS is not initialized");
}

TEST_F(MidasLibraryTest, LastErrorNamesTheFailure) {
  MIDASinit();
  EXPECT_EQ(MIDASloadModule("music-test-no-such-file.xm"), 0u);
  EXPECT_EQ(MIDASgetLastError(), MIDAS_errFileOpen);
  EXPECT_STREQ(MIDASgetErrorMessage(MIDASgetLastError()), "Unable to open file: music-test-no-such-file.xm");
  // A hundred zero bytes must be refused as an invalid module rather than a missing file.
  WriteTestFile("music-test-junk.xm", std::vector<uint8_t>(100, 0));
  EXPECT_EQ(MIDASloadModule("music-test-junk.xm"), 0u);
  EXPECT_EQ(MIDASgetLastError(), MIDAS_errInvalidModule);
  // The module reader's own reason follows the file name.
  std::string text = MIDASgetErrorMessage(MIDAS_errInvalidModule);
  EXPECT_EQ(text.rfind("Invalid module file: music-test-junk.xm: ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("Invalid module file: music-test-junk.xm: ").size());
}

// Renders 48000 * 3 + 123 = 144123 frames in one call, then again in 800-frame pieces after a
// fresh start. Samples and row must match. 144123 / 48000 is about 3.0026 s, which is row 25 at
// 0.12 s a row, and the song time rounds to 3003 ms.
TEST_F(MidasLibraryTest, OfflineRenderIsExactAndIndependentOfChunking) {
  const uint32_t total = 48000 * 3 + 123;
  std::vector<int16_t> whole(2 * total), pieces(2 * total);
  MIDASmodulePlayHandle play = StartTiny(true);
  ASSERT_TRUE(MIDASrenderOffline(play, whole.data(), total));
  MIDASplayStatus a{};
  MIDASgetPlayStatus(play, &a);
  MIDASclose();

  play = StartTiny(true);
  for (uint32_t done = 0; done < total;) {
    uint32_t n = std::min<uint32_t>(800, total - done);  // one frame at 60 per second
    ASSERT_TRUE(MIDASrenderOffline(play, pieces.data() + 2 * done, n));
    done += n;
  }
  MIDASplayStatus b{};
  MIDASgetPlayStatus(play, &b);
  EXPECT_EQ(whole, pieces);
  EXPECT_EQ(a.row, b.row);
  // 3.0026 s: row 25 of the first order.
  EXPECT_EQ(b.position, 0u);
  EXPECT_EQ(b.row, 25u);
  EXPECT_EQ(MIDASgetSongTime(play), 3003);
}

// The start position is set before play and applies to it. 0.5 s into order 1 is row 4. The song
// time adds the whole of order 0, 7680 ms, which is 64 rows at 0.12 s.
TEST_F(MidasLibraryTest, PlayStartsAtTheChosenPositionAndLoops) {
  MIDASsetStartPosition(1);
  MIDASmodulePlayHandle play = StartTiny(true);
  ASSERT_NE(play, 0u);
  std::vector<int16_t> sound(2 * 24000);
  MIDASplayStatus status{};
  ASSERT_TRUE(MIDASrenderOffline(play, sound.data(), 24000));  // 0.5 s
  MIDASgetPlayStatus(play, &status);
  EXPECT_EQ(status.position, 1u);
  EXPECT_EQ(status.row, 4u);
  EXPECT_EQ(MIDASgetSongTime(play), 7680 + 500);
  // Past the end of the second order the song wraps to the first.
  for (int i = 0; i < 16; ++i) MIDASrenderOffline(play, sound.data(), 24000);
  MIDASgetPlayStatus(play, &status);
  EXPECT_EQ(status.position, 0u);
  EXPECT_EQ(status.songLoopCount, 1u);

  MIDASclose();
  // There are only orders 0 and 1, so position 2 makes MIDASplayModule fail with a bad argument.
  MIDASsetStartPosition(2);  // beyond the two orders
  MIDASinit();
  MIDASstartBackgroundPlay(0);
  EXPECT_EQ(MIDASplayModule(MIDASloadModule("music-test-tiny.xm"), 1), 0u);
  EXPECT_EQ(MIDASgetLastError(), MIDAS_errBadArgument);
}

// Turning offline mode on during a play leaves the running output in use until background play is
// stopped. The existing play handle then renders offline after the restart.
TEST_F(MidasLibraryTest, OfflineModeTakesEffectAtTheNextBackgroundPlay) {
  MIDASsetOutputFactory([] { return std::make_unique<TManualOutput>(); });
  MIDASmodulePlayHandle play = StartTiny(false);
  int16_t sound[2 * 16] = {};
  EXPECT_TRUE(MIDASsetOfflineMode(1));
  EXPECT_FALSE(MIDASrenderOffline(play, sound, 16)) << "the running play stays on its output";
  EXPECT_TRUE(TManualOutput::Render);
  ASSERT_TRUE(MIDASstopBackgroundPlay());
  EXPECT_FALSE(TManualOutput::Render) << "the output was closed";
  ASSERT_TRUE(MIDASstartBackgroundPlay(0));
  EXPECT_TRUE(MIDASrenderOffline(play, sound, 16));
}

// The same bytes loaded from memory must render the same first second as from the file.
TEST_F(MidasLibraryTest, ModuleFromMemoryPlaysLikeTheSameFile) {
  const std::vector<uint8_t> bytes = TinyModule();
  std::vector<int16_t> fromFile(2 * 48000), fromMemory(2 * 48000);
  MIDASmodulePlayHandle play = StartTiny(true);
  ASSERT_TRUE(MIDASrenderOffline(play, fromFile.data(), 48000));
  MIDASclose();

  MIDASinit();
  MIDASstartBackgroundPlay(0);
  const MIDASmodule module = MIDASloadModuleMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(module, 0u);
  play = MIDASplayModule(module, 1);
  ASSERT_TRUE(MIDASrenderOffline(play, fromMemory.data(), 48000));
  EXPECT_EQ(fromMemory, fromFile);

  struct {
    const char* What;
    const void* Data;
    uint32_t Size;
    int Code;
  } refused[] = {
      {"no bytes", bytes.data(), 0, MIDAS_errInvalidModule},
      {"cut inside the header", bytes.data(), 40, MIDAS_errInvalidModule},
      {"no buffer", nullptr, 10, MIDAS_errBadArgument},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(MIDASloadModuleMemory(c.Data, c.Size), 0u);
    EXPECT_EQ(MIDASgetLastError(), c.Code);
  }
  // A null buffer gets its own message, without any module reader's reason.
  EXPECT_EQ(std::string(MIDASgetErrorMessage(MIDAS_errBadArgument)), "Invalid argument: no module bytes");
  // The truncated load is repeated so the invalid-module message names the module in memory.
  MIDASloadModuleMemory(bytes.data(), 40);
  const std::string text = MIDASgetErrorMessage(MIDAS_errInvalidModule);
  EXPECT_EQ(text.rfind("Invalid module file: module in memory: ", 0), 0u) << text;
}

// Negative, NaN and tiny values become 0, and 1e-4 s is only 0.1 ms. Infinite and huge values
// clamp to kMaxSongMs. 9.3e15 s is 9.3e18 ms, past the int64 maximum of about 9.22e18, so it must
// clamp rather than overflow.
TEST(SongTime, EveryTimeLibopenmptReportsBecomesDefinedMilliseconds) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double Seconds;
    int64_t Ms;
  } cases[] = {
      {0.0, 0},           {109.376, 109376},     {1e-4, 0},           {-1.0, 0},
      {-kInf, 0},         {std::nan(""), 0},     {kInf, kMaxSongMs},  {1e300, kMaxSongMs},
      {9.3e15, kMaxSongMs},
  };
  for (const auto& c : cases) EXPECT_EQ(SongMsFromSeconds(c.Seconds), c.Ms) << c.Seconds;
}

// A device that goes away mid-play: the silent output goes on from the sound
// heard so far at the wall clock's pace, the loss is said once, and the lost
// output's sound counts no more.
TEST_F(MidasLibraryTest, LostDeviceHandsOverToTheSilentClockWithoutAJump) {
  MIDASsetOutputFactory([] { return std::make_unique<TManualOutput>(); });
  // 9600 frames is 200 ms at the 48000 frames a second used throughout.
  MIDASsetMixAhead(9600);
  MIDASmodulePlayHandle play = StartTiny(false);
  ASSERT_NE(play, 0u);
  const uint32_t start = MIDASgetClockMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the mixer fills its ring
  std::vector<int16_t> sound(2 * 48000);
  // 4800 frames, 100 ms, stamped as heard from 100 ms ago, bring the clock to about 100 ms of
  // heard sound.
  TManualOutput::Render(sound.data(), 4800, TMidasClock::now() - std::chrono::milliseconds(100));

  // Stderr is captured so the checks can see that the loss is reported once.
  testing::internal::CaptureStderr();
  const uint32_t before = MIDASgetClockMs();
  const auto wallBefore = TMidasClock::now();
  MIDASaudioOutputLost("the test's device was unplugged");
  MIDASaudioOutputLost("the test's device was unplugged again");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The lost output's sound, however it is stamped, moves nothing now.
  TManualOutput::Render(sound.data(), 48000, TMidasClock::now() - std::chrono::seconds(10));
  const uint32_t after = MIDASgetClockMs();
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(TMidasClock::now() - wallBefore).count();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_GE(before - start, 90u) << "the device's sound was heard";
  const int64_t moved = static_cast<int64_t>(after - before);
  // Between the loss and the late render the clock must move with the wall clock, at most 30 ms
  // ahead and at most 150 ms behind.
  EXPECT_LE(moved, wall + 30) << "the clock jumped";
  EXPECT_GE(moved, wall - 150) << "the clock stalled";
  EXPECT_NE(err.find("the test's device was unplugged; the show goes on silently"), std::string::npos) << err;
  EXPECT_EQ(err.find("again"), std::string::npos) << err;
  MIDASplayStatus status{};
  EXPECT_TRUE(MIDASgetPlayStatus(play, &status));
  EXPECT_GE(status.row, 2u) << "the status goes on with the silent clock";
}

// A device that stops asking for sound without saying it went away (a sound
// server that hangs): after a while the silent output takes over and the
// clock, which waited, goes on from where the sound stopped.
TEST_F(MidasLibraryTest, DeviceThatStopsAskingIsTakenOverSilently) {
  // Only 100 ms of sound is rendered, and the callback is never called again. The clock must hold
  // near 100 ms (at most 130), and later, once the silent output takes over, reach 400 ms before
  // the ten-second deadline.
  MIDASsetOutputFactory([] { return std::make_unique<TManualOutput>(); });
  MIDASsetMixAhead(9600);
  MIDASmodulePlayHandle play = StartTiny(false);
  ASSERT_NE(play, 0u);
  const uint32_t start = MIDASgetClockMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<int16_t> sound(2 * 4800);
  TManualOutput::Render(sound.data(), 4800, TMidasClock::now() - std::chrono::milliseconds(100));
  testing::internal::CaptureStderr();
  const auto deadline = TMidasClock::now() + std::chrono::seconds(10);
  uint32_t waited = 0;
  while (TMidasClock::now() < deadline && MIDASgetClockMs() - start < 400) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Records the clock after the first 20 ms sleep, while only the rendered sound can count.
    if (waited == 0) waited = MIDASgetClockMs() - start;
  }
  const uint32_t later = MIDASgetClockMs() - start;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LE(waited, 130u) << "the clock ran on past the sound heard";
  EXPECT_GE(later, 400u) << "the clock never went on";
  EXPECT_NE(err.find("the audio device stopped asking for sound; the show goes on silently"), std::string::npos)
      << err;
}

// A program that exits while the music plays, without closing the library,
// ends the mixer's and the silent output's threads before the ring and the
// module they read are gone (a sanitizer build reports any use after that).
TEST_F(MidasLibraryTest, ExitWhilePlayingEndsTheThreadsFirst) {
  // The thread-safe style re-executes the test binary for the child, which then starts playing and
  // exits. The child must exit with code 0, with any stderr allowed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MIDASsetMixAhead(9600);
        StartTiny(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

/*
 * Tests full-screen switching against a fake TDisplayModes that logs each call by name and can
 * fail any step on request. The FullScreen fixture installs the fake with SetDisplayModeBackend
 * before each test, and TearDown calls LeaveFullScreen before removing it so no mode outlives a
 * test. The tests pin which colour depth is chosen for a requested size, the exact order of
 * backend calls on success, on refusal and on each failing step, and the rule ModeCallback uses to
 * keep the deepest count in BestDepth.
 */
#include "display/vekDDraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OfferedMode {
  int32_t width, height;
  uint32_t bits;
  bool rgb = true;
};

// A display with a fixed list of modes; it records what was asked of it.
class FakeDisplay : public TDisplayModes {
 public:
  std::vector<OfferedMode> modes;
  bool openOk = true, takeOk = true, enumOk = true, setOk = true;
  std::vector<std::string> calls;
  int32_t setWidth = 0, setHeight = 0;
  uint32_t setBits = 0;

  bool Open() override { calls.push_back("open"); return openOk; }
  bool TakeWindow(TWindowHandle) override { calls.push_back("take"); return takeOk; }
  // Reports only the offered modes whose width and height equal the filter's, each marked as RGB
  // or palette-indexed with its bit count, and returns enumOk only after every match has been
  // reported.
  bool EnumModes(const TModeDesc& filter, const TModeCallback& callback) override {
    calls.push_back("enum");
    for (const auto& m : modes) {
      if (m.width != filter.Width || m.height != filter.Height) continue;
      TModeDesc d;
      d.Flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      d.Width = m.width;
      d.Height = m.height;
      d.PixelFlags = m.rgb ? DDPF_RGB : DDPF_PALETTEINDEXED8;
      d.RGBBitCount = m.bits;
      callback(d);
    }
    return enumOk;
  }
  bool SetMode(int32_t w, int32_t h, uint32_t bits) override {
    calls.push_back("set");
    setWidth = w, setHeight = h, setBits = bits;
    return setOk;
  }
  void RestoreMode() override { calls.push_back("restore"); }
  void Close() override { calls.push_back("close"); }
};

struct FullScreen : ::testing::Test {
  FakeDisplay display;
  void SetUp() override { SetDisplayModeBackend(&display); }
  void TearDown() override {
    LeaveFullScreen();
    SetDisplayModeBackend(nullptr);
  }
  using Calls = std::vector<std::string>;
};

// Offer order must not matter, other sizes are ignored, and palette modes are skipped. In the last
// case the 32-bit palette mode and the 320x240 mode drop out, so 24 wins.
TEST_F(FullScreen, PicksTheDeepestRgbModeOfExactlyTheSize) {
  struct Case {
    std::vector<OfferedMode> modes;
    uint32_t expected;
  } cases[] = {
      {{{320, 200, 16}, {320, 200, 32}}, 32},
      {{{320, 200, 32}, {320, 200, 16}}, 32},
      {{{320, 200, 16}, {640, 480, 32}}, 16},
      {{{320, 200, 24}, {320, 200, 32, false}, {320, 240, 32}}, 24},
  };
  for (const auto& c : cases) {
    display.modes = c.modes;
    display.calls.clear();
    ASSERT_TRUE(EnterFullScreen(nullptr, 320, 200));
    EXPECT_TRUE(ModeActive);
    EXPECT_EQ(display.setBits, c.expected);
    EXPECT_EQ(display.setWidth, 320);
    EXPECT_EQ(display.setHeight, 200);
    LeaveFullScreen();
    // A successful round trip restores the old mode before closing.
    EXPECT_EQ(display.calls, (Calls{"open", "take", "enum", "set", "restore", "close"}));
    EXPECT_FALSE(ModeActive);
  }
}

// Every case leaves no usable RGB mode deeper than 8 bits at 320x200. EnterFullScreen then fails
// without calling set, ModeActive still reads true, and leaving only closes, with no restore.
TEST_F(FullScreen, RefusedWithoutChangingTheDisplay) {
  struct Case {
    const char* what;
    std::vector<OfferedMode> modes;
  } cases[] = {
      {"size not offered", {{640, 480, 32}}},
      {"only 8 bits", {{320, 200, 8}}},
      {"only palette modes", {{320, 200, 32, false}}},
      {"no modes at all", {}},
  };
  for (const auto& c : cases) {
    display.modes = c.modes;
    display.calls.clear();
    EXPECT_FALSE(EnterFullScreen(nullptr, 320, 200)) << c.what;
    EXPECT_TRUE(ModeActive) << c.what;
    LeaveFullScreen();
    EXPECT_EQ(display.calls, (Calls{"open", "take", "enum", "close"})) << c.what;
    EXPECT_FALSE(ModeActive);
  }
}

// Each case turns one step's flag off and back on at the end, so the next case starts with every
// step succeeding. A 320x240 mode is offered so that set is reached when its turn comes. Leaving
// then closes, unless open itself failed.
TEST_F(FullScreen, EachFailingStepStopsTheRest) {
  display.modes = {{320, 240, 32}};
  struct Case {
    // A pointer to member, so one loop can switch off whichever flag a case names.
    bool FakeDisplay::*flag;
    Calls enter, leave;
  } cases[] = {
      {&FakeDisplay::openOk, {"open"}, {}},
      {&FakeDisplay::takeOk, {"open", "take"}, {"close"}},
      {&FakeDisplay::enumOk, {"open", "take", "enum"}, {"close"}},
      {&FakeDisplay::setOk, {"open", "take", "enum", "set"}, {"close"}},
  };
  for (const auto& c : cases) {
    display.*c.flag = false;
    display.calls.clear();
    EXPECT_FALSE(EnterFullScreen(nullptr, 320, 240));
    EXPECT_EQ(display.calls, c.enter);
    display.calls.clear();
    LeaveFullScreen();
    EXPECT_EQ(display.calls, c.leave);
    display.*c.flag = true;
  }
}

// Leaving when not entered, or a second time, must not reach the backend.
TEST_F(FullScreen, LeaveWithoutEnterOrTwiceDoesNothing) {
  LeaveFullScreen();
  EXPECT_TRUE(display.calls.empty());
  display.modes = {{640, 480, 32}};
  ASSERT_TRUE(EnterFullScreen(nullptr, 640, 480));
  LeaveFullScreen();
  display.calls.clear();
  LeaveFullScreen();
  EXPECT_TRUE(display.calls.empty());
}

// With no backend, entering fails and leaves ModeActive true, and leaving still clears it.
TEST_F(FullScreen, NoBackendMeansNoFullScreen) {
  SetDisplayModeBackend(nullptr);
  EXPECT_FALSE(EnterFullScreen(nullptr, 320, 200));
  EXPECT_TRUE(ModeActive);
  LeaveFullScreen();
  EXPECT_FALSE(ModeActive);
}

// BestDepth is a global outside the fixture, so it is reset here first. Each callback returns
// DDENUMRET_OK so enumeration goes on, and a shallower count never lowers the kept value.
TEST(ModeCallbackRule, KeepsTheDeepestRgbCount) {
  BestDepth = 0;
  TModeDesc d;
  d.Flags = DDSD_PIXELFORMAT;
  d.PixelFlags = DDPF_RGB;
  d.RGBBitCount = 16;
  EXPECT_EQ(ModeCallback(d, nullptr), DDENUMRET_OK);
  d.RGBBitCount = 8;
  ModeCallback(d, nullptr);
  EXPECT_EQ(BestDepth, 16u);
  d.Flags = 0;  // no pixel format given: ignored
  d.RGBBitCount = 32;
  ModeCallback(d, nullptr);
  EXPECT_EQ(BestDepth, 16u);
}

}  // namespace

/*
 * Drives TfrmKelvra through its hook points: a fake start menu chooses the row and mode when the
 * form is constructed, and SetUp then creates the frame and engines, sets the display mode for
 * full screen and looks for Kelvra.xm. Halts become thrown Halted values, and messages, cursor
 * changes and display calls go into one ordered Log, so each test can check both the form's fields
 * and the exact order of its outside effects. Every test runs in a new temporary directory that
 * holds the fixture archive, and TearDown removes the hooks again.
 */
#include "shell/DemoKelvraMain.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/vekDDraw.h"
#include "fixtures/QuietSong.h"
#include "loader/ArchiveFixture.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraStartMenu.h"

namespace {

// The halt handler throws this, so a halt unwinds out of the form with its exit code instead of
// ending the test process.
struct Halted {
  int code;
};

// One log for everything the form does to the outside, in order.
struct Log {
  std::vector<std::string> events;
  void Add(const std::string& e) { events.push_back(e); }
  // Keeps only the events that start with "message " and cuts that 8-character prefix off.
  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (const auto& e : events)
      if (e.rfind("message ", 0) == 0) m.push_back(e.substr(8));
    return m;
  }
};

// Logs each call. EnumModes reports one 32-bit RGB mode of exactly the requested size, and only
// when offers is true, so false stands for a machine without that mode; SetMode records the size
// it was given.
class FakeDisplay : public TDisplayModes {
 public:
  explicit FakeDisplay(Log& log) : log_(log) {}
  bool offers = false;  // the frame's size at 32 bits
  int32_t width = 0, height = 0;
  // The comma operator logs the call and then yields true.
  bool Open() override { return log_.Add("display open"), true; }
  bool TakeWindow(TWindowHandle) override { return log_.Add("display take"), true; }
  bool EnumModes(const TModeDesc& filter, const TModeCallback& callback) override {
    log_.Add("display enum");
    if (offers) {
      TModeDesc d;
      d.Flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      d.Width = filter.Width, d.Height = filter.Height;
      d.PixelFlags = DDPF_RGB;
      d.RGBBitCount = 32;
      callback(d);
    }
    return true;
  }
  bool SetMode(int32_t w, int32_t h, uint32_t) override {
    width = w, height = h;
    return log_.Add("display set"), true;
  }
  void RestoreMode() override { log_.Add("display restore"); }
  void Close() override { log_.Add("display close"); }

 private:
  Log& log_;
};

// menuIndex, menuWindowed and menuStarts are what the fake menu picks; clock is what the form
// reads as the current time.
struct MainForm : ::testing::Test {
  Log log;
  FakeDisplay display{log};
  int32_t menuIndex = 1;
  bool menuWindowed = false;
  bool menuStarts = true;
  uint32_t clock = 5000;
  std::string oldDir, dir;

  // The hooks must be in place before a form is constructed, because the constructor already runs
  // the start menu.
  void SetUp() override {
    SetHaltHandler([](int code) { throw Halted{code}; });
    SetMessageHandler([this](const std::string&, const std::string& text) { log.Add("message " + text); });
    SetCursorHandler([this](bool show) { log.Add(show ? "cursor shown" : "cursor hidden"); });
    SetClock([this] { return clock; });
    SetDisplayModeBackend(&display);
    // The fake writes the choice into the menu and clicks OK only when menuStarts is true,
    // returning Ok or Cancel to match.
    SetStartMenuRunner([this](TfrmKelvraStartMenu& menu) {
      log.Add("menu");
      menu.rgbResolutionItemIndex = menuIndex;
      menu.chbWindowedChecked = menuWindowed;
      if (menuStarts) menu.btnOkClick();
      return menuStarts ? TModalResult::Ok : TModalResult::Cancel;
    });
    char buffer[4096];
    oldDir = getcwd(buffer, sizeof buffer) ? buffer : ".";
    // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kelvra-form-XXXXXX";
    dir = mkdtemp(pattern);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    SaveBytes("Kelvra.dat", fixture::Archive());  // the set-up loads the archive
  }
  void TearDown() override {
    std::remove((dir + "/Kelvra.xm").c_str());
    std::remove((dir + "/Kelvra.dat").c_str());
    EXPECT_EQ(chdir(oldDir.c_str()), 0);
    rmdir(dir.c_str());
    SetStartMenuRunner(nullptr);
    SetDisplayModeBackend(nullptr);
    SetClock(nullptr);
    SetCursorHandler(nullptr);
    SetMessageHandler(nullptr);
    SetHaltHandler(nullptr);
  }
  void WithMusicFile() { SaveBytes("Kelvra.xm", QuietSong()); }
  // Assumes the form's window is a TPlainWindow.
  TPlainWindow& WindowOf(TfrmKelvra& form) { return static_cast<TPlainWindow&>(*form.Window); }
};

// Each expected centred value is the byte offset of a 320x200 area centred in a 32-bit frame: for
// 512x384 that is (92 rows × 512 + 96) × 4 = 188800. Each logo value equals (30 × width + 50 +
// (width − 320) / 2) × 4, which for 640 gives 77640.
TEST(Offsets, EveryRowOfTheResolutionTable) {
  struct Case {
    int32_t centred, logo;
  } expected[5] = {{0, 38600}, {25600, 38600}, {188800, 62024}, {256640, 77640}, {359040, 77640}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(CentredOffsetFor(kResolutions[i].FrameWidth, kResolutions[i].FrameHeight), expected[i].centred) << i;
    EXPECT_EQ(LogoOffsetFor(kResolutions[i].FrameWidth), expected[i].logo) << i;
  }
}

// The constructor copies the chosen row. An index outside 0..4 keeps the defaults: 320x200 with
// both focals 200, where row 0 has scene focal 160. Windowed gives a Single border and full screen
// gives None; the window's outer size is the frame size, and the timer stays off until SetUp.
TEST_F(MainForm, TakesTheChosenRowAndMode) {
  struct Case {
    int32_t index;
    bool windowed;
    TResolution row;
    int32_t centred, logo;
  } cases[] = {
      {0, true, {320, 200, 160, 200}, 0, 38600},
      {1, false, {320, 240, 200, 240}, 25600, 38600},
      {2, true, {512, 384, 350, 390}, 188800, 62024},
      {3, false, {640, 400, 350, 410}, 256640, 77640},
      {4, true, {640, 480, 400, 480}, 359040, 77640},
      {-1, true, {320, 200, 200, 200}, 0, 38600},  // outside 0..4: the defaults stay
      {5, false, {320, 200, 200, 200}, 0, 38600},
  };
  for (const auto& c : cases) {
    menuIndex = c.index;
    menuWindowed = c.windowed;
    TfrmKelvra form;
    EXPECT_EQ(form.FrameWidth, c.row.FrameWidth) << c.index;
    EXPECT_EQ(form.FrameHeight, c.row.FrameHeight) << c.index;
    EXPECT_EQ(form.SceneFocal, c.row.SceneFocal) << c.index;
    EXPECT_EQ(form.TitleFocal, c.row.TitleFocal) << c.index;
    EXPECT_EQ(form.FullScreen, !c.windowed);
    EXPECT_EQ(form.CentredOffset, c.centred);
    EXPECT_EQ(form.LogoOffset, c.logo);
    EXPECT_EQ(WindowOf(form).BorderStyle, c.windowed ? TBorderStyle::Single : TBorderStyle::None);
    EXPECT_EQ(WindowOf(form).OuterWidth, c.row.FrameWidth);
    EXPECT_EQ(WindowOf(form).OuterHeight, c.row.FrameHeight);
    EXPECT_FALSE(form.DXTimer.Enabled);
    EXPECT_FALSE(form.Busy);
    EXPECT_EQ(form.Elapsed, 0);
  }
}

// Cancelling the menu halts with 255 before any cursor or display call.
TEST_F(MainForm, LeavingTheMenuEndsWith255) {
  menuStarts = false;
  try {
    TfrmKelvra form;
    FAIL() << "the form was created";
  } catch (const Halted& h) {
    EXPECT_EQ(h.code, 255);
  }
  EXPECT_EQ(log.events, (std::vector<std::string>{"menu"}));
}

// SetUp creates a 512x384 frame that becomes ScreenBuffer and sizes the window's client area to
// match. A missing Kelvra.xm shows its message and closes the form without starting the timer.
TEST_F(MainForm, WindowedWithoutMusicShowsTheMessageAndCloses) {
  menuWindowed = true;
  menuIndex = 2;
  TfrmKelvra form;
  form.SetUp();
  ASSERT_NE(form.Frame, nullptr);
  EXPECT_EQ(form.Frame->Width, 512);
  EXPECT_EQ(form.Frame->Height, 384);
  EXPECT_EQ(ScreenBuffer, form.Frame->Bits);
  EXPECT_NE(form.TitleEngine, nullptr);
  EXPECT_NE(form.SceneEngine, nullptr);
  EXPECT_EQ(FadeStep, 40);
  EXPECT_EQ(WindowOf(form).ClientWidth, 512);
  EXPECT_EQ(WindowOf(form).ClientHeight, 384);
  EXPECT_TRUE(form.Closed());
  EXPECT_FALSE(form.DXTimer.Enabled);
  EXPECT_EQ(log.events, (std::vector<std::string>{"menu", "message Music file (Kelvra.xm not exists!"}));
}

// The clock is changed after construction, so LastTick is read in SetUp. Any key other than Escape
// is ignored, while Escape closes the form and stops the timer.
TEST_F(MainForm, WindowedWithMusicStartsTheTimer) {
  WithMusicFile();
  menuWindowed = true;
  TfrmKelvra form;
  clock = 123456;
  form.SetUp();
  EXPECT_FALSE(form.Closed());
  EXPECT_TRUE(form.DXTimer.Enabled);
  EXPECT_EQ(form.LastTick, 123456u);
  EXPECT_EQ(form.Level, 0);
  EXPECT_FALSE(form.SceneStarted);
  EXPECT_EQ(log.Messages().size(), 0u);

  uint16_t key = 'A';
  form.FormKeyDown(key, 0);
  EXPECT_FALSE(form.Closed());
  key = VK_ESCAPE;
  form.FormKeyDown(key, 0);
  EXPECT_TRUE(form.Closed());
  EXPECT_FALSE(form.DXTimer.Enabled);
}

// With no matching mode, the display is closed before the message and the music is never looked
// for. FormDestroy then only shows the cursor again, since no mode was ever set.
TEST_F(MainForm, FullScreenRefusedRestoresFirstAndSkipsTheMusic) {
  display.offers = false;
  TfrmKelvra form;
  form.SetUp();
  EXPECT_TRUE(form.Closed());
  EXPECT_FALSE(form.DXTimer.Enabled);
  EXPECT_EQ(log.events, (std::vector<std::string>{
                            "menu", "cursor hidden", "display open", "display take", "display enum",
                            "display close",
                            "message DirectX mode error. The selected resolution not applicable this machine!"}));
  log.events.clear();
  form.FormDestroy();
  EXPECT_EQ(log.events, (std::vector<std::string>{"cursor shown"}));
}

// The mode is set to 640x480 and then restored and closed before the music message is shown.
TEST_F(MainForm, FullScreenWithoutMusicLeavesTheModeBeforeTheMessage) {
  display.offers = true;
  menuIndex = 4;
  TfrmKelvra form;
  form.SetUp();
  EXPECT_EQ(display.width, 640);
  EXPECT_EQ(display.height, 480);
  EXPECT_EQ(log.events, (std::vector<std::string>{"menu", "cursor hidden", "display open", "display take",
                                                  "display enum", "display set", "display restore",
                                                  "display close", "message Music file (Kelvra.xm not exists!"}));
  EXPECT_TRUE(form.Closed());
}

// Destroying the form restores the mode, closes the display and shows the cursor, in that order.
TEST_F(MainForm, FullScreenRunsUntilDestroyedThenRestores) {
  WithMusicFile();
  display.offers = true;
  {
    TfrmKelvra form;
    form.SetUp();
    EXPECT_TRUE(ModeActive);
    EXPECT_TRUE(form.DXTimer.Enabled);
    log.events.clear();
    form.Close();
  }  // destruction runs FormDestroy
  EXPECT_FALSE(ModeActive);
  EXPECT_EQ(log.events, (std::vector<std::string>{"display restore", "display close", "cursor shown"}));
}

// A zero frame width makes frame creation fail: both messages carry the frame's error code and the
// set-up halts with 1, while Frame itself still exists.
TEST_F(MainForm, FrameNotCreatedEndsWithCode1) {
  menuWindowed = true;
  TfrmKelvra form;
  form.FrameWidth = 0;
  try {
    form.SetUp();
    FAIL() << "set-up went on";
  } catch (const Halted& h) {
    EXPECT_EQ(h.code, 1);
  }
  ASSERT_NE(form.Frame, nullptr);
  const std::string code = std::to_string(form.Frame->ErrorCode);
  EXPECT_NE(form.Frame->ErrorCode, 0);
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Error on creating DIB screen! Error code: " + code,
                                                      "DIB screen create error! Code: " + code}));
}

// Tick calls OnTimer once and returns true only when the timer is enabled and either ActiveOnly is
// off or the window is active.
TEST(FrameTimer, CallsOnlyWhenEnabledAndActive) {
  struct Case {
    bool enabled, activeOnly, active, runs;
  } cases[] = {{false, true, true, false}, {true, true, false, false}, {true, true, true, true},
               {true, false, false, true}, {false, false, true, false}};
  for (const auto& c : cases) {
    TDXTimer timer;
    int calls = 0;
    timer.OnTimer = [&](TDXTimer& sender, int32_t) {
      EXPECT_EQ(&sender, &timer);
      ++calls;
    };
    timer.Enabled = c.enabled;
    timer.ActiveOnly = c.activeOnly;
    EXPECT_EQ(timer.Tick(c.active), c.runs);
    EXPECT_EQ(calls, c.runs ? 1 : 0);
  }
}

}  // namespace

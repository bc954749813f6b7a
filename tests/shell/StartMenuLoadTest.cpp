/*
 * Drives the start menu and the loading window without any real window: a runner set with
 * SetStartMenuRunner plays the user on the menu that RunStartMenu shows, and a view factory set
 * with SetLoadingViewFactory records each gauge update. Both hooks are set back to nullptr at the
 * end of their test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "shell/DemoKelvraLoad.h"
#include "shell/DemoKelvraStartMenu.h"

namespace {

TEST(StartMenu, CaptionsAndAnswers) {
  EXPECT_EQ(std::strlen(kVersionCaption), 87u);
  EXPECT_STREQ(kResolutionItems[1], "320x240 (best performance)");

  struct Case {
    int32_t item;
    bool windowed, starts;
    bool result;
    int32_t index;
    bool fullScreen;
  } cases[] = {{1, false, true, true, 1, true}, {4, true, true, true, 4, false}, {3, true, false, false, 0, false}};
  for (const auto& c : cases) {
    SetStartMenuRunner([&](TfrmKelvraStartMenu& menu) {
      EXPECT_EQ(menu.rgbResolutionItemIndex, 1) << "item 1 is selected at start";
      EXPECT_FALSE(menu.chbWindowedChecked) << "full screen is the default";
      menu.rgbResolutionItemIndex = c.item;
      menu.chbWindowedChecked = c.windowed;
      if (c.starts) menu.btnOkClick();
      return menu.ModalResult == TModalResult::None ? TModalResult::Cancel : menu.ModalResult;
    });
    int32_t index = -7;
    bool fullScreen = false;
    EXPECT_EQ(RunStartMenu(index, fullScreen), c.result);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(fullScreen, c.fullScreen);
  }
  SetStartMenuRunner(nullptr);
  int32_t index = 0;
  bool fullScreen = false;
  EXPECT_FALSE(RunStartMenu(index, fullScreen)) << "no menu to show: left";
}

struct FakeView : TLoadingView {
  std::vector<std::pair<int32_t, int32_t>>* updates;
  explicit FakeView(std::vector<std::pair<int32_t, int32_t>>* u) : updates(u) {}
  void Update(int32_t progress, int32_t max) override { updates->emplace_back(progress, max); }
};

TEST(LoadingWindow, GaugeCountsToItsMaximum) {
  std::vector<std::pair<int32_t, int32_t>> updates;
  SetLoadingViewFactory([&] { return std::make_unique<FakeView>(&updates); });
  StepLoading();  // no window yet: nothing happens
  // A maximum set while no window exists is not kept: the window shown below starts at 0 of 100,
  // not 7.
  SetLoadingMax(7);
  EXPECT_EQ(LoadingForm, nullptr);

  ShowLoading();
  ASSERT_NE(LoadingForm, nullptr);
  SetLoadingMax(40);
  // Two steps beyond the maximum: progress stops at 40, yet each of the 42 steps still reports,
  // giving 43 updates with the one from ShowLoading.
  for (int i = 0; i < 42; ++i) StepLoading();
  EXPECT_EQ(LoadingForm->Progress, 40);
  ASSERT_EQ(updates.size(), 43u);
  EXPECT_EQ(updates.front(), (std::pair<int32_t, int32_t>{0, 100}));
  EXPECT_EQ(updates[1], (std::pair<int32_t, int32_t>{1, 40}));
  EXPECT_EQ(updates.back(), (std::pair<int32_t, int32_t>{40, 40}));
  HideLoading();
  EXPECT_EQ(LoadingForm, nullptr);
  HideLoading();
  SetLoadingViewFactory(nullptr);
}

}  // namespace

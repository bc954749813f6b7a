/*
 * Holds the start menu's captions, the bounds check for a frame size of the menu's own, and the
 * process-wide runner that shows the menu. RunStartMenu builds a fresh menu, hands it to the
 * runner, and reads its fields back whatever the outcome. With no runner the result is Cancel.
 */
#include "shell/DemoKelvraStartMenu.h"

#include <utility>

const char* const kStartMenuCaption = "Kelvra";
const char* const kResolutionCaption = "Resolution (16/24/32 bit color deep)";
const char* const kResolutionItems[5] = {
    "320x200 (for slow Celeron machine)", "320x240 (best performance)", "512x384 (more MHz)",
    "640x400 (if you like it)", "640x480 (PIII needed)"};
const char* const kWindowedCaption = "&Windowed";
const char* const kStartCaption = "&Start!";
const char* const kVersionCaption =
    " Party version                                                              28 oct 2000";

namespace {
TStartMenuRunner g_runner;
}

bool FrameSizeAllowed(int32_t Width, int32_t Height) {
  return Width >= kMinFrameWidth && Width <= kMaxFrameWidth && Height >= kMinFrameHeight &&
         Height <= kMaxFrameHeight;
}

void SetStartMenuRunner(TStartMenuRunner Runner) { g_runner = std::move(Runner); }

// ResolutionIndex is copied from the radio group only here, so a menu left another way reports its
// default 0.
void TfrmKelvraStartMenu::btnOkClick() {
  ResolutionIndex = rgbResolutionItemIndex;
  ModalResult = TModalResult::Ok;
}

// Windowed unchecked means full screen. The outputs are written even on Cancel, but only Ok
// returns true.
bool RunStartMenu(int32_t& Index, bool& FullScreen, int32_t& OwnWidth, int32_t& OwnHeight) {
  TfrmKelvraStartMenu menu;
  const TModalResult result = g_runner ? g_runner(menu) : TModalResult::Cancel;
  FullScreen = !menu.chbWindowedChecked;
  Index = menu.ResolutionIndex;
  OwnWidth = menu.OwnWidth;
  OwnHeight = menu.OwnHeight;
  return result == TModalResult::Ok;
}

// The own size is read into locals and dropped.
bool RunStartMenu(int32_t& Index, bool& FullScreen) {
  int32_t width = 0, height = 0;
  return RunStartMenu(Index, FullScreen, width, height);
}

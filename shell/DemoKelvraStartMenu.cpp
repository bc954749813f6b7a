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

void SetStartMenuRunner(TStartMenuRunner Runner) { g_runner = std::move(Runner); }

void TfrmKelvraStartMenu::btnOkClick() {
  ResolutionIndex = rgbResolutionItemIndex;
  ModalResult = TModalResult::Ok;
}

bool RunStartMenu(int32_t& Index, bool& FullScreen) {
  TfrmKelvraStartMenu menu;
  const TModalResult result = g_runner ? g_runner(menu) : TModalResult::Cancel;
  FullScreen = !menu.chbWindowedChecked;
  Index = menu.ResolutionIndex;
  return result == TModalResult::Ok;
}

// DemoKelvraStartMenu: the modal start menu that asks for the resolution and
// for windowed or full-screen mode. The menu's state and its OK handler live
// here; the platform shows it and drives it (mouse and keys).
#pragma once

#include <cstdint>
#include <functional>

extern const char* const kStartMenuCaption;         // the form's caption
extern const char* const kResolutionCaption;        // the radio group's caption
extern const char* const kResolutionItems[5];       // the radio group's items
extern const char* const kWindowedCaption;          // the check box, with its accelerator
extern const char* const kStartCaption;             // the button, with its accelerator
extern const char* const kVersionCaption;           // the version label

enum class TModalResult : uint8_t { None, Ok, Cancel };

class TfrmKelvraStartMenu {
 public:
  // Stored state of the components.
  int32_t rgbResolutionItemIndex = 1;
  bool chbWindowedChecked = false;
  TModalResult ModalResult = TModalResult::None;

  void btnOkClick();
  int32_t ResolutionIndex = 0;
};

// Shows Menu modally until its ModalResult is set (Cancel when the menu is
// left any other way).
using TStartMenuRunner = std::function<TModalResult(TfrmKelvraStartMenu& Menu)>;
// Empty: the menu cannot be shown and is left at once.
void SetStartMenuRunner(TStartMenuRunner Runner);

// True when "&Start!" was pressed; then Index and FullScreen hold the answers.
bool RunStartMenu(int32_t& Index, bool& FullScreen);

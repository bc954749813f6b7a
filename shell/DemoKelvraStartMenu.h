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

// Frame sizes beyond the table's rows: any size within these bounds.
inline constexpr int32_t kMinFrameWidth = 320, kMinFrameHeight = 200;
inline constexpr int32_t kMaxFrameWidth = 7680, kMaxFrameHeight = 4320;
// The start menu's answer for a size of its own (the screen's, or one given
// on the command line) instead of a row of the table.
inline constexpr int32_t kOwnSizeIndex = 5;
bool FrameSizeAllowed(int32_t Width, int32_t Height);

enum class TModalResult : uint8_t { None, Ok, Cancel };

class TfrmKelvraStartMenu {
 public:
  // Stored state of the components.
  int32_t rgbResolutionItemIndex = 1;
  bool chbWindowedChecked = false;
  TModalResult ModalResult = TModalResult::None;

  // The frame size of the answer beyond the table's rows (kOwnSizeIndex):
  // the screen's own, or one given on the command line.
  int32_t OwnWidth = 0;
  int32_t OwnHeight = 0;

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
// The same, with the frame size that goes with the answer beyond the table.
bool RunStartMenu(int32_t& Index, bool& FullScreen, int32_t& OwnWidth, int32_t& OwnHeight);

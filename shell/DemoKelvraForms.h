// What the show's forms need from the windowing toolkit. The platform
// realises these with SDL; tests and offline runs use the plain versions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "display/vekDIB.h"

enum class TBorderStyle : uint8_t { None, Single };

// Virtual key codes the forms look at.
constexpr uint16_t VK_TAB = 9;
constexpr uint16_t VK_RETURN = 13;
constexpr uint16_t VK_SHIFT = 16;
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_SPACE = 32;
constexpr uint16_t VK_HOME = 36;
constexpr uint16_t VK_LEFT = 37;
constexpr uint16_t VK_UP = 38;
constexpr uint16_t VK_RIGHT = 39;
constexpr uint16_t VK_DOWN = 40;
constexpr uint16_t VK_F1 = 112;

using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4;

// The main form's window.
class TFormWindow {
 public:
  virtual ~TFormWindow() = default;
  // The window's handle; the window is created (hidden) when first asked.
  virtual TWindowHandle Handle() = 0;
  virtual void SetBorderStyle(TBorderStyle Style) = 0;
  virtual void SetOuterSize(int32_t Width, int32_t Height) = 0;
  virtual void SetClientSize(int32_t Width, int32_t Height) = 0;
};

// A window that only keeps what it is told: for runs without a display.
class TPlainWindow : public TFormWindow {
 public:
  TWindowHandle Handle() override { return this; }
  void SetBorderStyle(TBorderStyle Style) override { BorderStyle = Style; }
  void SetOuterSize(int32_t Width, int32_t Height) override { OuterWidth = Width, OuterHeight = Height; }
  void SetClientSize(int32_t Width, int32_t Height) override { ClientWidth = Width, ClientHeight = Height; }

  TBorderStyle BorderStyle = TBorderStyle::Single;
  int32_t OuterWidth = 0, OuterHeight = 0;
  int32_t ClientWidth = 320, ClientHeight = 200;
};

// Makes the main form's window; empty: a TPlainWindow.
using TFormWindowFactory = std::function<std::unique_ptr<TFormWindow>()>;
void SetFormWindowFactory(TFormWindowFactory Factory);
std::unique_ptr<TFormWindow> CreateFormWindow();

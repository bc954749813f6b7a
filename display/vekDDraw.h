// vekDDraw: switches the display to a mode of exactly the frame's size for
// full-screen mode, and back. The display's mode services come from a backend
// the platform installs (SDL) and tests replace with a fake.
#pragma once

#include <cstdint>
#include <functional>

#include "display/vekDIB.h"

// Description flags of a mode.
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_REFRESHRATE = 0x40000;
// Pixel format flags.
constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
constexpr uint32_t DDPF_RGB = 0x40;

constexpr int32_t DD_OK = 0;
constexpr int32_t DDERR_GENERIC = -1;
constexpr int32_t DDENUMRET_OK = 1;

struct TModeDesc {
  uint32_t Flags = 0;
  int32_t Height = 0;
  int32_t Width = 0;
  int32_t RefreshRate = 0;
  uint32_t PixelFlags = 0;   // valid with DDSD_PIXELFORMAT
  uint32_t RGBBitCount = 0;  // valid with DDSD_PIXELFORMAT
};

using TModeCallback = std::function<int32_t(const TModeDesc& Desc)>;

// The display's mode services.
class TDisplayModes {
 public:
  virtual ~TDisplayModes() = default;
  // The primary display can be reached for mode changes.
  virtual bool Open() = 0;
  // Takes exclusive full-screen control for Window (shows it, borderless).
  virtual bool TakeWindow(TWindowHandle Window) = 0;
  // Every mode of exactly Filter's width and height, at any depth and rate.
  virtual bool EnumModes(const TModeDesc& Filter, const TModeCallback& Callback) = 0;
  // A real mode change, read back: true only when the display now runs at
  // Width x Height with BitsPerPixel. On false the display is as it was.
  virtual bool SetMode(int32_t Width, int32_t Height, uint32_t BitsPerPixel) = 0;
  // Back to the mode the display had before SetMode.
  virtual void RestoreMode() = 0;
  // Lets go of the display.
  virtual void Close() = 0;
};

// Null: every EnterFullScreen fails at its first display step.
void SetDisplayModeBackend(TDisplayModes* Backend);

extern bool ModeActive;
extern bool LibraryLoaded;
extern int32_t ModeResult;
extern uint32_t BestDepth;
extern TModeDesc ModeDesc;

// True when the display now runs at Width x Height.
bool EnterFullScreen(TWindowHandle Window, int32_t Width, int32_t Height);
// Restores the display mode; nothing when no switch is active.
void LeaveFullScreen();
// The enumeration's callback: keeps the deepest RGB mode in BestDepth.
int32_t ModeCallback(const TModeDesc& Desc, void* Context);

// The display's modes through SDL, for the full-screen switch.
#pragma once

#include <SDL.h>

#include "display/vekDDraw.h"

namespace kelvra_sdl {

class TSdlFormWindow;

// Real mode changes: the window goes full screen in a mode of exactly the
// frame's size, read back after the change.
class TSdlDisplayModes : public TDisplayModes {
 public:
  bool Open() override;
  bool TakeWindow(TWindowHandle Window) override;
  bool EnumModes(const TModeDesc& Filter, const TModeCallback& Callback) override;
  bool SetMode(int32_t Width, int32_t Height, uint32_t BitsPerPixel) override;
  void RestoreMode() override;
  void Close() override;

 protected:
  TSdlFormWindow* Form = nullptr;
  SDL_Window* Window = nullptr;
  int Display = 0;
};

// Full screen without a mode change: the desktop's mode stays and the frame
// is placed in it as in any other output. Offers the frame's size at the
// desktop's depth.
class TSdlDesktopModes : public TSdlDisplayModes {
 public:
  bool EnumModes(const TModeDesc& Filter, const TModeCallback& Callback) override;
  bool SetMode(int32_t Width, int32_t Height, uint32_t BitsPerPixel) override;
};

// Bits per pixel as the mode switch counts them (32 for 8-8-8 with padding).
uint32_t ModeBits(Uint32 Format);

}  // namespace kelvra_sdl

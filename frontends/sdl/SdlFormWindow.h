// The main form's window: caption "Kelvra", client area the frame's size
// (times --scale), centred, a single-line border in windowed mode and none in
// full screen; the frame is presented into it through SDL's renderer, placed
// and enlarged by the rules of FramePlacement. The window can be resized,
// and Alt+Enter switches it between a window and the desktop's full screen.
#pragma once

#include <SDL.h>

#include <memory>

#include "display/FramePlacement.h"
#include "shell/DemoKelvraForms.h"

namespace kelvra_sdl {

class TSdlFormWindow : public TFormWindow {
 public:
  ~TSdlFormWindow() override;
  TWindowHandle Handle() override;
  void SetBorderStyle(TBorderStyle Style) override;
  void SetOuterSize(int32_t Width, int32_t Height) override;
  void SetClientSize(int32_t Width, int32_t Height) override;

  // Makes the window visible (the message loop starts).
  void Show();
  // Shows Bits in the client area, placed by --scaling and the aspect.
  bool Present(const void* Bits, int32_t Width, int32_t Height, int32_t BitsPerPixel, int32_t BytesPerLine);
  // Shows the last presented frame again (after the window was uncovered
  // or resized).
  void Redraw();

  // Full screen on the desktop as it is, without a mode change. The window
  // takes the display's bounds itself first, so that it fills the screen
  // also where no window manager acts on the request.
  bool EnterDesktopFullScreen();
  // Back to the window as it was before.
  void LeaveDesktopFullScreen();
  // Alt+Enter: window <-> desktop full screen. A display-mode full screen
  // (--fullscreen) stays as it is.
  void ToggleDesktopFullScreen();
  // The pixels' shape now: --aspect, else 4:3 in desktop full screen and
  // square in a window; square in a display mode of the frame's size, whose
  // shape is the display's.
  TAspect CurrentAspect() const;
  // A point of the window (as the mouse reports it) in the frame's pixels;
  // outside the picture it lies outside the frame.
  void FramePoint(int32_t WindowX, int32_t WindowY, int32_t& FrameX, int32_t& FrameY) const;

  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;

 private:
  void Create();
  void Draw();
  // The picture's size in a window: the frame's times --scale, in the
  // aspect a window starts with.
  void WindowSize(int32_t& Width, int32_t& Height) const;
  // The nearest-neighbour enlargement of the frame by Factor, for the
  // sharp way; null where the renderer cannot draw into a texture.
  SDL_Texture* Intermediate(int32_t Factor);
  void ReportPlacement(const TPlacement& Placement, int OutputWidth, int OutputHeight);
  SDL_Texture* Texture = nullptr;
  int32_t TextureWidth = 0, TextureHeight = 0;
  SDL_Texture* Enlarged = nullptr;
  int32_t EnlargedWidth = 0, EnlargedHeight = 0;
  TBorderStyle Border = TBorderStyle::Single;
  int32_t ClientWidth = 320, ClientHeight = 200;
  // Where the window was before desktop full screen; unset (w 0) until then.
  SDL_Rect Windowed{0, 0, 0, 0};
  bool DesktopFullScreen = false;
  TPlacement Reported;
  int ReportedOutput[2] = {0, 0};
  int Presented = 0;
};

// The window behind a handle the core was given, or null.
TSdlFormWindow* FormWindowOf(TWindowHandle Handle);

}  // namespace kelvra_sdl

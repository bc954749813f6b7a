// The main form's window: caption "Kelvra", client area the frame's size
// (times --scale), centred, a single-line border in windowed mode and none in
// full screen; the frame is presented into it through SDL's renderer.
#pragma once

#include <SDL.h>

#include <memory>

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
  // Shows Bits in the client area, scaled to it (nearest neighbour, aspect
  // kept, whole factors when they fit).
  bool Present(const void* Bits, int32_t Width, int32_t Height, int32_t BitsPerPixel, int32_t BytesPerLine);
  // Shows the last presented frame again (after the window was uncovered).
  void Redraw();

  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;

 private:
  void Create();
  void Draw();
  SDL_Texture* Texture = nullptr;
  int32_t TextureWidth = 0, TextureHeight = 0;
  TBorderStyle Border = TBorderStyle::Single;
  int32_t ClientWidth = 320, ClientHeight = 200;
  int Presented = 0;
};

// The window behind a handle the core was given, or null.
TSdlFormWindow* FormWindowOf(TWindowHandle Handle);

}  // namespace kelvra_sdl

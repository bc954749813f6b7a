#include "frontends/sdl/SdlFormWindow.h"

#include <algorithm>
#include <string>

#include "frontends/sdl/SdlCommon.h"

namespace kelvra_sdl {

namespace {
TSdlFormWindow* g_window = nullptr;
}

TSdlFormWindow* FormWindowOf(TWindowHandle Handle) {
  return Handle != nullptr && Handle == g_window ? g_window : nullptr;
}

TSdlFormWindow::~TSdlFormWindow() {
  if (g_window == this) g_window = nullptr;
  if (Texture != nullptr) SDL_DestroyTexture(Texture);
  if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
  if (Window != nullptr) SDL_DestroyWindow(Window);
}

void TSdlFormWindow::Create() {
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (Border == TBorderStyle::None) flags |= SDL_WINDOW_BORDERLESS;
  Window = SDL_CreateWindow("Kelvra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ClientWidth * Options.Scale,
                            ClientHeight * Options.Scale, flags);
  if (Window == nullptr) return;
  const Uint32 vsync = Options.NoVsync ? 0 : SDL_RENDERER_PRESENTVSYNC;
  Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED | vsync);
  if (Renderer == nullptr) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
  g_window = this;
}

TWindowHandle TSdlFormWindow::Handle() {
  if (Window == nullptr) Create();
  return Window != nullptr ? this : nullptr;
}

void TSdlFormWindow::SetBorderStyle(TBorderStyle Style) {
  Border = Style;
  if (Window != nullptr) SDL_SetWindowBordered(Window, Style == TBorderStyle::Single ? SDL_TRUE : SDL_FALSE);
}

// The window's outer size is the client's here: the border is the window
// manager's, and SetUp sets the client size before anything is shown.
void TSdlFormWindow::SetOuterSize(int32_t Width, int32_t Height) { SetClientSize(Width, Height); }

void TSdlFormWindow::SetClientSize(int32_t Width, int32_t Height) {
  ClientWidth = Width;
  ClientHeight = Height;
  if (Window != nullptr) {
    SDL_SetWindowSize(Window, Width * Options.Scale, Height * Options.Scale);
    SDL_SetWindowPosition(Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
}

void TSdlFormWindow::Show() {
  if (Handle() == nullptr) return;
  SDL_ShowWindow(Window);
  SDL_RaiseWindow(Window);
  Report("window main shown");
  int w = 0, h = 0;
  SDL_GetWindowSize(Window, &w, &h);
  Report("client " + std::to_string(w) + "x" + std::to_string(h));
}

bool TSdlFormWindow::Present(const void* Bits, int32_t Width, int32_t Height, int32_t BitsPerPixel,
                             int32_t BytesPerLine) {
  if (Renderer == nullptr || Bits == nullptr || BitsPerPixel != 32) return false;
  if (Texture == nullptr || TextureWidth != Width || TextureHeight != Height) {
    if (Texture != nullptr) SDL_DestroyTexture(Texture);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    if (Texture == nullptr) return false;
    TextureWidth = Width;
    TextureHeight = Height;
  }
  if (SDL_UpdateTexture(Texture, nullptr, Bits, BytesPerLine) != 0) return false;
  Draw();
  return true;
}

void TSdlFormWindow::Redraw() {
  if (Renderer != nullptr && Texture != nullptr) Draw();
}

void TSdlFormWindow::Draw() {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(Renderer, &outW, &outH);
  SDL_Rect dest{0, 0, outW, outH};
  if (outW != TextureWidth || outH != TextureHeight) {
    // Whole factors when they fit, else the largest size with the aspect kept.
    const int factor = std::min(outW / TextureWidth, outH / TextureHeight);
    if (factor >= 1) {
      dest.w = TextureWidth * factor;
      dest.h = TextureHeight * factor;
    } else if (static_cast<int64_t>(outW) * TextureHeight <= static_cast<int64_t>(outH) * TextureWidth) {
      dest.w = outW;
      dest.h = static_cast<int>(static_cast<int64_t>(outW) * TextureHeight / TextureWidth);
    } else {
      dest.h = outH;
      dest.w = static_cast<int>(static_cast<int64_t>(outH) * TextureWidth / TextureHeight);
    }
    dest.x = (outW - dest.w) / 2;
    dest.y = (outH - dest.h) / 2;
  }
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Renderer);
  SDL_RenderCopy(Renderer, Texture, nullptr, &dest);
  if (++Presented == 3) Snapshot(Renderer, "main");
  SDL_RenderPresent(Renderer);
}

}  // namespace kelvra_sdl

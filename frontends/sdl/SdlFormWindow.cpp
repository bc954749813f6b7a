/*
 * Runs the core's main form as one SDL window with a renderer, created lazily on the first Handle
 * call and registered as the only handle FormWindowOf recognises. Present uploads each 32-bit
 * frame into a streaming texture sized to the frame. Draw then places it by PlaceFrame for the
 * current output size and aspect, optionally enlarging it through an intermediate texture. Desktop
 * full screen saves the windowed rectangle on entry and restores it on leaving. FramePoint
 * reverses the placement so mouse coordinates map back into frame pixels.
 */
#include "frontends/sdl/SdlFormWindow.h"

#include <algorithm>
#include <string>

#include "frontends/sdl/SdlCommon.h"

namespace kelvra_sdl {

namespace {
// The handle given to the core is the object's own address, and only the most recently created
// window is recognised.
TSdlFormWindow* g_window = nullptr;

std::string Size(int Width, int Height) { return std::to_string(Width) + "x" + std::to_string(Height); }
}  // namespace

TSdlFormWindow* FormWindowOf(TWindowHandle Handle) {
  return Handle != nullptr && Handle == g_window ? g_window : nullptr;
}

// Textures go before the renderer that made them, and the renderer goes before its window.
TSdlFormWindow::~TSdlFormWindow() {
  if (g_window == this) g_window = nullptr;
  if (Enlarged != nullptr) SDL_DestroyTexture(Enlarged);
  if (Texture != nullptr) SDL_DestroyTexture(Texture);
  if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
  if (Window != nullptr) SDL_DestroyWindow(Window);
}

void TSdlFormWindow::WindowSize(int32_t& Width, int32_t& Height) const {
  PictureSize(ClientWidth, ClientHeight, Options.Aspect.value_or(TAspect::Square), Options.Scale, Width, Height);
}

void TSdlFormWindow::Create() {
  // Created hidden, so Show decides when it appears. It is resizable so that Draw can place the
  // frame in any output size.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (Border == TBorderStyle::None) flags |= SDL_WINDOW_BORDERLESS;
  int32_t width = 0, height = 0;
  WindowSize(width, height);
  Window = SDL_CreateWindow("Kelvra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (Window == nullptr) return;
  const Uint32 vsync = Options.NoVsync ? 0 : SDL_RENDERER_PRESENTVSYNC;
  Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED | vsync);
  // The software fallback asks for no vsync.
  if (Renderer == nullptr) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
  // The window is registered even when both renderer attempts failed; Present and Redraw then do
  // nothing.
  g_window = this;
}

TWindowHandle TSdlFormWindow::Handle() {
  if (Window == nullptr) Create();
  return Window != nullptr ? this : nullptr;
}

void TSdlFormWindow::SetBorderStyle(TBorderStyle Style) {
  Border = Style;
  // Only the Single style gets a border. The style is also stored so that a later Create honours
  // it.
  if (Window != nullptr) SDL_SetWindowBordered(Window, Style == TBorderStyle::Single ? SDL_TRUE : SDL_FALSE);
}

// The window's outer size is the client's here: the border is the window
// manager's, and SetUp sets the client size before anything is shown.
void TSdlFormWindow::SetOuterSize(int32_t Width, int32_t Height) { SetClientSize(Width, Height); }

void TSdlFormWindow::SetClientSize(int32_t Width, int32_t Height) {
  ClientWidth = Width;
  ClientHeight = Height;
  if (Window != nullptr) {
    int32_t width = 0, height = 0;
    WindowSize(width, height);
    // The window is resized to the scaled picture size and centred again.
    SDL_SetWindowSize(Window, width, height);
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
  Report("client " + Size(w, h));
}

bool TSdlFormWindow::EnterDesktopFullScreen() {
  if (Window == nullptr) return false;
  // The windowed rectangle is saved only when coming from a window, so repeated calls keep the
  // first saved one.
  if (!DesktopFullScreen) {
    SDL_GetWindowPosition(Window, &Windowed.x, &Windowed.y);
    SDL_GetWindowSize(Window, &Windowed.w, &Windowed.h);
  }
  SDL_Rect bounds{};
  const int display = SDL_GetWindowDisplayIndex(Window);
  if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
    // Without a window manager nobody answers the full-screen request: the
    // window would keep its size while SDL draws for the whole screen.
    SDL_SetWindowBordered(Window, SDL_FALSE);
    SDL_SetWindowPosition(Window, bounds.x, bounds.y);
    SDL_SetWindowSize(Window, bounds.w, bounds.h);
  }
  // If the bounds query failed, bounds stays zero, and the report then reads 0x0.
  if (SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
  DesktopFullScreen = true;
  SDL_ShowCursor(SDL_DISABLE);
  Report("desktop full screen " + Size(bounds.w, bounds.h));
  return true;
}

void TSdlFormWindow::LeaveDesktopFullScreen() {
  if (Window == nullptr || !DesktopFullScreen) return;
  SDL_SetWindowFullscreen(Window, 0);
  DesktopFullScreen = false;
  if (Windowed.w <= 0) {
    // Started in full screen: the window it would have had.
    WindowSize(Windowed.w, Windowed.h);
    Windowed.x = Windowed.y = SDL_WINDOWPOS_CENTERED;
  }
  SDL_SetWindowBordered(Window, SDL_TRUE);
  SDL_SetWindowSize(Window, Windowed.w, Windowed.h);
  SDL_SetWindowPosition(Window, Windowed.x, Windowed.y);
  SDL_ShowCursor(SDL_ENABLE);
  Report("windowed " + Size(Windowed.w, Windowed.h));
}

void TSdlFormWindow::ToggleDesktopFullScreen() {
  if (Window == nullptr) return;
  const Uint32 flags = SDL_GetWindowFlags(Window);
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit. So a masked value equal
  // to FULLSCREEN alone means a real mode change, which Alt+Enter leaves alone.
  const bool modeChanged = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN;
  if (modeChanged) return;
  if (DesktopFullScreen)
    LeaveDesktopFullScreen();
  else
    EnterDesktopFullScreen();
  // The saved frame is drawn again because the output size has just changed.
  Redraw();
}

TAspect TSdlFormWindow::CurrentAspect() const {
  const Uint32 flags = Window != nullptr ? SDL_GetWindowFlags(Window) : 0;
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN) return TAspect::Square;
  const bool desktop = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  return Options.Aspect.value_or(desktop ? TAspect::FourThree : TAspect::Square);
}

bool TSdlFormWindow::Present(const void* Bits, int32_t Width, int32_t Height, int32_t BitsPerPixel,
                             int32_t BytesPerLine) {
  // Only 32-bit pixels are accepted. BytesPerLine lets rows carry padding.
  if (Renderer == nullptr || Bits == nullptr || BitsPerPixel != 32) return false;
  if (const uint32_t* card = TestPattern(Width, Height)) {
    Bits = card;
    BytesPerLine = Width * 4;
  }
  // The texture is recreated only when the frame's size changes.
  if (Texture == nullptr || TextureWidth != Width || TextureHeight != Height) {
    if (Texture != nullptr) SDL_DestroyTexture(Texture);
    Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    if (Texture == nullptr) return false;
    SDL_SetTextureBlendMode(Texture, SDL_BLENDMODE_NONE);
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

SDL_Texture* TSdlFormWindow::Intermediate(int32_t Factor) {
  const int32_t width = TextureWidth * Factor, height = TextureHeight * Factor;
  // Cached by size: for a 320x200 frame, factor 3 keeps a single 960x600 texture until the factor
  // or frame size changes.
  if (Enlarged != nullptr && EnlargedWidth == width && EnlargedHeight == height) return Enlarged;
  if (Enlarged != nullptr) SDL_DestroyTexture(Enlarged);
  Enlarged = nullptr;
  EnlargedWidth = EnlargedHeight = 0;
  // Returning null makes Draw fall back to scaling the frame texture directly.
  if (!SDL_RenderTargetSupported(Renderer)) return nullptr;
  Enlarged = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (Enlarged == nullptr) return nullptr;
  SDL_SetTextureBlendMode(Enlarged, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(Enlarged, SDL_ScaleModeLinear);
  EnlargedWidth = width;
  EnlargedHeight = height;
  return Enlarged;
}

void TSdlFormWindow::ReportPlacement(const TPlacement& P, int OutputWidth, int OutputHeight) {
  // Only changes are reported, so steady frames do not flood standard error.
  if (P.X == Reported.X && P.Y == Reported.Y && P.Width == Reported.Width && P.Height == Reported.Height &&
      P.Factor == Reported.Factor && OutputWidth == ReportedOutput[0] && OutputHeight == ReportedOutput[1])
    return;
  Reported = P;
  ReportedOutput[0] = OutputWidth;
  ReportedOutput[1] = OutputHeight;
  Report("picture " + Size(P.Width, P.Height) + " at " + std::to_string(P.X) + "," + std::to_string(P.Y) + " in " +
         Size(OutputWidth, OutputHeight) + " factor " + std::to_string(P.Factor) + " " +
         (P.Filter == TFilter::Linear ? "linear" : "nearest"));
}

// Without a window, renderer or frame, the point passes through unchanged.
void TSdlFormWindow::FramePoint(int32_t WindowX, int32_t WindowY, int32_t& FrameX, int32_t& FrameY) const {
  FrameX = WindowX;
  FrameY = WindowY;
  if (Window == nullptr || Renderer == nullptr || TextureWidth <= 0 || TextureHeight <= 0) return;
  int winW = 0, winH = 0, outW = 0, outH = 0;
  SDL_GetWindowSize(Window, &winW, &winH);
  SDL_GetRendererOutputSize(Renderer, &outW, &outH);
  if (winW <= 0 || winH <= 0) return;
  const TPlacement P = PlaceFrame(TextureWidth, TextureHeight, outW, outH, Options.Scaling, CurrentAspect());
  if (P.Width <= 0 || P.Height <= 0) return;
  // Window points to the renderer's pixels (a high-density screen has more),
  // then into the picture's rectangle.
  const int64_t OutX = int64_t{WindowX} * outW / winW, OutY = int64_t{WindowY} * outH / winH;
  FrameX = static_cast<int32_t>((OutX - P.X) * TextureWidth / P.Width);
  FrameY = static_cast<int32_t>((OutY - P.Y) * TextureHeight / P.Height);
}

void TSdlFormWindow::Draw() {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(Renderer, &outW, &outH);
  const TPlacement placement = PlaceFrame(TextureWidth, TextureHeight, outW, outH, Options.Scaling, CurrentAspect());
  ReportPlacement(placement, outW, outH);
  const SDL_Rect dest{placement.X, placement.Y, placement.Width, placement.Height};
  // Draw runs only after Present has made Texture.
  SDL_Texture* enlarged = placement.Factor > 1 ? Intermediate(placement.Factor) : nullptr;
  if (enlarged != nullptr) {
    // Sharp: a whole-factor enlargement with nearest neighbour first, then
    // linear filtering to the exact size.
    SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
    SDL_SetRenderTarget(Renderer, enlarged);
    SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
    SDL_SetRenderTarget(Renderer, nullptr);
  } else {
    SDL_SetTextureScaleMode(Texture,
                            placement.Filter == TFilter::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Renderer);
  SDL_RenderCopy(Renderer, enlarged != nullptr ? enlarged : Texture, nullptr, &dest);
  // The snapshot is taken on the third frame only, after drawing and before presenting, so the
  // read-back sees the finished picture.
  if (++Presented == 3) Snapshot(Renderer, "main");
  SDL_RenderPresent(Renderer);
}

}  // namespace kelvra_sdl

/*
 * Implements the core's display-mode interface on SDL in two ways. TSdlDisplayModes really changes
 * the mode: it takes over the form's window, lists the modes of the window's display that match
 * the frame's size, and switches to full screen, trusting only the mode it reads back afterwards.
 * TSdlDesktopModes keeps the desktop mode: it offers a single entry and hands the full-screen step
 * to the form window. Open, then TakeWindow, must come before the other calls, because they use
 * the Display and Window that TakeWindow sets.
 */
#include "frontends/sdl/SdlDisplayModes.h"

#include <string>

#include "frontends/sdl/SdlCommon.h"
#include "frontends/sdl/SdlFormWindow.h"

namespace kelvra_sdl {

uint32_t ModeBits(Uint32 Format) {
  // Indexed formats count their real bits, all others whole bytes. So 24-bit RGB888 stored in four
  // bytes counts as 32.
  if (SDL_ISPIXELFORMAT_INDEXED(Format)) return SDL_BITSPERPIXEL(Format);
  return static_cast<uint32_t>(SDL_BYTESPERPIXEL(Format)) * 8;
}

bool TSdlDisplayModes::Open() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Only the handle of the registered form window is accepted. Fails when the window's display index
// cannot be found.
bool TSdlDisplayModes::TakeWindow(TWindowHandle Handle) {
  TSdlFormWindow* form = FormWindowOf(Handle);
  if (form == nullptr || form->Window == nullptr) return false;
  Form = form;
  Window = form->Window;
  SDL_SetWindowBordered(Window, SDL_FALSE);
  SDL_ShowWindow(Window);
  Display = SDL_GetWindowDisplayIndex(Window);
  return Display >= 0;
}

bool TSdlDisplayModes::EnumModes(const TModeDesc& Filter, const TModeCallback& Callback) {
  const int count = SDL_GetNumDisplayModes(Display);
  if (count < 0) return false;
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(Display, i, &mode) != 0) return false;
    // Only modes of exactly the filter's width and height reach the callback. Any failed query
    // stops the listing with false.
    if (mode.w != Filter.Width || mode.h != Filter.Height) continue;
    TModeDesc desc;
    desc.Flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc.Width = mode.w;
    desc.Height = mode.h;
    desc.RefreshRate = mode.refresh_rate;
    desc.PixelFlags = SDL_ISPIXELFORMAT_INDEXED(mode.format) ? DDPF_PALETTEINDEXED8 : DDPF_RGB;
    desc.RGBBitCount = ModeBits(mode.format);
    Callback(desc);
  }
  return true;
}

bool TSdlDisplayModes::SetMode(int32_t Width, int32_t Height, uint32_t BitsPerPixel) {
  SDL_DisplayMode wanted{};
  bool found = false;
  const int count = SDL_GetNumDisplayModes(Display);
  // The first mode in SDL's list with the right size and bit count wins.
  for (int i = 0; i < count && !found; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(Display, i, &mode) == 0 && mode.w == Width && mode.h == Height &&
        ModeBits(mode.format) == BitsPerPixel) {
      wanted = mode;
      found = true;
    }
  }
  if (!found || SDL_SetWindowDisplayMode(Window, &wanted) != 0) return false;
  // If the switch fails, the window is put back to windowed mode so that it is not left half
  // switched.
  if (SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN) != 0) {
    SDL_SetWindowFullscreen(Window, 0);
    return false;
  }
  SDL_PumpEvents();
  // SDL may report success while the display stays at another size: only
  // the mode read back counts.
  SDL_DisplayMode now{};
  if (SDL_GetCurrentDisplayMode(Display, &now) != 0 || now.w != Width || now.h != Height ||
      ModeBits(now.format) <= 8) {
    SDL_SetWindowFullscreen(Window, 0);
    Report("display mode read back as " + std::to_string(now.w) + "x" + std::to_string(now.h));
    return false;
  }
  return true;
}

void TSdlDisplayModes::RestoreMode() {
  if (Window != nullptr) SDL_SetWindowFullscreen(Window, 0);
}

// Only forgets the pointers: the window and its renderer belong to the form window and are not
// destroyed here.
void TSdlDisplayModes::Close() {
  Form = nullptr;
  Window = nullptr;
}

// Reports one mode: the requested size at the desktop's depth, without a refresh rate.
bool TSdlDesktopModes::EnumModes(const TModeDesc& Filter, const TModeCallback& Callback) {
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(Display, &desktop) != 0) return false;
  TModeDesc desc;
  desc.Flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.Width = Filter.Width;
  desc.Height = Filter.Height;
  desc.PixelFlags = DDPF_RGB;
  desc.RGBBitCount = ModeBits(desktop.format);
  Callback(desc);
  return true;
}

// Size and depth are ignored; success depends only on the form window entering desktop full
// screen.
bool TSdlDesktopModes::SetMode(int32_t, int32_t, uint32_t) { return Form != nullptr && Form->EnterDesktopFullScreen(); }

}  // namespace kelvra_sdl

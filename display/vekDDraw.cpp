/*
 * Switches the display for full screen through the installed backend. EnterFullScreen opens it,
 * takes the window, lists the modes of the requested size and keeps the deepest RGB depth in
 * BestDepth through ModeCallback, then sets that mode. ModeActive, LibraryLoaded and ModeResult
 * record how far an attempt got, so LeaveFullScreen undoes only the steps that succeeded.
 */
#include "display/vekDDraw.h"

bool ModeActive = false;
bool LibraryLoaded = false;
int32_t ModeResult = DDERR_GENERIC;
uint32_t BestDepth = 0;
TModeDesc ModeDesc;

namespace {
TDisplayModes* g_backend = nullptr;
}

void SetDisplayModeBackend(TDisplayModes* Backend) { g_backend = Backend; }

int32_t ModeCallback(const TModeDesc& Desc, void* /*Context*/) {
  if ((Desc.Flags & DDSD_PIXELFORMAT) != 0 && (Desc.PixelFlags & DDPF_RGB) != 0 &&
      Desc.RGBBitCount >= BestDepth) {
    BestDepth = Desc.RGBBitCount;
  }
  return DDENUMRET_OK;
}

bool EnterFullScreen(TWindowHandle Window, int32_t Width, int32_t Height) {
  // This is set even when a later step fails, so LeaveFullScreen still closes a backend this
  // attempt opened.
  ModeActive = true;
  // A previous attempt's result must not let LeaveFullScreen restore a mode
  // this attempt never set.
  ModeResult = DDERR_GENERIC;
  if (g_backend == nullptr || !g_backend->Open()) return false;
  LibraryLoaded = true;
  if (!g_backend->TakeWindow(Window)) return false;

  ModeDesc = TModeDesc{};
  ModeDesc.Flags = DDSD_HEIGHT | DDSD_WIDTH;
  ModeDesc.Height = Height;
  ModeDesc.Width = Width;
  BestDepth = 0;
  const bool listed =
      g_backend->EnumModes(ModeDesc, [](const TModeDesc& Desc) { return ModeCallback(Desc, nullptr); });
  // BestDepth stays 0 when no RGB mode of that size was listed, and 8 or less is refused as well;
  // modes at 16 and 32 bits leave 32.
  if (!listed || BestDepth <= 8) return false;

  ModeResult = g_backend->SetMode(Width, Height, BestDepth) ? DD_OK : DDERR_GENERIC;
  return ModeResult == DD_OK;
}

void LeaveFullScreen() {
  if (!ModeActive) return;
  if (g_backend != nullptr && ModeResult == DD_OK) g_backend->RestoreMode();
  if (g_backend != nullptr && LibraryLoaded) {
    g_backend->Close();
  }
  LibraryLoaded = false;
  ModeResult = DDERR_GENERIC;
  ModeActive = false;
}

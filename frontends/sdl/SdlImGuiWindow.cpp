/*
 * Runs a borderless SDL window with its own Dear ImGui context and renderer backends, for the
 * windows drawn with ImGui. A bold and a plain font are taken from system DejaVu paths when
 * present, and the embedded title JPEG is decoded into a texture. Each method makes this window's
 * context current first, because several windows may each hold a context. A frame is BeginFrame,
 * then the caller's ImGui calls, then EndFrame, which also snapshots the third frame under the
 * window's name.
 */
#include "frontends/sdl/SdlImGuiWindow.h"

#include <imgui.h>
#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_sdlrenderer.h>

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "frontends/sdl/SdlCommon.h"
#include "frontends/sdl/TitlePicture.h"
#include "services/jpeg/JpegDecoder.h"

namespace kelvra_sdl {

namespace {

const char* const kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kPlainFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool Exists(const char* Path) {
  struct stat info;
  return stat(Path, &info) == 0;
}

// The info callback sets the size and allocates the buffer before any row arrives. Each row
// callback repacks B, G, R bytes into 0x00RRGGBB words.
SDL_Texture* TitleTexture(SDL_Renderer* Renderer, int& Width, int& Height) {
  std::vector<uint32_t> pixels;
  const TJpegResult result = DecodeJpeg(
      TitlePictureJpeg(), TitlePictureJpegSize(),
      [&](const TJpegInfo& info) {
        Width = info.Width;
        Height = info.Height;
        pixels.assign(static_cast<size_t>(info.Width) * static_cast<size_t>(info.Height), 0);
        return true;
      },
      [&](int32_t row, const uint8_t* bgr) {
        uint32_t* out = pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(Width);
        for (int x = 0; x < Width; ++x)
          out[x] = static_cast<uint32_t>(bgr[3 * x + 2]) << 16 | static_cast<uint32_t>(bgr[3 * x + 1]) << 8 |
                   bgr[3 * x];
      });
  // A failed decode leaves the window without a title picture rather than failing Open.
  if (!result.Ok || pixels.empty()) return nullptr;
  SDL_Texture* texture =
      SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, Width, Height);
  if (texture != nullptr) SDL_UpdateTexture(texture, nullptr, pixels.data(), Width * 4);
  return texture;
}

}  // namespace

TImGuiWindow::~TImGuiWindow() { Close(); }

bool TImGuiWindow::Open(const char* Caption, int Width, int Height, const std::string& AName) {
  Name = AName;
  // The window is shown at once and is not resizable.
  Window = SDL_CreateWindow(Caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width, Height,
                            SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
  if (Window == nullptr) return false;
  Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (Renderer == nullptr) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
  // Close tears down the window made above, so a failed Open leaves nothing behind.
  if (Renderer == nullptr) {
    Close();
    return false;
  }
  SDL_RaiseWindow(Window);
  Report("window " + Name + " shown");

  Context = ImGui::CreateContext();
  ImGui::SetCurrentContext(Context);
  ImGuiIO& io = ImGui::GetIO();
  // With no file names set, ImGui neither loads nor saves settings or logs.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  if (Exists(kBoldFont)) Bold = io.Fonts->AddFontFromFileTTF(kBoldFont, 13.0f);
  if (Exists(kPlainFont)) Plain = io.Fonts->AddFontFromFileTTF(kPlainFont, 10.0f);
  if (Bold == nullptr) Bold = io.Fonts->AddFontDefault();
  // Plain falls back to Bold, so both font pointers are always set after Open.
  if (Plain == nullptr) Plain = Bold;
  ImGui_ImplSDL2_InitForSDLRenderer(Window);
  ImGui_ImplSDLRenderer_Init(Renderer);
  Title = TitleTexture(Renderer, TitleWidth, TitleHeight);
  return true;
}

// Safe to call twice: every pointer is cleared after it is released, and the destructor calls it
// again.
void TImGuiWindow::Close() {
  if (Context != nullptr) {
    ImGui::SetCurrentContext(Context);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(Context);
    Context = nullptr;
  }
  if (Title != nullptr) SDL_DestroyTexture(Title);
  Title = nullptr;
  if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
  Renderer = nullptr;
  if (Window != nullptr) SDL_DestroyWindow(Window);
  Window = nullptr;
}

bool TImGuiWindow::Feed(const SDL_Event& Event) {
  ImGui::SetCurrentContext(Context);
  ImGui_ImplSDL2_ProcessEvent(&Event);
  return true;
}

void TImGuiWindow::BeginFrame() {
  ImGui::SetCurrentContext(Context);
  // Both backends start their frame before ImGui::NewFrame.
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
}

void TImGuiWindow::EndFrame() {
  // This relies on BeginFrame having made this window's context current.
  ImGui::Render();
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Renderer);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  ++Frames;
  if (Frames == 3) Snapshot(Renderer, Name);
  SDL_RenderPresent(Renderer);
}

}  // namespace kelvra_sdl

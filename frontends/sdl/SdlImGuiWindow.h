// A small fixed-size window drawn with Dear ImGui over SDL's renderer: the
// start menu and the loading window. Each has its own ImGui context.
#pragma once

#include <SDL.h>

#include <string>

struct ImGuiContext;
struct ImFont;

namespace kelvra_sdl {

class TImGuiWindow {
 public:
  ~TImGuiWindow();
  // A borderless window centred on the screen, shown at once.
  bool Open(const char* Caption, int Width, int Height, const std::string& Name);
  void Close();

  // Handles Event when it belongs to this window; returns false for events
  // of other windows.
  bool Feed(const SDL_Event& Event);
  void BeginFrame();
  void EndFrame();

  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;
  ImGuiContext* Context = nullptr;
  SDL_Texture* Title = nullptr;  // the title picture, 313 x 200
  int TitleWidth = 0, TitleHeight = 0;
  ImFont* Bold = nullptr;   // the forms' bold face
  ImFont* Plain = nullptr;  // small plain face for labels
  std::string Name;         // for snapshots and the test report
  int Frames = 0;
};

}  // namespace kelvra_sdl

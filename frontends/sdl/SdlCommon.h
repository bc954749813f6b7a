// Shared pieces of the SDL front end.
#pragma once

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/sdl/SdlPlatform.h"

namespace kelvra_sdl {

extern TPlatformOptions Options;

// Set by SIGINT, SIGTERM and SIGHUP: the show closes as if Escape were pressed.
extern volatile std::sig_atomic_t CloseRequested;

// Whether video runs without a real screen (offscreen or dummy driver): no
// focus ever arrives there, so the application counts as active.
bool HeadlessVideo();

// Virtual key code of an SDL key, 0 for keys the forms never look at.
uint16_t VirtualKey(SDL_Keycode Key);

// ---- scripted runs (tests): keys injected into a window, snapshots, a report
// KELVRA_TEST_INPUT="menu=Down Return;main=Escape" injects keys into the start
// menu or the main form, one key per frame after a few frames ("Alt+Return":
// with Alt held);
// KELVRA_TEST_SNAPSHOTS=DIR keeps what each window showed (menu.png,
// loading.png, main.png); KELVRA_TEST_REPORT=1 writes "test: ..." lines on
// standard error (windows shown, client size, display mode);
// KELVRA_TEST_PATTERN=1 shows a test card in the main window in place of
// the show's frames, brought to the screen the same way: white, with a black
// column one pixel wide at x = width / 4 and a black row at y = height / 4;
// KELVRA_TEST_FRAMES=FILE lists every frame the real-time show makes: the
// wall clock's milliseconds from the first frame's start to this frame's,
// Elapsed, the order position and the row.
struct TScriptedKeys {
  struct TKey {
    SDL_Keycode Code;
    Uint16 Mod;
  };
  std::vector<TKey> Keys;
  int Frame = 0;
  // Pushes the next key as an event for Window once the window has settled.
  void Step(SDL_Window* Window);
};
TScriptedKeys& ScriptFor(const std::string& WindowName);
void Report(const std::string& Line);
void Snapshot(SDL_Renderer* Renderer, const std::string& Name);
// The test card of a Width x Height frame when KELVRA_TEST_PATTERN asks for
// it, else null.
const uint32_t* TestPattern(int32_t Width, int32_t Height);
// One line of KELVRA_TEST_FRAMES, when it is set.
void RecordFrame(std::chrono::steady_clock::time_point Start, int32_t Elapsed, uint32_t Position, uint32_t Row);

}  // namespace kelvra_sdl

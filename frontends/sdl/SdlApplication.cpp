/*
 * Runs the show on SDL2. StartPlatform sets up SDL's video and events and the signal handlers,
 * then hands the shell its hooks for messages, the cursor, presenting frames, display modes, form
 * windows, the loading view and the start menu. RunApplication turns SDL events into the form's
 * key, mouse and close calls and ticks the form's frame timer, recording each frame made.
 * StopPlatform drops the hooks and quits SDL; the halt cleanup and the crash handler restore the
 * display and cursor on the other ways out. StartPlatform has to come first, since the loop relies
 * on SDL being up and on Options being set.
 */
#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "display/vekDDraw.h"
#include "display/vekDIB.h"
#include "frontends/sdl/SdlCommon.h"
#include "frontends/sdl/SdlDisplayModes.h"
#include "frontends/sdl/SdlFormWindow.h"
#include "frontends/sdl/SdlLoadingWindow.h"
#include "frontends/sdl/SdlPlatform.h"
#include "frontends/sdl/SdlStartMenu.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraLoad.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/MidasPlayer.h"

namespace kelvra_sdl {

namespace {

// Owns the backend given to SetDisplayModeBackend; StopPlatform takes the registration back before
// resetting it.
std::unique_ptr<TSdlDisplayModes> g_modes;

// Only display 0 is asked about; a failed query reports nothing.
void ReportDisplay(const char* When) {
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0)
    Report(std::string("display ") + When + " " + std::to_string(mode.w) + "x" + std::to_string(mode.h));
}

// The display mode and the cursor come back on every way out.
void RestoreDisplay() {
  LeaveFullScreen();
  SDL_ShowCursor(SDL_ENABLE);
}

void ShowOrHideCursor(bool Show) {
  SDL_ShowCursor(Show ? SDL_ENABLE : SDL_DISABLE);
  Report(Show ? "cursor shown" : "cursor hidden");
}

// Only the flag is set here; RunApplication checks it on each turn and closes the form outside the
// handler.
void OnCloseSignal(int) { CloseRequested = 1; }

// The sanitizers report crashes themselves: their builds leave these
// signals to them.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KELVRA_CATCH_CRASH_SIGNALS 1
#endif

#ifdef KELVRA_CATCH_CRASH_SIGNALS
// Once keeps a second crash during the clean-up from running it again; the default action is then
// put back and the signal raised again, so the process ends by the same signal.
void OnCrashSignal(int Signal) {
  // Best effort on the way down: a desktop left at 320 x 200 is worse than
  // a clean-up that is not strictly signal-safe.
  static volatile std::sig_atomic_t once = 0;
  if (once == 0) {
    once = 1;
    RestoreDisplay();
    SDL_Quit();
  }
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}
#endif

// Ctrl+C, a kill and a closed terminal all end the show as Escape does.
void InstallSignals() {
#ifdef SIGHUP
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, OnCloseSignal);
#else
  // Windows: Ctrl+C and Ctrl+Break in the console.
  for (int s : {SIGINT, SIGTERM, SIGBREAK}) std::signal(s, OnCloseSignal);
#endif
#ifdef KELVRA_CATCH_CRASH_SIGNALS
#ifdef SIGBUS
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, OnCrashSignal);
#else
  for (int s : {SIGSEGV, SIGFPE, SIGILL, SIGABRT}) std::signal(s, OnCrashSignal);
#endif
#endif
}

// Falls back to standard error when dialogs are turned off, the video is headless, or the box
// could not be shown (a nonzero result).
void ShowBox(const std::string& Caption, const std::string& Text) {
  if (!Options.NoDialogs && !HeadlessVideo() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, Caption.c_str(), Text.c_str(), nullptr) == 0)
    return;
  std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
  std::fflush(stderr);
}

bool ApplicationActive(TSdlFormWindow& Window) {
  // Headless video has no focus to lose, so it counts as always active and frames keep coming.
  if (HeadlessVideo()) return true;
  return (SDL_GetWindowFlags(Window.Window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// KMOD_SHIFT, KMOD_ALT and KMOD_CTRL each cover the left and the right key, so either one sets the
// flag.
TShiftState Shift(Uint16 Mod) {
  TShiftState s = 0;
  if (Mod & KMOD_SHIFT) s |= ssShift;
  if (Mod & KMOD_ALT) s |= ssAlt;
  if (Mod & KMOD_CTRL) s |= ssCtrl;
  return s;
}

void Dispatch(TfrmKelvra& Form, TSdlFormWindow& Window, const SDL_Event& Event) {
  switch (Event.type) {
    case SDL_QUIT:
      Form.Close();
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode sym = Event.key.keysym.sym;
      // Alt+Enter toggles full screen and never reaches the form; repeats are skipped so that
      // holding the keys does not flip it back and forth.
      if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (Event.key.keysym.mod & KMOD_ALT) != 0) {
        if (Event.key.repeat == 0) Window.ToggleDesktopFullScreen();
        break;
      }
      // A key that VirtualKey maps to 0 has no meaning for the form and is dropped.
      uint16_t key = VirtualKey(sym);
      if (key != 0) Form.FormKeyDown(key, Shift(Event.key.keysym.mod));
      break;
    }
    case SDL_KEYUP: {
      const uint16_t key = VirtualKey(Event.key.keysym.sym);
      if (key != 0) Form.FormKeyUp(key, Shift(Event.key.keysym.mod));
      break;
    }
    case SDL_MOUSEMOTION: {
      uint32_t buttons = 0;
      // Buttons held as a mask: left 1, middle 2, right 4, the same numbers used for presses
      // below; left and right held together give 5.
      if (Event.motion.state & SDL_BUTTON_LMASK) buttons |= 1;
      if (Event.motion.state & SDL_BUTTON_MMASK) buttons |= 2;
      if (Event.motion.state & SDL_BUTTON_RMASK) buttons |= 4;
      int32_t x = 0, y = 0;
      // The position is turned into the frame's coordinates, while the relative motion passes on
      // as SDL reports it.
      Window.FramePoint(Event.motion.x, Event.motion.y, x, y);
      Form.FormMouseMove(x, y, Event.motion.xrel, Event.motion.yrel, buttons);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const uint32_t button = Event.button.button == SDL_BUTTON_LEFT    ? 1
                              : Event.button.button == SDL_BUTTON_MIDDLE ? 2
                              : Event.button.button == SDL_BUTTON_RIGHT  ? 4
                                                                         : 0;
      // Any other button, such as the side buttons, is dropped.
      if (button == 0) break;
      int32_t x = 0, y = 0;
      Window.FramePoint(Event.button.x, Event.button.y, x, y);
      if (Event.type == SDL_MOUSEBUTTONDOWN)
        Form.FormMouseDown(x, y, button);
      else
        Form.FormMouseUp(x, y, button);
      break;
    }
    case SDL_WINDOWEVENT:
      if (Event.window.event == SDL_WINDOWEVENT_CLOSE) Form.Close();
      // The window is drawn again when it is uncovered or resized.
      if (Event.window.event == SDL_WINDOWEVENT_EXPOSED || Event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        Window.Redraw();
      break;
    default:
      break;
  }
}

}  // namespace

}  // namespace kelvra_sdl

using namespace kelvra_sdl;

bool StartPlatform(const TPlatformOptions& AOptions, std::string& Error) {
  Options = AOptions;
  // The show handles SIGINT, SIGTERM and SIGHUP itself: they close the form.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The program's own main is SDL's entry (SDL_MAIN_HANDLED): on Windows its
  // arguments are UTF-8 already, through the manifest's code page.
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Error = std::string("no display: ") + SDL_GetError();
    return false;
  }
  InstallSignals();
  ReportDisplay("at start");

  SetMessageHandler(ShowBox);
  SetCursorHandler(ShowOrHideCursor);
  // Runs if the program halts without reaching StopPlatform, so the desktop's mode and cursor
  // still come back.
  AddHaltCleanup([] {
    RestoreDisplay();
    ReportDisplay("at end");
    SDL_Quit();
  });

  SetPresentHook([](TWindowHandle Handle, const void* Bits, int32_t Width, int32_t Height, int32_t BitsPerPixel,
                    int32_t BytesPerLine) {
    TSdlFormWindow* window = FormWindowOf(Handle);
    return window != nullptr && window->Present(Bits, Width, Height, BitsPerPixel, BytesPerLine);
  });
  // FullScreenDesktop picks the desktop backend; otherwise the mode-changing one is used.
  if (Options.FullScreenDesktop)
    g_modes = std::make_unique<TSdlDesktopModes>();
  else
    g_modes = std::make_unique<TSdlDisplayModes>();
  SetDisplayModeBackend(g_modes.get());
  SetFormWindowFactory([] { return std::make_unique<TSdlFormWindow>(); });
  SetLoadingViewFactory([] { return CreateLoadingView(); });

  SetStartMenuRunner([](TfrmKelvraStartMenu& Menu) {
    // A window choice given on the command line presets the checkbox; Ask leaves it as the menu
    // has it.
    if (Options.Window != TWindowChoice::Ask) Menu.chbWindowedChecked = Options.Window == TWindowChoice::Windowed;
    if (Options.Resolution >= 0) {
      // Answered on the command line: no menu.
      Menu.rgbResolutionItemIndex = Options.Resolution;
      Menu.OwnWidth = Options.FrameWidth;
      Menu.OwnHeight = Options.FrameHeight;
      Menu.btnOkClick();
      return Menu.ModalResult;
    }
    return ShowStartMenu(Menu);
  });
  return true;
}

void RunApplication(TfrmKelvra& Form) {
  auto* window = static_cast<TSdlFormWindow*>(Form.Window.get());
  if (!Form.Closed()) window->Show();
  TScriptedKeys& script = ScriptFor("main");
  bool framesReported = false;
  while (!Form.Closed()) {
    if (CloseRequested) {
      Form.Close();
      break;
    }
    SDL_Event event;
    // Frames are made only while the timer runs and the window has focus.
    const bool framing = Form.DXTimer.Enabled && ApplicationActive(*window);
    // With no frames to make the loop sleeps until something happens.
    if (!framing && SDL_WaitEventTimeout(&event, 50)) Dispatch(Form, *window, event);
    while (!Form.Closed() && SDL_PollEvent(&event)) Dispatch(Form, *window, event);
    if (Form.Closed()) break;
    // Scripted keys take their step after the real events and before the frame.
    script.Step(window->Window);
    const auto frameStart = std::chrono::steady_clock::now();  // about when the frame reads the clock
    // Tick is true only when a frame was made; that frame is recorded with the clock read just
    // before it, the form's Elapsed and the song's place.
    if (Form.DXTimer.Tick(ApplicationActive(*window))) {
      RecordFrame(frameStart, Form.Elapsed, SongPosition, SongRow);
      if (!framesReported) {
        framesReported = true;
        Report("frames running");
      }
    }
  }
}

void StopPlatform() {
  RestoreDisplay();
  ReportDisplay("at end");
  // Tells whether the cursor was left shown once the display had been restored.
  if (SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE) Report("cursor shown at end");
  SetDisplayModeBackend(nullptr);
  SetPresentHook(nullptr);
  SetMessageHandler(nullptr);
  SetCursorHandler(nullptr);
  g_modes.reset();
  SDL_Quit();
}

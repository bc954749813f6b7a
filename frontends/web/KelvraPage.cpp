// The browser front end. The page's script (kelvra-page.js) drives the show
// through the exported functions below, as the SDL message loop does
// natively: it answers the start menu, runs one frame per animation frame,
// passes keys, pulls the music's sound for its audio worklet, and ends the
// show. The show reaches the page through the Page* calls, each a method of
// the page's object Module.kelvraPage.
//
// Every play runs in a fresh instance of this module: an exit code ends the
// instance, as it ends the process natively.
#include <emscripten.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/vekDDraw.h"
#include "display/vekDIB.h"
#include "frontends/capture/FrameHash.h"
#include "services/midas/MidasAudioOutput.h"
#include "services/system/SystemCalls.h"
#include "shell/Capture.h"
#include "shell/DemoKelvraLoad.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/MidasPlayer.h"

namespace {

// ---- the page's side

EM_JS(void, PageMessage, (const char* Caption, const char* Text), {
  Module.kelvraPage.message(UTF8ToString(Caption), UTF8ToString(Text));
});
EM_JS(void, PagePresent, (const uint8_t* Rgba, int Width, int Height), {
  Module.kelvraPage.present(Rgba, Width, Height);
});
EM_JS(void, PageLoading, (int Progress, int MaxValue), { Module.kelvraPage.loading(Progress, MaxValue); });
EM_JS(void, PageFullScreen, (int On), { Module.kelvraPage.fullScreen(On != 0); });
EM_JS(void, PageCursor, (int Show), { Module.kelvraPage.cursor(Show != 0); });
EM_JS(void, PageAudioOpen, (int Rate, int Silent), { Module.kelvraPage.audioOpen(Rate, Silent != 0); });
EM_JS(void, PageAudioClose, (), { Module.kelvraPage.audioClose(); });

// ---- state of the one show this instance plays

constexpr int kRunning = -1;
constexpr int kLoading = -2;  // the archive is loading (kelvra_load)

// Halt's exit code, thrown to the exported function that was running.
struct THalted {
  int Code;
};

struct TMenuAnswer {
  int32_t Resolution = 1;
  bool Windowed = false;
  bool Left = false;  // the menu was left without starting
};

TMenuAnswer g_answer;
std::unique_ptr<TfrmKelvra> g_form;
int g_exitCode = kRunning;
bool g_loading = false;        // between kelvra_start and the end of the set-up
uint32_t g_startPosition = 0;  // the order position the show starts at (0: the start)
std::vector<uint32_t> g_rgba;  // the frame as the 2D canvas takes it
double g_presentMs = 0;       // time the last frame took to reach the canvas

bool g_audioAvailable = false;
std::string g_audioProblem = "no audio output";
TMidasRender g_render;
std::vector<int16_t> g_sound;

// The frame goes to the page as the frame buffer holds it: pixels
// 0x00RRGGBB, the bytes blue, green, red, unused. A WebGL presenter takes
// these bytes as they are; the 2D canvas needs them as red, green, blue,
// alpha, which kelvra_rgba makes.
bool Present(const void* Bits, int32_t Width, int32_t Height, int32_t BytesPerLine) {
  if (Bits == nullptr || Width <= 0 || Height <= 0 || BytesPerLine != Width * 4) return false;
  const double began = emscripten_get_now();
  PagePresent(static_cast<const uint8_t*>(Bits), Width, Height);
  g_presentMs = emscripten_get_now() - began;
  return true;
}

class TPageLoadingView final : public TLoadingView {
 public:
  void Update(int32_t Progress, int32_t MaxValue) override { PageLoading(Progress, MaxValue); }
};

// A browser cannot change the display mode: "full screen" is the page's
// stage in the browser's full-screen view, the frame keeps its size and is
// scaled. Every step of the switch succeeds.
class TPageDisplayModes final : public TDisplayModes {
 public:
  bool Open() override { return true; }
  bool TakeWindow(TWindowHandle) override {
    PageFullScreen(1);
    return true;
  }
  bool EnumModes(const TModeDesc& Filter, const TModeCallback& Callback) override {
    TModeDesc mode;
    mode.Flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    mode.Width = Filter.Width;
    mode.Height = Filter.Height;
    mode.PixelFlags = DDPF_RGB;
    mode.RGBBitCount = 32;
    Callback(mode);
    return true;
  }
  bool SetMode(int32_t, int32_t, uint32_t) override { return true; }
  void RestoreMode() override { PageFullScreen(0); }
  void Close() override {}
};

TPageDisplayModes g_modes;

// The music's sound goes to the page's audio worklet, or, silent, is only
// pulled at the real pace; either way the page pulls it (kelvra_audio_render).
class TPageAudioOutput final : public TMidasAudioOutput {
 public:
  explicit TPageAudioOutput(bool Silent) : Silent(Silent) {}
  ~TPageAudioOutput() override { Close(); }
  bool Open(int Rate, TMidasRender Render, std::string& Error) override {
    if (!Silent && !g_audioAvailable) {
      Error = g_audioProblem;
      return false;
    }
    g_render = std::move(Render);
    PageAudioOpen(Rate, Silent ? 1 : 0);
    Opened = true;
    return true;
  }
  void Close() override {
    if (!Opened) return;
    Opened = false;
    PageAudioClose();
    g_render = nullptr;
  }
  // The stamps are the browser's own: the output's timestamp maps the
  // context's sample clock onto the page's, so a stretch said to come a
  // little early is early (that clock and the page's drift apart), not a
  // burst of buffers taken at once.
  bool ExactTimes() const override { return true; }

 private:
  bool Silent;
  bool Opened = false;
};

void InstallHooks() {
  SetHaltHandler([](int Code) { throw THalted{Code}; });
  SetMessageHandler([](const std::string& Caption, const std::string& Text) {
    PageMessage(Caption.c_str(), Text.c_str());
  });
  SetCursorHandler([](bool Show) { PageCursor(Show ? 1 : 0); });
  SetPresentHook([](TWindowHandle, const void* Bits, int32_t Width, int32_t Height, int32_t, int32_t BytesPerLine) {
    return Present(Bits, Width, Height, BytesPerLine);
  });
  SetDisplayModeBackend(&g_modes);
  SetLoadingViewFactory([] { return std::make_unique<TPageLoadingView>(); });
  SetStartMenuRunner([](TfrmKelvraStartMenu& Menu) {
    if (g_answer.Left) return TModalResult::Cancel;
    Menu.rgbResolutionItemIndex = g_answer.Resolution;
    Menu.chbWindowedChecked = g_answer.Windowed;
    Menu.btnOkClick();
    return Menu.ModalResult;
  });
  MIDASsetOutputFactory([] { return std::make_unique<TPageAudioOutput>(false); });
  MIDASsetSilentOutputFactory([] { return std::make_unique<TPageAudioOutput>(true); });
}

// Ends the show as the native program does after its message loop: the
// music stops, the form goes (restoring the display) and the code is 0.
int Finish() {
  if (MusicPlaying) StopMusic();
  g_form.reset();
  g_exitCode = 0;
  return g_exitCode;
}

std::string JsonString(const char* Text) {
  std::string out = "\"";
  for (const char* c = Text; *c != 0; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  return out + "\"";
}

}  // namespace

extern "C" {

// The start menu's texts, as JSON: the page builds its form from them.
EMSCRIPTEN_KEEPALIVE const char* kelvra_menu_texts() {
  static std::string json;
  if (json.empty()) {
    json = "{\"caption\":" + JsonString(kStartMenuCaption) + ",\"resolution\":" + JsonString(kResolutionCaption) +
           ",\"items\":[";
    for (int i = 0; i < 5; ++i) json += (i > 0 ? "," : "") + JsonString(kResolutionItems[i]);
    json += "],\"windowed\":" + JsonString(kWindowedCaption) + ",\"start\":" + JsonString(kStartCaption) +
            ",\"version\":" + JsonString(kVersionCaption) + "}";
  }
  return json.c_str();
}

// Whether the page could open an audio output, and if not, why.
EMSCRIPTEN_KEEPALIVE void kelvra_set_audio(int Available, const char* Problem) {
  g_audioAvailable = Available != 0;
  if (Problem != nullptr && *Problem != 0) g_audioProblem = Problem;
}

// Answers the start menu (Left: it was left) and begins to set the show up
// from the files in the current directory: kLoading while the archive is
// still to load (kelvra_load goes on), else the exit code.
EMSCRIPTEN_KEEPALIVE int kelvra_start(int Resolution, int Windowed, int Left, int StartPosition) {
  if (g_form || g_exitCode != kRunning) return g_exitCode;
  g_answer.Resolution = Resolution;
  g_answer.Windowed = Windowed != 0;
  g_answer.Left = Left != 0;
  InstallHooks();
  try {
    g_startPosition = StartPosition > 0 ? static_cast<uint32_t>(StartPosition) : 0;
    if (g_startPosition > 0) PrepareStartAt(g_startPosition);
    g_form = std::make_unique<TfrmKelvra>();
    g_form->StartSetUp();
    g_loading = true;
    return kLoading;
  } catch (const THalted& Halted) {
    g_exitCode = Halted.Code;
  }
  return g_exitCode;
}

// Loads archive entries for about SliceMs (at least one), so that the page
// paints its gauge between calls. kLoading while entries are left, then the
// rest of the set-up: kRunning while the show runs, else the exit code.
EMSCRIPTEN_KEEPALIVE int kelvra_load(double SliceMs) {
  if (!g_form) return g_exitCode;
  if (!g_loading) return kRunning;
  try {
    const double began = emscripten_get_now();
    bool done = g_form->ContinueSetUp();
    while (!done && emscripten_get_now() - began < SliceMs) done = g_form->ContinueSetUp();
    if (!done) return kLoading;
    g_loading = false;
    std::string error;
    if (g_startPosition > 0 && !StartAt(*g_form, g_startPosition, 60, error)) {
      std::fprintf(stderr, "kelvra: start position %u: %s\n", g_startPosition, error.c_str());
      g_form->Close();
    }
    if (g_form->Closed()) return Finish();
  } catch (const THalted& Halted) {
    g_exitCode = Halted.Code;
  }
  return g_exitCode;
}

// One turn of the message loop: the frame timer's handler when the page is
// visible. kRunning while the show runs, else the exit code.
EMSCRIPTEN_KEEPALIVE int kelvra_frame(int Active) {
  if (!g_form) return g_exitCode;
  try {
    g_form->DXTimer.Tick(Active != 0);
    if (g_form->Closed()) return Finish();
  } catch (const THalted& Halted) {
    g_exitCode = Halted.Code;
  }
  return g_exitCode;
}

// A key pressed in the show's window, as a virtual key code.
EMSCRIPTEN_KEEPALIVE int kelvra_key(int Key, int Shift) {
  if (!g_form) return g_exitCode;
  try {
    uint16_t key = static_cast<uint16_t>(Key);
    g_form->FormKeyDown(key, static_cast<TShiftState>(Shift));
    if (g_form->Closed()) return Finish();
  } catch (const THalted& Halted) {
    g_exitCode = Halted.Code;
  }
  return g_exitCode;
}

// The page leaves the show (it is being closed).
EMSCRIPTEN_KEEPALIVE int kelvra_close() {
  if (!g_form) return g_exitCode;
  try {
    g_form->Close();
    return Finish();
  } catch (const THalted& Halted) {
    g_exitCode = Halted.Code;
  }
  return g_exitCode;
}

// The frame last made: [clock (Elapsed), order position, row]; for the
// page's status line and its tests.
EMSCRIPTEN_KEEPALIVE const int32_t* kelvra_frame_info() {
  static int32_t info[3];
  info[0] = g_form ? g_form->Elapsed : 0;
  info[1] = static_cast<int32_t>(SongPosition);
  info[2] = static_cast<int32_t>(SongRow);
  return info;
}

// The hash of the frame buffer's pixels, as a capture's timeline gives it.
EMSCRIPTEN_KEEPALIVE const char* kelvra_frame_hash() {
  static std::string text;
  text.clear();
  if (g_form && g_form->Frame != nullptr && g_form->Frame->Bits != nullptr)
    text = HashText(FrameHash(g_form->Frame->Bits, static_cast<size_t>(g_form->Frame->Width) *
                                                        static_cast<size_t>(g_form->Frame->Height)));
  return text.c_str();
}

// Renders Frames stereo frames of the music, to be heard from HeardAtMs on
// the page's clock (performance.now()), interleaved 16-bit; null when no
// output is open.
EMSCRIPTEN_KEEPALIVE const int16_t* kelvra_audio_render(int Frames, double HeardAtMs) {
  if (!g_render || Frames <= 0) return nullptr;
  g_sound.resize(static_cast<size_t>(Frames) * 2);
  const auto heardAt = TMidasClock::time_point(
      std::chrono::duration_cast<TMidasClock::duration>(std::chrono::duration<double, std::milli>(HeardAtMs)));
  g_render(g_sound.data(), static_cast<size_t>(Frames), heardAt);
  return g_sound.data();
}

// How long the last frame's presentation took (byte order and canvas), so
// that the page can tell the show's own frame time from the browser's part.
EMSCRIPTEN_KEEPALIVE double kelvra_present_ms() { return g_presentMs; }

// Count pixels 0x00RRGGBB from Bits as the bytes red, green, blue, 255 in a
// buffer of this module (kept until the next call), for the 2D canvas.
EMSCRIPTEN_KEEPALIVE const uint32_t* kelvra_rgba(const uint32_t* Bits, int Count) {
  if (Bits == nullptr || Count <= 0) return nullptr;
  g_rgba.resize(static_cast<size_t>(Count));
  uint32_t* out = g_rgba.data();
  int i = 0;
#if defined(__wasm_simd128__)
  const v128_t alpha = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
  for (; i + 4 <= Count; i += 4) {
    const v128_t p = wasm_v128_load(Bits + i);
    wasm_v128_store(out + i, wasm_v128_or(wasm_i8x16_shuffle(p, p, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15), alpha));
  }
#endif
  for (; i < Count; ++i) {
    const uint32_t p = Bits[i];
    out[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
  }
  return out;
}

// The page's clock as the show reads it, for checking that both agree.
EMSCRIPTEN_KEEPALIVE double kelvra_clock_ms() {
  return std::chrono::duration<double, std::milli>(TMidasClock::now().time_since_epoch()).count();
}

}  // extern "C"

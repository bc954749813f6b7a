/*
 * Supplies the SDL front end's shared helpers: key translation, a headless check, and the test
 * hooks that environment variables switch on. Scripted keys are parsed once into a map of
 * per-window queues, and each window calls Step once per frame to push its next key as a down/up
 * event pair. Snapshot writes the renderer's current picture as a PNG through a small encoder
 * built from CRC-32, Adler-32 and stored deflate blocks. TestPattern and RecordFrame keep
 * function-local statics, so the environment is read on the first call and the card or file lives
 * until exit.
 */
#include "frontends/sdl/SdlCommon.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "shell/DemoKelvraForms.h"

namespace kelvra_sdl {

TPlatformOptions Options;
volatile std::sig_atomic_t CloseRequested = 0;

bool HeadlessVideo() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Only the listed keys, letters, digits and F1 to F12 get a code; every other key returns 0.
uint16_t VirtualKey(SDL_Keycode Key) {
  switch (Key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_TAB: return VK_TAB;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    default: break;
  }
  // Letters become upper-case ASCII: SDLK_c (from 'c') gives 'C'.
  if (Key >= SDLK_a && Key <= SDLK_z) return static_cast<uint16_t>('A' + (Key - SDLK_a));
  // SDL's digit key codes are their ASCII characters, so they pass through unchanged.
  if (Key >= SDLK_0 && Key <= SDLK_9) return static_cast<uint16_t>(Key);
  // F1 to F12 map to 112 to 123, so F3 gives 112 + 2 = 114.
  if (Key >= SDLK_F1 && Key <= SDLK_F12) return static_cast<uint16_t>(112 + (Key - SDLK_F1));
  return 0;
}

namespace {

// Parses text such as "menu=Down Return;main=Escape" into {"menu": [Down, Return], "main":
// [Escape]}. A part without '=' is skipped, and a name that appears twice appends to the same
// queue.
std::map<std::string, TScriptedKeys> ParseScript() {
  std::map<std::string, TScriptedKeys> scripts;
  const char* text = std::getenv("KELVRA_TEST_INPUT");
  if (text == nullptr) return scripts;
  std::stringstream all(text);
  std::string part;
  while (std::getline(all, part, ';')) {
    const size_t eq = part.find('=');
    if (eq == std::string::npos) continue;
    std::stringstream keys(part.substr(eq + 1));
    std::string name;
    TScriptedKeys& script = scripts[part.substr(0, eq)];
    while (keys >> name) {
      Uint16 mod = KMOD_NONE;
      // Prefixes are stripped in the fixed order Alt, Ctrl, Shift, each at most once. So
      // "Alt+Ctrl+X" gives X with both bits, while "Ctrl+Alt+X" leaves "Alt+X" as the key name.
      // The size check keeps a bare "Shift+" from becoming an empty name.
      for (const auto& [prefix, bit] : {std::pair<std::string, Uint16>{"Alt+", KMOD_LALT}, {"Ctrl+", KMOD_LCTRL},
                                        {"Shift+", KMOD_LSHIFT}})
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size()) {
          mod |= bit;
          name.erase(0, prefix.size());
        }
      const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
      // Names SDL does not know are dropped silently, so a typo shortens the script rather than
      // failing it.
      if (key != SDLK_UNKNOWN) script.Keys.push_back({key, mod});
    }
  }
  return scripts;
}

}  // namespace

// The map is built on the first call only. A window with no script gets an empty queue inserted,
// so the returned reference is always usable.
TScriptedKeys& ScriptFor(const std::string& WindowName) {
  static std::map<std::string, TScriptedKeys> scripts = ParseScript();
  return scripts[WindowName];
}

void TScriptedKeys::Step(SDL_Window* Window) {
  // Nothing is pushed before the 12th call, which gives the window time to appear and settle.
  // After that, one key goes out per call, so a script of three keys is done by call 14.
  constexpr int kSettleFrames = 12;
  ++Frame;
  if (Keys.empty() || Frame < kSettleFrames) return;
  const TKey key = Keys.front();
  Keys.erase(Keys.begin());
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = SDL_GetWindowID(Window);
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key.Code;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key.Code);
  event.key.keysym.mod = key.Mod;
  // The same event is reused for the key-up, so down and up share the window, key, scancode and
  // modifiers.
  SDL_PushEvent(&event);
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  SDL_PushEvent(&event);
}

void Report(const std::string& Line) {
  const char* on = std::getenv("KELVRA_TEST_REPORT");
  // Reporting is off when the variable is unset, empty or "0".
  if (on == nullptr || *on == '\0' || std::strcmp(on, "0") == 0) return;
  std::fprintf(stderr, "test: %s\n", Line.c_str());
  std::fflush(stderr);
}

namespace {

// Computes the CRC-32 that PNG chunks carry, bit by bit; the mask expression is all ones when the
// low bit is set and zero otherwise, which avoids a branch.
uint32_t Crc32(const uint8_t* Data, size_t Length, uint32_t Crc = 0) {
  Crc = ~Crc;
  for (size_t i = 0; i < Length; ++i) {
    Crc ^= Data[i];
    for (int k = 0; k < 8; ++k) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
  }
  return ~Crc;
}

// Writes big-endian, as PNG lengths, sizes and checksums require.
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int shift = 24; shift >= 0; shift -= 8) Out.push_back(static_cast<uint8_t>(V >> shift));
}

// Writes a chunk as length, then type and data, then the CRC taken over type and data but not the
// length.
void Chunk(std::vector<uint8_t>& Out, const char* Type, const std::vector<uint8_t>& Data) {
  Put32(Out, static_cast<uint32_t>(Data.size()));
  std::vector<uint8_t> body(Type, Type + 4);
  body.insert(body.end(), Data.begin(), Data.end());
  Out.insert(Out.end(), body.begin(), body.end());
  Put32(Out, Crc32(body.data(), body.size()));
}

// A PNG of 0x00RRGGBB pixels with stored (uncompressed) deflate blocks:
// large, but exact and without a library.
std::vector<uint8_t> Png(const std::vector<uint32_t>& Pixels, int W, int H) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < H; ++y) {
    // Each scanline starts with filter type 0 (none), followed by three bytes per pixel in R, G, B
    // order.
    raw.push_back(0);
    for (int x = 0; x < W; ++x) {
      const uint32_t p = Pixels[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)];
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
    }
  }
  // A zlib header, then stored blocks, then the Adler-32 of the uncompressed bytes (sums a and b
  // modulo 65521, packed as b << 16 | a).
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  // Blocks carry at most 65535 bytes each; the first header byte is 1 only on the last block. A
  // 2x1 image has raw = 7 bytes, so it makes one final block of length 7. The pos == 0 condition
  // still emits one empty final block when raw is empty, and the n == 0 break then ends the loop.
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    z.push_back(pos + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    // NLEN is the one's complement of LEN, stored little-endian like LEN.
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    if (n == 0) break;
  }
  Put32(z, (b << 16) | a);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(W));
  Put32(header, static_cast<uint32_t>(H));
  // Bit depth 8, colour type 2 (truecolour RGB), with compression, filter and interlace all 0.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace

// Does nothing unless KELVRA_TEST_SNAPSHOTS is set and not empty, and returns quietly if the size
// or the pixel read fails. The file is DIR/Name.png.
void Snapshot(SDL_Renderer* Renderer, const std::string& Name) {
  const char* dir = std::getenv("KELVRA_TEST_SNAPSHOTS");
  if (dir == nullptr || *dir == '\0') return;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(Renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  // RGB888 here is a 32-bit 0x00RRGGBB word per pixel, which is the layout Png expects; the pitch
  // is therefore w * 4.
  if (SDL_RenderReadPixels(Renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), w * 4) != 0) return;
  const std::vector<uint8_t> png = Png(pixels, w, h);
  std::ofstream out(std::string(dir) + "/" + Name + ".png", std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

const uint32_t* TestPattern(int32_t Width, int32_t Height) {
  // The environment is read only once. Off when unset, empty or "0".
  static const bool wanted = [] {
    const char* on = std::getenv("KELVRA_TEST_PATTERN");
    return on != nullptr && *on != '\0' && std::strcmp(on, "0") != 0;
  }();
  static std::vector<uint32_t> card;
  static int32_t cardWidth = 0, cardHeight = 0;
  if (!wanted || Width <= 0 || Height <= 0) return nullptr;
  // The card is rebuilt only when the size changes, and the returned pointer stays valid until
  // then. For 320x200 the black column is at x = 80 and the black row at y = 50.
  if (cardWidth != Width || cardHeight != Height) {
    card.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height), 0xFFFFFFu);
    for (int32_t y = 0; y < Height; ++y) card[static_cast<size_t>(y) * static_cast<size_t>(Width) + Width / 4] = 0;
    std::fill_n(card.begin() + static_cast<std::ptrdiff_t>(Height / 4) * Width, Width, 0u);
    cardWidth = Width;
    cardHeight = Height;
  }
  return card.data();
}

// The file opens on the first call and closes at exit when the static is destroyed. The first
// Start becomes time zero.
void RecordFrame(std::chrono::steady_clock::time_point Start, int32_t Elapsed, uint32_t Position, uint32_t Row) {
  struct TFrameFile {
    std::FILE* File = nullptr;
    std::chrono::steady_clock::time_point Start;
    TFrameFile() {
      const char* name = std::getenv("KELVRA_TEST_FRAMES");
      if (name != nullptr && *name != '\0') File = std::fopen(name, "w");
    }
    ~TFrameFile() {
      if (File != nullptr) std::fclose(File);
    }
  };
  static TFrameFile frames;
  if (frames.File == nullptr) return;
  if (frames.Start == std::chrono::steady_clock::time_point{}) frames.Start = Start;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Start - frames.Start).count();
  // Microseconds printed as milliseconds with three decimals: 16667 us becomes "16.667".
  std::fprintf(frames.File, "%lld.%03lld\t%d\t%u\t%u\n", static_cast<long long>(us / 1000),
               static_cast<long long>(us % 1000), Elapsed, Position, Row);
}

}  // namespace kelvra_sdl

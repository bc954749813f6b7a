/*
 * Keeps the installed handlers in file-scope globals and sends each service through its handler
 * when one is set, or else to a default: standard error for messages, the steady clock for time,
 * nothing for the cursor, std::_Exit for ending. Halt runs the registered clean-ups newest first
 * before it exits.
 */
#include "services/system/SystemCalls.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

TMessageHandler g_message;
TClock g_clock;
TCursorHandler g_cursor;
THaltHandler g_halt;
std::vector<std::function<void()>> g_cleanups;

// Without a handler, caption and text go to standard error as one line, flushed at once.
void Deliver(const std::string& caption, const std::string& text) {
  if (g_message) {
    g_message(caption, text);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace

void ShowMessage(const std::string& Text) { Deliver("Kelvra", Text); }
void ShowErrorBox(const std::string& Text) { Deliver("Error", Text); }

uint32_t timeGetTime() {
  if (g_clock) return g_clock();
  using namespace std::chrono;
  // Milliseconds since the steady clock's epoch, cut to the low 32 bits.
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void ShowCursor(bool Show) {
  if (g_cursor) g_cursor(Show);
}

void Halt(int ExitCode) {
  // Clean-ups may themselves fail; each runs once.
  auto cleanups = std::move(g_cleanups);
  g_cleanups.clear();
  for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) (*it)();
  std::fflush(stdout);
  std::fflush(stderr);
  if (g_halt) g_halt(ExitCode);
  std::_Exit(ExitCode);
}

void SetMessageHandler(TMessageHandler Handler) { g_message = std::move(Handler); }

const TMessageHandler& MessageHandler() { return g_message; }
// std::exchange hands back the old clock, so a test can put it back.
TClock SetClock(TClock Clock) { return std::exchange(g_clock, std::move(Clock)); }

const TClock& CurrentClock() { return g_clock; }
void SetCursorHandler(TCursorHandler Handler) { g_cursor = std::move(Handler); }
void AddHaltCleanup(std::function<void()> Cleanup) { g_cleanups.push_back(std::move(Cleanup)); }
void SetHaltHandler(THaltHandler Handler) { g_halt = std::move(Handler); }

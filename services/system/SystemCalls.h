// The few system services the show's core relies on: the simple message box,
// the millisecond clock, the mouse cursor and ending the process. The core
// calls these; a windowed front end installs its own handlers, and without
// one messages go to standard error, so nothing here needs a display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The toolkit's simple message box (caption "Kelvra", one OK button).
void ShowMessage(const std::string& Text);
// A system message box with no owner window, caption "Error", one OK button.
void ShowErrorBox(const std::string& Text);

// Milliseconds of the system clock; differences wrap in 32 bits.
uint32_t timeGetTime();
// Shows or hides the mouse cursor.
void ShowCursor(bool Show);

// Ends the process at once with ExitCode, after the registered clean-ups
// (restoring the display mode, the cursor) have run.
[[noreturn]] void Halt(int ExitCode);

// ---- hooks for front ends and tests
using TMessageHandler = std::function<void(const std::string& Caption, const std::string& Text)>;
void SetMessageHandler(TMessageHandler Handler);  // empty: standard error
const TMessageHandler& MessageHandler();
using TClock = std::function<uint32_t()>;
TClock SetClock(TClock Clock);  // empty: the steady system clock; gives the one it replaces
const TClock& CurrentClock();
using TCursorHandler = std::function<void(bool Show)>;
void SetCursorHandler(TCursorHandler Handler);
// Clean-ups run by Halt, most recent first.
void AddHaltCleanup(std::function<void()> Cleanup);
// Replaces the process exit of Halt (tests throw instead); empty: std::_Exit.
using THaltHandler = std::function<void(int ExitCode)>;
void SetHaltHandler(THaltHandler Handler);

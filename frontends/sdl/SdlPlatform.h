// The SDL front end of the show: the application object with its message
// loop, the windows of the forms, the message box, the cursor, the display
// modes, and the start menu and loading window drawn with Dear ImGui.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/DemoKelvraArgs.h"

class TfrmKelvra;

struct TPlatformOptions {
  bool NoDialogs = false;
  int32_t Scale = 1;
  bool FullScreenDesktop = false;
  bool NoVsync = false;
  TScaling Scaling = TScaling::Sharp;
  std::optional<TAspect> Aspect;  // empty: 4:3 in desktop full screen, square in a window
  // Answers for the start menu: a row skips it; a window choice presets it.
  int32_t Resolution = -1;
  int32_t FrameWidth = 0, FrameHeight = 0;  // the size that goes with kOwnSizeIndex
  TWindowChoice Window = TWindowChoice::Ask;
};

// Starts SDL's video and installs every handler and hook the shell uses.
// False, with the reason, when there is no display to show the show on.
bool StartPlatform(const TPlatformOptions& Options, std::string& Error);
// Shows the main form and runs the message loop until it closes.
void RunApplication(TfrmKelvra& Form);
// Releases SDL; the display mode has been restored by then.
void StopPlatform();

#pragma once

#include "shell/DemoKelvraStartMenu.h"

namespace kelvra_sdl {

// Shows the start menu modally (mouse and keys: arrows choose, Enter or
// Alt+S starts, Alt+W ticks "Windowed", Escape or closing leaves).
TModalResult ShowStartMenu(TfrmKelvraStartMenu& Menu);

}  // namespace kelvra_sdl

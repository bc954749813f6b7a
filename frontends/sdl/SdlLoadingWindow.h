#pragma once

#include <memory>

#include "shell/DemoKelvraLoad.h"

namespace kelvra_sdl {

// The loading window: teal, 313 x 213, the title picture, an aqua-on-black
// gauge along the bottom.
std::unique_ptr<TLoadingView> CreateLoadingView();

}  // namespace kelvra_sdl

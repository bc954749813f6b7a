// Writes pictures as PNG files (libpng), for looking at the show's artwork.
#pragma once

#include <string>

#include "tools/artwork/Canvas.h"
#include "tools/artwork/Icon.h"

// Throws std::runtime_error when the file cannot be written.
void SavePng(const std::string& Path, const TPicture& Picture);
// The icon with its alpha channel.
void SavePng(const std::string& Path, const TIconPicture& Icon);

// Pictures as PNG files for kelvra-archive: extract writes every decoded
// picture beside its JPEG, pack reads the ones a user gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/ResourceChecks.h"

bool WritePng(const std::string& Path, const TDecodedPicture& Picture);

struct TPngPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB, top row first; transparency over black
};

// Reads any PNG; false with the reason in Error when the file is not one, is
// damaged, or is larger than the loader's largest picture.
bool ReadPng(const std::string& Path, TPngPicture& Out, std::string& Error);

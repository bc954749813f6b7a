/*
 * Hashes a frame with 64-bit FNV-1a over each pixel's low 24 bits and prints the hash as 16 hex
 * digits.
 */
#include "frontends/capture/FrameHash.h"

#include <cstdio>

uint64_t FrameHash(const uint32_t* Pixels, size_t Count) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < Count; ++i) {
    hash ^= Pixels[i] & 0x00FFFFFFu;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string HashText(uint64_t Hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Hash));
  return text;
}

// The hash that identifies a frame in a capture's timeline and in the web
// page's reports: the same pixels give the same hash in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// FNV-1a, 64 bits, taking each pixel's 0x00RRGGBB value as one unit, top
// row first; the fourth byte is not shown and not hashed.
uint64_t FrameHash(const uint32_t* Pixels, size_t Count);
// The hash as 16 lower-case hexadecimal digits.
std::string HashText(uint64_t Hash);

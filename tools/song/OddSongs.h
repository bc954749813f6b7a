// Small modules that the module reader accepts (or, for a few, refuses) but
// that play in ways the show's own song never does: a single order, patterns
// of one row, jumps back, speeds at both ends, more channels than the
// format's tracker plays, pattern loops without end. Used to check that the
// show and a capture take any song they are given, and as fuzzing seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TOddSong {
  std::string Name;  // a short identifier, usable as a file or test name
  std::vector<uint8_t> Bytes;
};

std::vector<TOddSong> OddSongs();

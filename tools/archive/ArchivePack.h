// kelvra-archive pack: builds an archive from a folder laid out as extract
// writes it, checking every entry as the show's loader will before anything
// is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The archive of a folder, made in memory, with pack's report.
struct TPackResult {
  int Status = 2;                  // 0 the show takes it, 1 it would refuse it, 2 not a folder
  std::vector<uint8_t> Archive;    // the whole archive when Status is 0
  std::vector<std::string> Lines;  // one report line per entry (with its notes), or the error
};

// Reads the folder, converts text forms (PNG, OBJ, TOML) and checks the
// result as the show will; writes nothing.
TPackResult AssembleArchive(const std::string& Dir);

// Returns the exit status: 0 written, 1 the show would refuse the folder's
// archive (nothing written), 2 a usage or file error.
int PackArchive(const std::string& Dir, const std::string& OutPath);

// kelvra-archive pack: builds an archive from a folder laid out as extract
// writes it, checking every entry as the show's loader will before anything
// is written.
#pragma once

#include <string>

// Returns the exit status: 0 written, 1 the show would refuse the folder's
// archive (nothing written), 2 a usage or file error.
int PackArchive(const std::string& Dir, const std::string& OutPath);

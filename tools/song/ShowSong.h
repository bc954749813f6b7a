// The show's song: composed and synthesised here, written as an XM module.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/song/XmWriter.h"

// The song as the writer holds it (patterns, instruments, pace).
TXmSong ComposeShowSong();

// The module file Kelvra.xm: the same bytes on every run.
std::vector<uint8_t> MakeSong();

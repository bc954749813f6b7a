// The show's data files, made in code: the resource archive Kelvra.dat (every
// picture as a JPEG stream, the sprite, the meshes and the scene) and the song.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/artwork/Canvas.h"

// The JPEG stream of a picture with the archive's fixed settings.
std::vector<uint8_t> EncodeShowPicture(const TPicture& Picture);

// The content of archive entry Entry (1-based), without its length field.
std::vector<uint8_t> MakeArchiveEntry(int Entry);

// The 40 entries' contents in archive order.
std::vector<std::vector<uint8_t>> MakeArchiveEntries();

// The whole archive: the entries, each after its 4-byte length.
std::vector<uint8_t> MakeArchive();

// The start menu's and loading window's title picture as a JPEG stream.
std::vector<uint8_t> MakeTitlePictureJpeg();

// The song's module bytes (Kelvra.xm).
std::vector<uint8_t> MakeSongFile();

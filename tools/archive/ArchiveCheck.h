// The resource archive as kelvra-archive sees it: the entries' names and the
// files they are extracted to, and the check of a whole archive the way the
// show's loader takes it (the loader's own entry checks, the scene read as
// the show reads it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/ResourceChecks.h"
#include "shell/ResourceTable.h"

// How an entry is shown: its label, or what it is when it has none.
std::string EntryName(int Number);
// The file an entry is extracted to and packed from.
std::string EntryFileName(int Number);
// The PNG file beside a picture entry's JPEG file.
std::string EntryPngName(int Number);
// The text form beside a model (NAME.obj) or the scene (scene.toml); empty
// for the other entries.
std::string EntryTextName(int Number);
bool IsModelEntry(int Number);
bool IsPictureEntry(int Number);

struct TEntryCheck {
  int Number = 0;          // 1..40
  bool Complete = false;   // the file holds the whole entry
  bool Ok = false;         // the show takes it
  std::string Line;        // "NN  label  kind  length bytes  what it is", or the damage
  const uint8_t* Data = nullptr;  // the entry's bytes in the archive
  size_t Length = 0;
};

struct TArchiveCheck {
  std::vector<TEntryCheck> Entries;  // in order, up to the first one the file cuts
  bool Damaged = false;              // the show would refuse the archive
  std::string Trailer;               // a last line when the archive holds too few entries
};

// Called with every picture that decodes.
using TPictureSink = std::function<void(int Number, const TDecodedPicture& Picture)>;

TArchiveCheck CheckArchive(const std::vector<uint8_t>& File, const TPictureSink& OnPicture = {});

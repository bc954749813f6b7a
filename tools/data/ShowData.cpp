/*
 * Builds the show's data files as byte vectors in memory. MakeArchive walks the resource table in
 * order, and MakeArchiveEntry dispatches on each entry's kind. Pictures are drawn and JPEG-encoded
 * with the archive's fixed options, blobs become the sprite or a V3D mesh chosen by label, and the
 * scene entry becomes scene data. WriteArchive then frames the entries, while the title picture
 * and the song are made on their own.
 */
#include "tools/data/ShowData.h"

#include <stdexcept>
#include <string>

#include "shell/ResourceTable.h"
#include "tools/artwork/ShowArtwork.h"
#include "tools/models/ShowModels.h"
#include "tools/song/ShowSong.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/JpegWriter.h"

std::vector<uint8_t> EncodeShowPicture(const TPicture& Picture) {
  return EncodeJpeg(Picture.Pixels, Picture.Width, Picture.Height, kArchivePictureOptions);
}

std::vector<uint8_t> MakeArchiveEntry(int Entry) {
  // Entries are 1-based, so 0 and anything past kResourceCount throw before the table is read;
  // entry 1 reads kResourceTable[0].
  if (Entry < 1 || Entry > kResourceCount) {
    throw std::invalid_argument("no archive entry " + std::to_string(Entry));
  }
  const TResourceEntry& E = kResourceTable[Entry - 1];
  switch (E.Kind) {
    case TResourceKind::NamedJpeg:
    case TResourceKind::UnnamedJpeg:
      return EncodeShowPicture(MakeEntryPicture(Entry));
    case TResourceKind::Blob:
      // Only the exact, case-sensitive label "TitleSpot.spr" gives the sprite; every other blob
      // label goes to the mesh lookup, which throws for a label with no maker.
      if (std::string(E.Label) == "TitleSpot.spr") return MakeSprite();
      return MakeV3D(E.Label);
    case TResourceKind::SceneData:
      return MakeSceneData();
  }
  // Reached only when Kind holds a value outside the four handled cases.
  throw std::logic_error("unknown entry kind");
}

std::vector<std::vector<uint8_t>> MakeArchiveEntries() {
  std::vector<std::vector<uint8_t>> Entries;
  Entries.reserve(kResourceCount);
  // Pushing in table order keeps entry N at position N-1 of the result.
  for (int Entry = 1; Entry <= kResourceCount; ++Entry) Entries.push_back(MakeArchiveEntry(Entry));
  return Entries;
}

std::vector<uint8_t> MakeArchive() { return WriteArchive(MakeArchiveEntries()); }

std::vector<uint8_t> MakeTitlePictureJpeg() { return EncodeShowPicture(MakeTitlePicture()); }

std::vector<uint8_t> MakeSongFile() { return MakeSong(); }

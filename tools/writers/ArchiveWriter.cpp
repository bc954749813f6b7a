/*
 * Builds the resource archive as a flat run of length-prefixed entries and writes byte buffers to
 * disk. WriteArchive checks the entry count, reserves the exact total once, and appends each entry
 * through AppendArchiveEntry. SaveBytes does not depend on the other two.
 */
#include "tools/writers/ArchiveWriter.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

#include "shell/ResourceTable.h"

// The length is stored low byte first: a 300-byte entry is prefixed by 2C 01 00 00. An over-long
// entry throws before Archive is touched.
void AppendArchiveEntry(std::vector<uint8_t>& Archive, std::span<const uint8_t> Content) {
  if (Content.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::invalid_argument("archive entry longer than 4 GiB");
  }
  const auto Length = static_cast<uint32_t>(Content.size());
  for (int Shift = 0; Shift < 32; Shift += 8) {
    Archive.push_back(static_cast<uint8_t>((Length >> Shift) & 0xFF));
  }
  Archive.insert(Archive.end(), Content.begin(), Content.end());
}

std::vector<uint8_t> WriteArchive(const std::vector<std::vector<uint8_t>>& Entries) {
  if (Entries.size() != static_cast<size_t>(kResourceCount)) {
    throw std::invalid_argument("the archive holds " + std::to_string(kResourceCount) +
                                " entries, not " + std::to_string(Entries.size()));
  }
  size_t Total = 0;
  // Four prefix bytes plus the content of each entry, so the reserve matches the final size.
  for (const auto& Entry : Entries) Total += 4 + Entry.size();
  std::vector<uint8_t> Archive;
  Archive.reserve(Total);
  for (const auto& Entry : Entries) AppendArchiveEntry(Archive, Entry);
  return Archive;
}

void SaveBytes(const std::string& Path, std::span<const uint8_t> Bytes) {
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) throw std::runtime_error("cannot create " + Path);
  // fwrite is skipped for empty input, so an empty span produces an empty file.
  const size_t Written = Bytes.empty() ? 0 : std::fwrite(Bytes.data(), 1, Bytes.size(), File);
  // The close result is checked because buffered writes can fail when flushed. The file is closed
  // before any throw.
  const bool Closed = std::fclose(File) == 0;
  if (Written != Bytes.size() || !Closed) throw std::runtime_error("cannot write " + Path);
}

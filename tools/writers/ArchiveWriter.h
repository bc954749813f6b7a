// Writes the resource archive: entries one after another, each a 4-byte
// little-endian length followed by that many bytes. The archive holds no
// header, names or directory; the reader knows the order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Appends one length-prefixed entry to Archive.
void AppendArchiveEntry(std::vector<uint8_t>& Archive, std::span<const uint8_t> Content);

// The archive bytes of the given entries in order. Throws std::invalid_argument
// unless there are exactly kResourceCount (40) entries; tests that need a
// different shape use AppendArchiveEntry or cut the result.
std::vector<uint8_t> WriteArchive(const std::vector<std::vector<uint8_t>>& Entries);

// Writes Bytes to the file at Path, replacing it. Throws std::runtime_error
// when the file cannot be written completely.
void SaveBytes(const std::string& Path, std::span<const uint8_t> Bytes);

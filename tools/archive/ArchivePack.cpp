#include "tools/archive/ArchivePack.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "tools/archive/ArchiveCheck.h"
#include "tools/archive/PictureFiles.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/JpegWriter.h"

namespace {

namespace fs = std::filesystem;

// One entry's content and where it came from, or why it cannot be had.
struct TSource {
  std::vector<uint8_t> Bytes;
  std::string From;     // the file the bytes came from
  bool Encoded = false; // a PNG picture encoded as JPEG
  std::string Problem;  // empty when Bytes hold the entry
  const char* Verdict = "DAMAGED";  // how the problem is shown
};

bool ReadFile(const fs::path& Path, std::vector<uint8_t>& Bytes, std::string& Error) {
  std::error_code Code;
  const uintmax_t Size = fs::file_size(Path, Code);
  if (Code || !fs::is_regular_file(Path, Code)) {
    Error = Path.filename().string() + ": not a readable file";
    return false;
  }
  if (Size > UINT32_MAX) {
    Error = Path.filename().string() + ": " + std::to_string(Size) +
            " bytes do not fit the archive's 32-bit entry length";
    return false;
  }
  std::ifstream In(Path, std::ios::binary);
  if (In) Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  if (!In.is_open() || Bytes.size() != Size) {
    Error = Path.filename().string() + ": cannot be read";
    return false;
  }
  return true;
}

bool SamePicture(const TDecodedPicture& Jpeg, const TPngPicture& Png) {
  if (Jpeg.Width != Png.Width || Jpeg.Height != Png.Height) return false;
  return std::equal(Png.Pixels.begin(), Png.Pixels.end(), Jpeg.Pixels.get());
}

// A picture entry comes from its JPEG file as it is, or from the PNG beside
// it, encoded. Both there: extract wrote them so, and as long as the PNG
// still shows the JPEG's picture the JPEG is packed unchanged; a PNG that
// shows something else is refused, since either file may be the newer one.
TSource PictureSource(const fs::path& Dir, int Number) {
  TSource S;
  const std::string JpegName = EntryFileName(Number), PngName = EntryPngName(Number);
  std::error_code Code;
  const bool HasJpeg = fs::exists(Dir / JpegName, Code), HasPng = fs::exists(Dir / PngName, Code);
  if (!HasJpeg && !HasPng) {
    S.Problem = "neither " + JpegName + " nor " + PngName + " is in the folder";
    S.Verdict = "MISSING";
    return S;
  }
  if (HasJpeg) {
    S.From = JpegName;
    if (!ReadFile(Dir / JpegName, S.Bytes, S.Problem) || !HasPng) return S;
  }
  TPngPicture Png;
  std::string Error;
  if (!ReadPng((Dir / PngName).string(), Png, Error)) {
    S.Problem = PngName + ": " + Error;
    return S;
  }
  if (HasJpeg) {
    TDecodedPicture Jpeg;
    const bool Decoded = DecodePicture(S.Bytes.data(), S.Bytes.size(), 0, Jpeg, Error);
    if (Decoded && SamePicture(Jpeg, Png)) return S;
    S.Problem = (Decoded ? JpegName + " and " + PngName + " show different pictures"
                         : JpegName + ": " + Error + ", and " + PngName + " is there too") +
                ": remove the one that should not be packed";
    S.Verdict = "REFUSED";
    return S;
  }
  try {
    S.Bytes = EncodeJpeg(Png.Pixels, Png.Width, Png.Height, kArchivePictureOptions);
    S.From = PngName;
    S.Encoded = true;
  } catch (const std::exception& Failure) {
    S.Problem = PngName + ": cannot be encoded as JPEG: " + Failure.what();
  }
  return S;
}

TSource EntrySource(const fs::path& Dir, int Number) {
  if (IsPictureEntry(Number)) return PictureSource(Dir, Number);
  TSource S;
  S.From = EntryFileName(Number);
  std::error_code Code;
  if (!fs::exists(Dir / S.From, Code)) {
    S.Problem = S.From + " is not in the folder";
    S.Verdict = "MISSING";
  } else {
    ReadFile(Dir / S.From, S.Bytes, S.Problem);
  }
  return S;
}

// The check's line for an entry, naming the file it came from.
std::string ReportLine(const TEntryCheck& Check, const TSource& Source) {
  std::string Line = Check.Line;
  const std::string Damaged = "  DAMAGED: ";
  const size_t At = Line.find(Damaged);
  if (At != std::string::npos)
    Line.insert(At + Damaged.size(), Source.From + ": ");
  else if (Source.Encoded)
    Line.insert(std::min(Line.find('\n'), Line.size()), ", encoded from " + Source.From);
  return Line;
}

// Writes beside the output first, so that a failed write leaves no half file
// and an earlier archive of that name stays as it was.
bool WriteArchiveFile(const fs::path& OutPath, const std::vector<uint8_t>& Archive, std::string& Error) {
  const fs::path Part = fs::path(OutPath.string() + ".part-" + std::to_string(::getpid()));
  bool Saved = true;
  try {
    SaveBytes(Part.string(), Archive);
  } catch (const std::exception&) {
    Saved = false;
  }
  std::error_code Code;
  if (Saved) fs::rename(Part, OutPath, Code);
  if (!Saved || Code) {
    fs::remove(Part, Code);
    Error = "cannot write " + OutPath.string();
    return false;
  }
  return true;
}

}  // namespace

int PackArchive(const std::string& Dir, const std::string& OutPath) {
  std::error_code Code;
  if (!fs::is_directory(Dir, Code)) {
    std::cerr << "kelvra-archive: " << Dir << " is not a folder\n";
    return 2;
  }
  std::vector<TSource> Sources;
  std::vector<std::vector<uint8_t>> Entries;
  bool Missing = false;
  for (int Number = 1; Number <= kResourceCount; ++Number) {
    Sources.push_back(EntrySource(Dir, Number));
    Missing = Missing || !Sources.back().Problem.empty();
    // An entry that cannot be had is left empty: the others are still checked.
    Entries.push_back(Sources.back().Problem.empty() ? Sources.back().Bytes : std::vector<uint8_t>{});
  }
  const std::vector<uint8_t> Archive = WriteArchive(Entries);
  const TArchiveCheck Check = CheckArchive(Archive);

  std::cout << "packing " << Dir << "\n";
  for (const TEntryCheck& Entry : Check.Entries) {
    const TSource& Source = Sources[size_t(Entry.Number - 1)];
    if (Source.Problem.empty()) {
      std::cout << ReportLine(Entry, Source) << "\n";
    } else {
      char Head[64];
      std::snprintf(Head, sizeof Head, "%2d  %-18s", Entry.Number, EntryName(Entry.Number).c_str());
      std::cout << Head << " " << Source.Verdict << ": " << Source.Problem << "\n";
    }
  }
  if (Missing || Check.Damaged) {
    std::cout << "Nothing written: the show would refuse this archive.\n";
    return 1;
  }
  std::string Error;
  if (!WriteArchiveFile(OutPath, Archive, Error)) {
    std::cerr << "kelvra-archive: " << Error << "\n";
    return 2;
  }
  std::cout << OutPath << ": " << Archive.size() << " bytes written\n";
  return 0;
}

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

#include "scene/vekCamera.h"
#include "tools/archive/ArchiveCheck.h"
#include "tools/archive/ObjModel.h"
#include "tools/archive/PictureFiles.h"
#include "tools/archive/SceneToml.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/JpegWriter.h"

namespace {

namespace fs = std::filesystem;

// One entry's content and where it came from, or why it cannot be had.
struct TSource {
  std::vector<uint8_t> Bytes;
  std::string From;     // the file the bytes came from
  bool Encoded = false; // a PNG picture encoded as JPEG
  bool FromText = false; // an OBJ model or the scene's TOML converted
  std::vector<std::string> Notes;  // what the conversion changed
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

// The model or the scene of a folder's text form: whether the folder holds
// the entry's file (as it was checked so far) or the text form of it.
bool HasEntryFile(const fs::path& Dir, const std::string& Name, bool Model) {
  const std::string Wanted = UpperCase(FileNamePart(Name));
  for (int Number = 1; Number <= kResourceCount; ++Number) {
    const TResourceEntry& E = kResourceTable[Number - 1];
    const bool Fits = Model ? IsModelEntry(Number) : E.Kind == TResourceKind::NamedJpeg;
    if (!Fits || UpperCase(E.Label) != Wanted) continue;
    std::error_code Code;
    return fs::exists(Dir / EntryFileName(Number), Code) ||
           fs::exists(Dir / (Model ? EntryTextName(Number) : EntryPngName(Number)), Code);
  }
  return false;
}

// A model or the scene comes from its binary file as it is, or from its text
// form, converted. Both there: the binary is packed as long as the text form
// makes the bytes of it the show reads; otherwise either may be the newer.
TSource TextFormSource(const fs::path& Dir, int Number) {
  TSource S;
  const std::string BinName = EntryFileName(Number), TextName = EntryTextName(Number);
  const bool Model = IsModelEntry(Number);
  std::error_code Code;
  const bool HasBin = fs::exists(Dir / BinName, Code), HasText = fs::exists(Dir / TextName, Code);
  if (!HasBin && !HasText) {
    S.Problem = "neither " + BinName + " nor " + TextName + " is in the folder";
    S.Verdict = "MISSING";
    return S;
  }
  if (HasBin) {
    S.From = BinName;
    if (!ReadFile(Dir / BinName, S.Bytes, S.Problem) || !HasText) return S;
  }
  std::vector<uint8_t> Raw;
  if (!ReadFile(Dir / TextName, Raw, S.Problem)) return S;
  const std::string Text(Raw.begin(), Raw.end());
  TTextForm Form;
  try {
    Form = Model ? ObjToV3D(Text, TextName)
                 : TomlToScene(Text, TextName, [&](const std::string& N) { return HasEntryFile(Dir, N, true); },
                               [&](const std::string& N) { return HasEntryFile(Dir, N, false); });
  } catch (const std::exception& Failure) {
    Form.Error = TextName + ": " + Failure.what();
  }
  S.Verdict = "REFUSED";
  if (!Form.Ok()) {
    S.Problem = Form.Error;
    return S;
  }
  if (HasBin) {
    const std::vector<uint8_t> Used =
        Model ? UsedV3DBytes(S.Bytes.data(), S.Bytes.size()) : UsedSceneBytes(S.Bytes.data(), S.Bytes.size());
    if (!Used.empty() && Used == Form.Bytes) return S;
    S.Problem = (Used.empty() ? BinName + " cannot be read as " + (Model ? "a model" : "scene data") + ", and " +
                                    TextName + " is there too"
                              : BinName + " and " + TextName + " describe different " +
                                    (Model ? "models" : "scenes")) +
                ": remove the one that should not be packed";
    return S;
  }
  S.Bytes = std::move(Form.Bytes);
  S.From = TextName;
  S.FromText = true;
  for (const std::string& Note : Form.Notes)
    S.Notes.push_back(TextName + (Note.rfind("line ", 0) == 0 ? " " : ": ") + Note);
  return S;
}

TSource EntrySource(const fs::path& Dir, int Number) {
  if (IsPictureEntry(Number)) return PictureSource(Dir, Number);
  if (!EntryTextName(Number).empty()) return TextFormSource(Dir, Number);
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
  else if (Source.Encoded || Source.FromText)
    Line.insert(std::min(Line.find('\n'), Line.size()),
                (Source.Encoded ? ", encoded from " : ", made from ") + Source.From);
  for (const std::string& Note : Source.Notes) Line += "\n      note: " + Note;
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

TPackResult AssembleArchive(const std::string& Dir) {
  TPackResult Result;
  std::error_code Code;
  if (!fs::is_directory(Dir, Code)) {
    Result.Lines.push_back(Dir + " is not a folder");
    return Result;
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
  std::vector<uint8_t> Archive = WriteArchive(Entries);
  const TArchiveCheck Check = CheckArchive(Archive);

  for (const TEntryCheck& Entry : Check.Entries) {
    const TSource& Source = Sources[size_t(Entry.Number - 1)];
    if (Source.Problem.empty()) {
      Result.Lines.push_back(ReportLine(Entry, Source));
    } else {
      char Head[64];
      std::snprintf(Head, sizeof Head, "%2d  %-18s", Entry.Number, EntryName(Entry.Number).c_str());
      Result.Lines.push_back(std::string(Head) + " " + Source.Verdict + ": " + Source.Problem);
    }
  }
  Result.Status = Missing || Check.Damaged ? 1 : 0;
  if (Result.Status == 0) Result.Archive = std::move(Archive);
  return Result;
}

int PackArchive(const std::string& Dir, const std::string& OutPath) {
  const TPackResult Result = AssembleArchive(Dir);
  if (Result.Status == 2) {
    for (const std::string& Line : Result.Lines) std::cerr << "kelvra-archive: " << Line << "\n";
    return 2;
  }
  std::cout << "packing " << Dir << "\n";
  for (const std::string& Line : Result.Lines) std::cout << Line << "\n";
  if (Result.Status != 0) {
    std::cout << "Nothing written: the show would refuse this archive.\n";
    return 1;
  }
  std::string Error;
  if (!WriteArchiveFile(OutPath, Result.Archive, Error)) {
    std::cerr << "kelvra-archive: " << Error << "\n";
    return 2;
  }
  std::cout << OutPath << ": " << Result.Archive.size() << " bytes written\n";
  return 0;
}

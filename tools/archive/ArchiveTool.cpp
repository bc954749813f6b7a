// kelvra-archive: looks into the resource archive the show reads at start-up,
// and makes one from a folder.
//
//   kelvra-archive list FILE          every entry: number, label, kind, length
//                                     and what it decodes to; damage is named
//   kelvra-archive extract FILE DIR   writes the entries out under their labels,
//                                     pictures also as decoded PNG files, models
//                                     also as OBJ, the scene also as scene.toml
//   kelvra-archive pack DIR FILE      the archive of a folder laid out as extract
//                                     writes it; pictures may be PNG or JPEG,
//                                     models OBJ or V3D, the scene TOML or binary
//
// Exit status: 0 when the show would take the archive, 1 when an entry is
// damaged (the show would stop at start-up; pack then writes nothing), 2 for
// a usage or file error.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/archive/ArchiveCheck.h"
#include "tools/archive/ArchivePack.h"
#include "tools/archive/PictureFiles.h"
#include "tools/archive/SceneToml.h"

namespace {

bool WriteBytes(const std::string& Path, const uint8_t* Data, size_t Length) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Length));
  return static_cast<bool>(Out);
}

int ListOrExtract(const std::string& Command, const std::string& Path, const std::string& Dir) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    std::cerr << "kelvra-archive: cannot open " << Path << "\n";
    return 2;
  }
  const std::vector<uint8_t> File((std::istreambuf_iterator<char>(In)),
                                  std::istreambuf_iterator<char>());
  const bool Extract = Command == "extract";
  if (Extract) {
    std::error_code Code;
    std::filesystem::create_directories(Dir, Code);
    if (Code) {
      std::cerr << "kelvra-archive: cannot make " << Dir << ": " << Code.message() << "\n";
      return 2;
    }
  }
  auto Target = [&](const std::string& Name) { return (std::filesystem::path(Dir) / Name).string(); };

  bool WriteFailed = false;
  TPictureSink WritePicture;
  if (Extract)
    WritePicture = [&](int Number, const TDecodedPicture& Picture) {
      if (!WritePng(Target(EntryPngName(Number)), Picture)) WriteFailed = true;
    };
  std::cout << Path << ": " << File.size() << " bytes\n";
  const TArchiveCheck Check = CheckArchive(File, WritePicture);
  for (const TEntryCheck& Entry : Check.Entries) {
    std::string Line = Entry.Line;
    if (Extract && Entry.Complete && !WriteBytes(Target(EntryFileName(Entry.Number)), Entry.Data, Entry.Length))
      WriteFailed = true;
    // Models and the scene also as text, when the show takes them.
    const std::string TextName = EntryTextName(Entry.Number);
    if (Extract && Entry.Ok && !TextName.empty()) {
      std::string Text, Error;
      std::vector<std::string> Notes;
      const bool Made = IsModelEntry(Entry.Number)
                            ? V3DToObj(Entry.Data, Entry.Length, EntryFileName(Entry.Number), Text, Notes, Error)
                            : SceneToToml(Entry.Data, Entry.Length, Text, Notes, Error);
      if (!Made)
        Notes.push_back(TextName + " not written: " + Error);
      else if (!WriteBytes(Target(TextName), reinterpret_cast<const uint8_t*>(Text.data()), Text.size()))
        WriteFailed = true;
      for (const std::string& Note : Notes) Line += "\n      note: " + Note;
    }
    std::cout << Line << "\n";
  }
  if (!Check.Trailer.empty()) std::cout << Check.Trailer << "\n";
  if (WriteFailed) {
    std::cerr << "kelvra-archive: some files could not be written under " << Dir << "\n";
    return 2;
  }
  if (Check.Damaged) {
    std::cout << "The show would refuse this archive.\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + 1, argv + argc);
  if ((Args.size() == 2 && Args[0] == "list") || (Args.size() == 3 && Args[0] == "extract"))
    return ListOrExtract(Args[0], Args[1], Args.size() == 3 ? Args[2] : "");
  if (Args.size() == 3 && Args[0] == "pack") return PackArchive(Args[1], Args[2]);
  std::cerr << "usage: kelvra-archive list FILE\n"
               "       kelvra-archive extract FILE DIR\n"
               "       kelvra-archive pack DIR FILE\n";
  return 2;
}

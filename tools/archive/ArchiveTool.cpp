// kelvra-archive: looks into the resource archive the show reads at start-up.
//
//   kelvra-archive list FILE          every entry: number, label, kind, length
//                                     and what it decodes to; damage is named
//   kelvra-archive extract FILE DIR   writes the entries out under their labels,
//                                     pictures also as decoded PNG files
//
// Exit status: 0 when the show would take the archive, 1 when an entry is
// damaged (the show would stop at start-up), 2 for a usage or file error.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/vek3De.h"
#include "platform/system/SystemCalls.h"
#include "scene/vekCamera.h"
#include "shell/ResourceChecks.h"
#include "shell/ResourceTable.h"

namespace {

struct TEntry {
  int Number = 0;         // 1..40
  uint64_t Offset = 0;    // of the length field
  uint32_t Length = 0;    // as the length field says
  const uint8_t* Data = nullptr;
  size_t Available = 0;   // content bytes present in the file
  bool HasLength = false; // the 4-byte length field is complete
};

std::string EntryName(int Number) {
  const TResourceEntry& E = kResourceTable[Number - 1];
  if (E.Label[0] != 0) return E.Label;
  if (E.Kind == TResourceKind::SceneData) return "(main scene data)";
  return "(picture " + std::to_string(Number) + ")";
}

// The file name an entry is extracted to.
std::string FileName(int Number) {
  const TResourceEntry& E = kResourceTable[Number - 1];
  if (E.Label[0] != 0) return E.Label;
  if (E.Kind == TResourceKind::SceneData) return "scene.dat";
  return "picture" + std::to_string(Number) + ".jpg";
}

const char* KindName(TResourceKind Kind, const char* Label) {
  switch (Kind) {
    case TResourceKind::NamedJpeg: return "texture";
    case TResourceKind::UnnamedJpeg: return "picture";
    case TResourceKind::SceneData: return "scene";
    case TResourceKind::Blob: break;
  }
  return std::string(Label).find(".spr") != std::string::npos ? "sprite" : "V3D";
}

const TPictureUse* PictureUse(int Number) {
  for (const TPictureUse& Use : kPictureUses)
    if (Use.Entry == Number) return &Use;
  return nullptr;
}

bool IsV3D(const char* Label) { return UpperCase(Label).find(".V3D") != std::string::npos; }

// Splits the file into its 40 entries; stops at the first one the file cuts.
std::vector<TEntry> SplitArchive(const std::vector<uint8_t>& File) {
  std::vector<TEntry> Entries;
  uint64_t Position = 0;
  for (int Number = 1; Number <= kResourceCount; ++Number) {
    TEntry E;
    E.Number = Number;
    E.Offset = Position;
    if (File.size() - Position < 4) {
      Entries.push_back(E);
      break;
    }
    const uint8_t* P = File.data() + Position;
    E.Length = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
    E.HasLength = true;
    Position += 4;
    E.Data = File.data() + Position;
    const uint64_t Left = File.size() - Position;
    if (Number == kResourceCount) {
      // The scene reads its block field by field; the length is not used.
      E.Available = static_cast<size_t>(Left);
      Entries.push_back(E);
      break;
    }
    E.Available = static_cast<size_t>(std::min<uint64_t>(E.Length, Left));
    Position += E.Available;
    Entries.push_back(E);
    if (E.Available < E.Length) break;
  }
  return Entries;
}

struct TSceneSummary {
  bool Ok = false;
  std::string Error;
  int Cameras = 0, Objects = 0, Keys = 0;
  uint64_t Size = 0;  // bytes the scene read
  std::vector<std::string> Notes;
};

// Reads the scene the way the show does and checks its references against
// the archive's labels the way the object building will.
TSceneSummary ReadSceneSummary(const TEntry& E, const std::set<std::string>& Textures,
                               const std::set<std::string>& Models,
                               const std::set<std::string>& ModelsWithoutTexels) {
  TSceneSummary S;
  std::string Message;
  SetMessageHandler([&](const std::string&, const std::string& Text) { Message = Text; });
  Scene Data;
  Data.ResetScene();
  Data.ArchiveFile.OpenMemory(E.Data, E.Available);
  TFirstHeader First;
  TSecondHeader Second;
  S.Ok = Data.ReadScene(First, Second, false);
  S.Size = E.Available - Data.ArchiveFile.BytesLeft();
  SetMessageHandler(nullptr);
  if (!S.Ok) S.Error = "scene data cut short: \"" + Message + "\"";
  for (TSceneCamera* C = Data.FirstCamera; C != nullptr; C = C->Next) ++S.Cameras;
  for (TSceneObject* O = Data.FirstObject; O != nullptr; O = O->Next) {
    ++S.Objects;
    S.Keys += O->KeyCount;
    const std::string Model = UpperCase(FileNamePart(O->ModelFile));
    const std::string Texture = UpperCase(FileNamePart(O->TextureFile));
    const std::string Who = "object \"" + O->Name + "\": ";
    if (Models.count(Model) == 0)
      S.Notes.push_back(Who + "model \"" + Model + "\" is not in the archive");
    else if (O->MapMode == 0 && ModelsWithoutTexels.count(Model) != 0)
      S.Notes.push_back(Who + "mapping mode 0 needs the texel block \"" + Model + "\" lacks");
    if (std::all_of(Texture.begin(), Texture.end(), [](char C) { return uint8_t(C) <= 32; }))
      S.Notes.push_back(Who + "no texture named");
    else if (Textures.count(Texture) == 0)
      S.Notes.push_back(Who + "texture \"" + Texture + "\" is not in the archive");
  }
  return S;
}

bool WritePng(const std::string& Path, const TDecodedPicture& Picture) {
  std::vector<uint8_t> Bgr(size_t(Picture.Width) * size_t(Picture.Height) * 3);
  for (size_t I = 0; I < size_t(Picture.Width) * size_t(Picture.Height); ++I) {
    const uint32_t P = Picture.Pixels[I];
    Bgr[3 * I] = uint8_t(P);
    Bgr[3 * I + 1] = uint8_t(P >> 8);
    Bgr[3 * I + 2] = uint8_t(P >> 16);
  }
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = static_cast<png_uint_32>(Picture.Width);
  Image.height = static_cast<png_uint_32>(Picture.Height);
  Image.format = PNG_FORMAT_BGR;
  const bool Ok = png_image_write_to_file(&Image, Path.c_str(), 0, Bgr.data(), 0, nullptr) != 0;
  png_image_free(&Image);
  return Ok;
}

bool WriteBytes(const std::string& Path, const uint8_t* Data, size_t Length) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Length));
  return static_cast<bool>(Out);
}

std::string ReplaceExtension(const std::string& Name, const std::string& Extension) {
  const size_t Dot = Name.find_last_of('.');
  return (Dot == std::string::npos ? Name : Name.substr(0, Dot)) + Extension;
}

int Run(const std::string& Command, const std::string& Path, const std::string& Dir) {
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

  std::cout << Path << ": " << File.size() << " bytes\n";
  bool Damaged = false;
  bool WriteFailed = false;
  Tvek3D Engine(320, 200, 32, 0, 199, 0, 319);
  std::set<std::string> Textures, Models, ModelsWithoutTexels;
  const std::vector<TEntry> Entries = SplitArchive(File);

  for (const TEntry& E : Entries) {
    const TResourceEntry& R = kResourceTable[E.Number - 1];
    char Head[128];
    std::snprintf(Head, sizeof Head, "%2d  %-18s %-8s", E.Number, EntryName(E.Number).c_str(),
                  KindName(R.Kind, R.Label));
    std::cout << Head;
    if (!E.HasLength) {
      std::cout << "  DAMAGED: the file ends inside the length field at offset " << E.Offset
                << " (" << File.size() - E.Offset << " of 4 bytes)\n";
      Damaged = true;
      break;
    }
    std::snprintf(Head, sizeof Head, " %10lu bytes", static_cast<unsigned long>(E.Length));
    std::cout << Head;
    if (R.Kind != TResourceKind::SceneData && E.Available < E.Length) {
      std::cout << "  DAMAGED: the file ends " << E.Available << " bytes into this entry (at offset "
                << File.size() << ")\n";
      Damaged = true;
      break;
    }

    std::string Error, Summary;
    bool Ok = true;
    const std::string Out = Extract ? (std::filesystem::path(Dir) / FileName(E.Number)).string() : "";
    switch (R.Kind) {
      case TResourceKind::NamedJpeg:
      case TResourceKind::UnnamedJpeg: {
        TDecodedPicture Picture;
        try {
          Ok = DecodePicture(E.Data, E.Available, 0, Picture, Error);
        } catch (const std::bad_alloc&) {
          Ok = false;
          Error = "out of memory decoding the picture";
        }
        if (Ok) {
          Summary = "JPEG " + std::to_string(Picture.Width) + " x " + std::to_string(Picture.Height) +
                    (Picture.Info.Components == 1 ? " grey" : " colour") +
                    (Picture.Info.Progressive ? " progressive" : " baseline");
          if (Picture.Warnings > 0)
            Summary += " (damaged stream, decoded anyway: " + Picture.FirstWarning + ")";
          if (const TPictureUse* Use = PictureUse(E.Number))
            Ok = PictureCovers(Picture.Width, Picture.Height, Use->Width, Use->Height, Error);
          else if (int64_t(Picture.Width) * Picture.Height < int64_t(kTexturePixels))
            Summary += ", padded to a 256 x 256 texture";
          if (R.Kind == TResourceKind::NamedJpeg) Textures.insert(UpperCase(R.Label));
          if (Extract && !WritePng(ReplaceExtension(Out, ".png"), Picture)) WriteFailed = true;
        }
        break;
      }
      case TResourceKind::Blob: {
        if (IsV3D(R.Label)) {
          TObjectDataInfo Info;
          Ok = CheckObjectData(Engine, E.Data, E.Available, Info, Error);
          if (Ok) {
            Summary = "V3D " + std::to_string(Info.VertexCount) + " vertices, " +
                      std::to_string(Info.FaceCount) + " faces" +
                      (Info.HasTexels ? ", texel block" : ", no texel block");
            Models.insert(UpperCase(R.Label));
            if (!Info.HasTexels) ModelsWithoutTexels.insert(UpperCase(R.Label));
          }
        } else {
          TSpriteInfo Info;
          Ok = CheckSprite(E.Data, E.Available, Info, Error);
          if (Ok)
            Summary = "sprite " + std::to_string(Info.Width) + " x " + std::to_string(Info.Height);
        }
        break;
      }
      case TResourceKind::SceneData: {
        const TSceneSummary S = ReadSceneSummary(E, Textures, Models, ModelsWithoutTexels);
        Ok = S.Ok;
        Error = S.Error;
        Summary = "scene " + std::to_string(S.Cameras) + " cameras, " + std::to_string(S.Objects) +
                  " objects, " + std::to_string(S.Keys) + " keys";
        if (Ok && S.Size != E.Length)
          Summary += " (" + std::to_string(S.Size) + " bytes; the length field is not used)";
        if (Ok && S.Size < E.Available)
          Summary += "; " + std::to_string(E.Available - S.Size) + " bytes follow it, unused";
        for (const std::string& Note : S.Notes) Summary += "\n      note: " + Note;
        if (!Ok) Error += " after " + Summary;
        break;
      }
    }
    if (Ok) {
      std::cout << "  " << Summary << "\n";
    } else {
      std::cout << "  DAMAGED: " << Error << "\n";
      Damaged = true;
    }
    if (Extract && !WriteBytes(Out, E.Data, E.Available)) WriteFailed = true;
  }
  Engine.Clear();

  if (Entries.size() < size_t(kResourceCount) || !Entries.back().HasLength) {
    if (!Damaged) std::cout << "DAMAGED: the archive holds fewer than 40 entries\n";
    Damaged = true;
  }
  if (WriteFailed) {
    std::cerr << "kelvra-archive: some files could not be written under " << Dir << "\n";
    return 2;
  }
  if (Damaged) {
    std::cout << "The show would refuse this archive.\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + 1, argv + argc);
  if ((Args.size() == 2 && Args[0] == "list") || (Args.size() == 3 && Args[0] == "extract"))
    return Run(Args[0], Args[1], Args.size() == 3 ? Args[2] : "");
  std::cerr << "usage: kelvra-archive list FILE\n"
               "       kelvra-archive extract FILE DIR\n";
  return 2;
}

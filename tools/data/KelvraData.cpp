// kelvra-data: writes the show's data files.
//
//   kelvra-data OUTDIR                  Kelvra.dat and Kelvra.xm into OUTDIR
//   kelvra-data --title-picture FILE    the start menu's title picture (JPEG)
//   kelvra-data --title-picture-inc FILE  the same bytes as a C++ initialiser list
//   kelvra-data --pictures DIR          every picture as PNG, and a contact sheet
//   kelvra-data --icons DIR             the program's icon in every theme size,
//                                       as DIR/NxN/apps/<name>.png
//   kelvra-data --icon SIZE FILE        the icon at one size (8..1024), as PNG
#include <cstdio>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/ResourceTable.h"
#include "tools/artwork/Icon.h"
#include "tools/artwork/PngWriter.h"
#include "tools/artwork/ShowArtwork.h"
#include "tools/data/ShowData.h"
#include "tools/writers/ArchiveWriter.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kelvra-data OUTDIR\n"
               "       kelvra-data --title-picture FILE.jpg\n"
               "       kelvra-data --title-picture-inc FILE.inc\n"
               "       kelvra-data --pictures DIR\n"
               "       kelvra-data --icons DIR\n"
               "       kelvra-data --icon SIZE FILE.png\n");
  return 64;
}

struct TNamedPicture {
  std::string Name;
  TPicture Picture;
};

// All pictures side by side on a grey sheet, in rows no wider than 1100 pixels.
TPicture ContactSheet(const std::vector<TNamedPicture>& Pictures) {
  constexpr int Gap = 8, MaxWidth = 1100;
  int Width = 0, Height = Gap, RowWidth = Gap, RowHeight = 0;
  for (const auto& P : Pictures) {
    if (RowWidth + P.Picture.Width + Gap > MaxWidth) {
      Height += RowHeight + Gap;
      RowWidth = Gap;
      RowHeight = 0;
    }
    RowWidth += P.Picture.Width + Gap;
    RowHeight = std::max(RowHeight, P.Picture.Height);
    Width = std::max(Width, RowWidth);
  }
  Height += RowHeight + Gap;
  TPicture Sheet{Width, Height, std::vector<uint32_t>(static_cast<size_t>(Width) * Height, 0x808080)};
  int X = Gap, Y = Gap;
  RowHeight = 0;
  for (const auto& P : Pictures) {
    if (X + P.Picture.Width + Gap > MaxWidth) {
      Y += RowHeight + Gap;
      X = Gap;
      RowHeight = 0;
    }
    for (int Py = 0; Py < P.Picture.Height; ++Py) {
      for (int Px = 0; Px < P.Picture.Width; ++Px) {
        Sheet.Pixels[static_cast<size_t>(Y + Py) * Width + X + Px] =
            P.Picture.Pixels[static_cast<size_t>(Py) * P.Picture.Width + Px];
      }
    }
    X += P.Picture.Width + Gap;
    RowHeight = std::max(RowHeight, P.Picture.Height);
  }
  return Sheet;
}

// The sprite enlarged eight times on a mid grey, so its transparent corners show.
TPicture EnlargedSprite() {
  const TPicture Sprite = MakeSpritePicture();
  constexpr int K = 8;
  TPicture Big{Sprite.Width * K, Sprite.Height * K,
               std::vector<uint32_t>(static_cast<size_t>(Sprite.Width) * Sprite.Height * K * K)};
  for (int Y = 0; Y < Big.Height; ++Y) {
    for (int X = 0; X < Big.Width; ++X) {
      const uint32_t P = Sprite.Pixels[static_cast<size_t>(Y / K) * Sprite.Width + X / K];
      Big.Pixels[static_cast<size_t>(Y) * Big.Width + X] = P != 0 ? P : 0x406040;
    }
  }
  return Big;
}

// The bytes as the body of an array initialiser, sixteen to a line.
std::string InitialiserList(const std::vector<uint8_t>& Bytes) {
  std::string Text = "// Made by kelvra-data --title-picture-inc; do not edit.\n";
  char Cell[8];
  for (size_t I = 0; I < Bytes.size(); ++I) {
    std::snprintf(Cell, sizeof Cell, "0x%02X,", Bytes[I]);
    Text += Cell;
    Text += (I % 16 == 15 || I + 1 == Bytes.size()) ? '\n' : ' ';
  }
  return Text;
}

// The file's bytes, or nothing when it cannot be read.
std::vector<uint8_t> ReadExisting(const std::string& Path) {
  std::vector<uint8_t> Bytes;
  std::FILE* File = std::fopen(Path.c_str(), "rb");
  if (File == nullptr) return Bytes;
  uint8_t Chunk[4096];
  for (size_t Got; (Got = std::fread(Chunk, 1, sizeof Chunk, File)) > 0;) {
    Bytes.insert(Bytes.end(), Chunk, Chunk + Got);
  }
  std::fclose(File);
  return Bytes;
}

void WritePictures(const std::string& Dir) {
  std::vector<TNamedPicture> Pictures;
  for (int Entry = 1; Entry <= kResourceCount; ++Entry) {
    const TResourceEntry& E = kResourceTable[Entry - 1];
    if (E.Kind != TResourceKind::NamedJpeg && E.Kind != TResourceKind::UnnamedJpeg) continue;
    std::string Name = std::to_string(Entry) + "-" +
                       (E.Label[0] != '\0' ? std::string(E.Label) : std::string("picture"));
    Pictures.push_back({Name, MakeEntryPicture(Entry)});
  }
  Pictures.push_back({"title-picture", MakeTitlePicture()});
  Pictures.push_back({"sprite-x8", EnlargedSprite()});
  // The title backdrop repeats across the frame: check its seams.
  const TPicture Back = MakeTexture("TitleBack.jpg");
  TPicture Tiled{2 * Back.Width, 2 * Back.Height, std::vector<uint32_t>(4 * Back.Pixels.size())};
  for (int Y = 0; Y < Tiled.Height; ++Y) {
    for (int X = 0; X < Tiled.Width; ++X) {
      Tiled.Pixels[static_cast<size_t>(Y) * Tiled.Width + X] =
          Back.Pixels[static_cast<size_t>(Y % Back.Height) * Back.Width + X % Back.Width];
    }
  }
  SavePng(Dir + "/TitleBack-tiled.png", Tiled);
  for (const auto& P : Pictures) SavePng(Dir + "/" + P.Name + ".png", P.Picture);
  SavePng(Dir + "/contact-sheet.png", ContactSheet(Pictures));
}

}  // namespace

int main(int Argc, char** Argv) {
  try {
    const std::vector<std::string> Args(Argv + 1, Argv + Argc);
    if (Args.size() == 2 && Args[0] == "--title-picture") {
      SaveBytes(Args[1], MakeTitlePictureJpeg());
      return 0;
    }
    if (Args.size() == 2 && Args[0] == "--title-picture-inc") {
      const std::string Text = InitialiserList(MakeTitlePictureJpeg());
      const std::vector<uint8_t> Bytes(Text.begin(), Text.end());
      if (ReadExisting(Args[1]) != Bytes) SaveBytes(Args[1], Bytes);
      return 0;
    }
    if (Args.size() == 2 && Args[0] == "--pictures") {
      WritePictures(Args[1]);
      return 0;
    }
    if (Args.size() == 2 && Args[0] == "--icons") {
      for (int Size : kIconSizes) {
        const std::string Dir = Args[1] + "/" + std::to_string(Size) + "x" + std::to_string(Size) + "/apps";
        std::filesystem::create_directories(Dir);
        SavePng(Dir + "/" + kIconName + ".png", MakeIcon(Size));
      }
      return 0;
    }
    if (Args.size() == 3 && Args[0] == "--icon") {
      // MakeIcon refuses a size outside 8..1024.
      const std::string& Text = Args[1];
      if (Text.empty() || Text.size() > 4 || !std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return Usage();
      SavePng(Args[2], MakeIcon(std::stoi(Text)));
      return 0;
    }
    if (Args.size() != 1 || Args[0].starts_with("-")) return Usage();
    SaveBytes(Args[0] + "/Kelvra.dat", MakeArchive());
    SaveBytes(Args[0] + "/Kelvra.xm", MakeSongFile());
    return 0;
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "kelvra-data: %s\n", Error.what());
    return 1;
  }
}

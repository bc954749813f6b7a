// kelvra-fuzz-seeds OUTDIR: writes the fuzzers' seed inputs into
// OUTDIR/<fuzzer>/, one file each: every entry of the show's archive in the
// input layout of the fuzzer that reads its kind, the whole archive, the
// song, and a few edge cases made by hand. Every seed comes from the
// project's own writers; the same bytes on every run.
//
// The input layouts (see each fuzzer's opening comment):
//   fuzz_archive     0x00 + whole archive | 0x01, entry index (0..39) + entry
//   fuzz_jpeg        index among the 19 JPEG entries + JPEG stream
//   fuzz_sprite      the sprite entry
//   fuzz_loadobject  control byte + V3D data
//   fuzz_scene       control byte + main scene data
//   fuzz_music       control byte + module
//   fuzz_text_forms  0x00 + an OBJ model | 0x01 + a scene.toml
// The rasterizer's fuzzer reads its bytes as numbers, no file of the show:
// it starts from nothing (seeds of random numbers only slowed it down).
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/ResourceTable.h"
#include "tools/archive/ObjModel.h"
#include "tools/archive/SceneToml.h"
#include "tools/artwork/ShowArtwork.h"
#include "tools/data/ShowData.h"
#include "tools/song/OddSongs.h"
#include "tools/song/ShowSong.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/JpegWriter.h"
#include "tools/writers/SceneWriter.h"
#include "tools/writers/V3DWriter.h"

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<uint8_t>;

class TSeedWriter {
 public:
  explicit TSeedWriter(fs::path Root) : Root(std::move(Root)) {}

  void Write(const std::string& Fuzzer, const std::string& Name, const TBytes& Bytes) {
    const fs::path Dir = Root / Fuzzer;
    fs::create_directories(Dir);
    std::ofstream Out(Dir / Name, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    if (!Out) throw std::runtime_error("cannot write " + (Dir / Name).string());
    ++Count;
  }
  void Write(const std::string& Fuzzer, const std::string& Name, const TBytes& Prefix, const TBytes& Bytes) {
    TBytes All = Prefix;
    All.insert(All.end(), Bytes.begin(), Bytes.end());
    Write(Fuzzer, Name, All);
  }
  int Count = 0;

 private:
  fs::path Root;
};

bool IsJpeg(int Entry) {
  const TResourceKind Kind = kResourceTable[Entry - 1].Kind;
  return Kind == TResourceKind::NamedJpeg || Kind == TResourceKind::UnnamedJpeg;
}

// fuzz_jpeg's first byte for an archive entry: its place among the JPEG entries.
uint8_t JpegIndex(int Entry) {
  uint8_t Index = 0;
  for (int E = 1; E < Entry; ++E)
    if (IsJpeg(E)) ++Index;
  return Index;
}

std::string EntryName(int Entry) {
  const char* Label = kResourceTable[Entry - 1].Label;
  char Number[8];
  std::snprintf(Number, sizeof Number, "%02d", Entry);
  return std::string("entry") + Number + (Label[0] != 0 ? std::string("-") + Label : std::string());
}

// The picture of Entry at Side x Side pixels, every pixel taken from the
// nearest place of the show's picture.
TBytes SmallPicture(int Entry, int Side) {
  const TPicture Full = MakeEntryPicture(Entry);
  std::vector<uint32_t> Pixels;
  for (int Y = 0; Y < Side; ++Y)
    for (int X = 0; X < Side; ++X)
      Pixels.push_back(Full.Pixels[size_t(Y * Full.Height / Side) * size_t(Full.Width) + size_t(X * Full.Width / Side)]);
  return EncodeJpeg(Pixels, Side, Side);
}

TBytes Flat(int Width, int Height, const TJpegOptions& Options = {}) {
  std::vector<uint32_t> Pixels(size_t(Width) * size_t(Height));
  for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = uint32_t(I * 0x010305u) & 0xFFFFFFu;
  return EncodeJpeg(Pixels, Width, Height, Options);
}

TBytes Sprite(int Width, int Height, size_t Cut = 0) {
  TBytes S = {uint8_t(Width), uint8_t(Width >> 8), uint8_t(Height), uint8_t(Height >> 8)};
  for (int I = 0; I < Width * Height; ++I) S.insert(S.end(), {uint8_t(I), 0x40, 0x80, 0x00});
  S.resize(S.size() - Cut);
  return S;
}

TBytes OneVertex() {
  TV3DMesh Mesh;
  Mesh.Vertices = {{5, -5, 5}};
  Mesh.Faces = {{1, 1, 1}};
  Mesh.TexCoords = {{0, 255}};
  return WriteV3D(Mesh);
}

TBytes Triangle(bool WithTexels) {
  TV3DMesh Mesh;
  Mesh.Vertices = {{-100, 0, 0}, {100, 0, 0}, {0, 150, 20}};
  Mesh.Faces = {{1, 2, 3}};
  if (WithTexels) Mesh.TexCoords = {{0, 0}, {255, 0}, {128, 255}};
  return WriteV3D(Mesh);
}

TSceneObjectRecord SceneObject(const std::string& Model, int Keys) {
  TSceneObjectRecord Object;
  Object.ModelFile = "C:\\models\\" + Model;
  Object.Name = "Object";
  Object.TextureFile = "WoodRed.jpg";
  Object.RenderType = 5;
  for (int K = 0; K < Keys; ++K) {
    TSceneKeyRecord Key;
    Key.X = 50 * K;
    Key.AngleY = 90 * K;
    Key.TurnDirY = kTurnUp;
    Key.TurnAngleY = 45;
    Key.TurnTime = 300;
    Key.TravelTime = uint32_t(500 * K);
    Object.Keys.push_back(Key);
  }
  return Object;
}

TBytes Scene(int Cameras, std::vector<TSceneObjectRecord> Objects) {
  TSceneData Data;
  for (int C = 0; C < Cameras; ++C) {
    TSceneCameraRecord Camera;
    Camera.Name = "Camera" + std::to_string(C);
    Camera.Motion.Z = -400 - 100 * C;
    Camera.Motion.TravelTime = uint32_t(700 * C);
    Camera.Motion.TurnDirZ = kTurnDown;
    Camera.Motion.TurnAngleZ = 30;
    Camera.Motion.TurnTime = 200;
    Data.Cameras.push_back(Camera);
  }
  Data.Objects = std::move(Objects);
  return WriteSceneData(Data);
}

// The song with every sample cut to its first frames: the same orders,
// patterns and instruments in a module small enough to run often.
TBytes LightSong() {
  TXmSong Song = ComposeShowSong();
  for (TXmInstrument& Instrument : Song.Instruments) {
    TXmSample& S = Instrument.Sample;
    if (S.Data.size() > 256) S.Data.resize(256);
    if (S.LoopStart + S.LoopLength > S.Data.size()) {
      S.LoopStart = 0;
      S.LoopLength = static_cast<uint32_t>(S.Data.size());
    }
  }
  return WriteXm(Song);
}

void ArchiveSeeds(TSeedWriter& Out, const std::vector<TBytes>& Entries) {
  const std::string F = "fuzz_archive";
  Out.Write(F, "whole-show", {0x00}, WriteArchive(Entries));
  // The show's archive with its textures at 16 x 16: the whole walk, quickly.
  std::vector<TBytes> Small = Entries;
  for (int Entry = 1; Entry <= kResourceCount; ++Entry)
    if (kResourceTable[Entry - 1].Kind == TResourceKind::NamedJpeg) Small[size_t(Entry - 1)] = SmallPicture(Entry, 16);
  const TBytes SmallArchive = WriteArchive(Small);
  Out.Write(F, "whole-show-small-textures", {0x00}, SmallArchive);
  Out.Write(F, "whole-cut-in-the-scene", {0x00},
            TBytes(SmallArchive.begin(), SmallArchive.end() - static_cast<std::ptrdiff_t>(Entries.back().size() / 2)));
  Out.Write(F, "whole-empty", {0x00}, {});
  for (int Entry = 1; Entry <= kResourceCount; ++Entry) {
    const TBytes& E = Entries[size_t(Entry - 1)];
    if (IsJpeg(Entry) && kResourceTable[Entry - 1].Kind == TResourceKind::NamedJpeg) {
      Out.Write(F, EntryName(Entry), {0x01, uint8_t(Entry - 1)}, Small[size_t(Entry - 1)]);
    } else {
      Out.Write(F, EntryName(Entry), {0x01, uint8_t(Entry - 1)}, E);
    }
  }
  Out.Write(F, "texture-one-row", {0x01, 0}, Flat(64, 1));
  Out.Write(F, "picture-empty", {0x01, 14}, {});
  Out.Write(F, "sprite-1x1", {0x01, 15}, Sprite(1, 1));
  Out.Write(F, "model-one-vertex", {0x01, 20}, OneVertex());
  Out.Write(F, "title-spot-no-texels", {0x01, 35}, Triangle(false));
  Out.Write(F, "scene-no-cameras", {0x01, 39}, Scene(0, {}));
}

void JpegSeeds(TSeedWriter& Out, const std::vector<TBytes>& Entries) {
  const std::string F = "fuzz_jpeg";
  for (int Entry = 1; Entry <= kResourceCount; ++Entry)
    if (IsJpeg(Entry)) Out.Write(F, EntryName(Entry), {JpegIndex(Entry)}, Entries[size_t(Entry - 1)]);
  TJpegOptions Progressive, Grey, Coarse, Full;
  Progressive.Progressive = true;
  Grey.Greyscale = true;
  Coarse.Quality = 1;
  Full.FullChroma = true;
  Out.Write(F, "texture-1x1", {0}, Flat(1, 1));
  Out.Write(F, "texture-one-row", {0}, Flat(64, 1));
  Out.Write(F, "texture-one-column", {0}, Flat(1, 64));
  Out.Write(F, "texture-progressive", {0}, Flat(40, 24, Progressive));
  Out.Write(F, "texture-grey", {1}, Flat(24, 40, Grey));
  Out.Write(F, "texture-quality-1", {2}, Flat(33, 17, Coarse));
  Out.Write(F, "texture-full-chroma", {3}, Flat(17, 33, Full));
  Out.Write(F, "end-picture-progressive-grey", {JpegIndex(15)}, Flat(320, 200, [] {
              TJpegOptions O;
              O.Progressive = true;
              O.Greyscale = true;
              return O;
            }()));
  Out.Write(F, "corner-picture-too-small", {JpegIndex(18)}, Flat(99, 50));
  Out.Write(F, "logo-exact", {JpegIndex(17)}, Flat(220, 60, Full));
}

void SpriteSeeds(TSeedWriter& Out, const std::vector<TBytes>& Entries) {
  const std::string F = "fuzz_sprite";
  Out.Write(F, EntryName(16), Entries[15]);
  Out.Write(F, "1x1", Sprite(1, 1));
  Out.Write(F, "one-row", Sprite(300, 1));
  Out.Write(F, "one-column", Sprite(1, 300));
  Out.Write(F, "empty", Sprite(0, 0));
  Out.Write(F, "short", Sprite(5, 5, 3));
}

void ModelSeeds(TSeedWriter& Out, const std::vector<TBytes>& Entries) {
  const std::string F = "fuzz_loadobject";
  // Control: mapping mode (bits 0..2, 0 reads the texel block), depth buffer
  // (bit 2 with the mode), render type (bits 3..5) and scale (bits 6..7).
  for (int Entry = 1; Entry <= kResourceCount; ++Entry) {
    const char* Label = kResourceTable[Entry - 1].Label;
    if (kResourceTable[Entry - 1].Kind != TResourceKind::Blob || std::string(Label) == "TitleSpot.spr") continue;
    const uint8_t Control = uint8_t((Entry * 53) & 0xFF);
    Out.Write(F, EntryName(Entry), {Control}, Entries[size_t(Entry - 1)]);
  }
  Out.Write(F, "one-vertex", {0x28}, OneVertex());
  Out.Write(F, "triangle-no-texels", {0x2A}, Triangle(false));
  Out.Write(F, "triangle-huge-scale", {0xE8}, Triangle(true));
  Out.Write(F, "counts-only", {0x00}, {0xFF, 0x7F, 0xFF, 0x7F});
  TBytes Bad = Triangle(true);
  Bad[4 + 18 + 4] = 0;  // the face's third corner names vertex 0
  Out.Write(F, "face-names-vertex-0", {0x28}, Bad);
}

void SceneSeeds(TSeedWriter& Out, const std::vector<TBytes>& Entries) {
  const std::string F = "fuzz_scene";
  // Control: bit 0 depth ordering, bit 6 headers given as zeros (not in the
  // input), bit 7 large time steps; the low bits the step.
  Out.Write(F, "show-scene", {0x05}, Entries.back());
  Out.Write(F, "show-scene-large-steps", {0x93}, Entries.back());
  Out.Write(F, "no-cameras", {0x02}, Scene(0, {}));
  Out.Write(F, "one-camera", {0x03}, Scene(1, {}));
  Out.Write(F, "objects-without-keys", {0x04}, Scene(2, {SceneObject("GOOD.V3D", 0), SceneObject("FUZZ.V3D", 0)}));
  Out.Write(F, "objects-with-keys", {0x85},
            Scene(3, {SceneObject("GOOD.V3D", 3), SceneObject("FUZZ.V3D", 2), SceneObject("NONE.V3D", 1)}));
  const TBytes Counts = {1, 0, 0, 0, 0, 0, 0, 0};  // after zero headers: one camera, then cut
  Out.Write(F, "zero-headers-cut", {0x40}, Counts);
}

void MusicSeeds(TSeedWriter& Out) {
  const std::string F = "fuzz_music";
  // Control: start position (bits 0..3), sound rendered (bits 4..7).
  Out.Write(F, "show-song", {0x30}, MakeSongFile());
  Out.Write(F, "show-song-light", {0x20}, LightSong());
  Out.Write(F, "show-song-light-from-3", {0x23}, LightSong());
  // The odd songs with the longest sound, so that they play into the rows
  // where they stop, jump or loop.
  for (const TOddSong& Song : OddSongs()) Out.Write(F, Song.Name, {0xF0}, Song.Bytes);
  Out.Write(F, "empty", {0x00}, {});
}

TBytes Bytes(const std::string& Text) { return TBytes(Text.begin(), Text.end()); }

// Every model as OBJ and the scene as TOML, as extract writes them, and a few
// written by hand the way modellers write them.
void TextFormSeeds(TSeedWriter& Out, const std::vector<TBytes>& Entries) {
  const std::string F = "fuzz_text_forms";
  for (int Entry = 1; Entry <= kResourceCount; ++Entry) {
    const TBytes& E = Entries[size_t(Entry - 1)];
    std::string Text, Error;
    std::vector<std::string> Notes;
    if (kResourceTable[Entry - 1].Kind == TResourceKind::SceneData) {
      if (!SceneToToml(E.data(), E.size(), Text, Notes, Error)) throw std::runtime_error("scene: " + Error);
      Out.Write(F, "scene.toml", {0x01}, Bytes(Text));
    } else if (std::string(kResourceTable[Entry - 1].Label).find(".V3D") != std::string::npos ||
               std::string(kResourceTable[Entry - 1].Label).find(".v3d") != std::string::npos) {
      if (!V3DToObj(E.data(), E.size(), kResourceTable[Entry - 1].Label, Text, Notes, Error))
        throw std::runtime_error(std::string(kResourceTable[Entry - 1].Label) + ": " + Error);
      Out.Write(F, EntryName(Entry) + ".obj", {0x00}, Bytes(Text));
    }
  }
  Out.Write(F, "quad-relative-crlf", {0x00},
            Bytes("o Quad\r\nv 0 0 0\r\nv 1.5 0 0\r\nv 1.5 1 0\r\nv 0 1 0\r\nvn 0 0 1\r\nvt 0 0\r\nvt 1 1\r\n"
                  "usemtl red\r\ns off\r\nf -4/-2/1 -3/-1/1 -2/-1/1 -1/-2/1"));
  Out.Write(F, "seam-and-pentagon", {0x00},
            Bytes("mtllib a.mtl\ng side\nv 0 0 0\nv 10 0 0\nv 12 8 0\nv 5 14 0\nv -2 8 0\nvt 0 0\nvt 1 0\n"
                  "vt 0.5 1\nf 1/1 2/2 3/3 4/1 5/2\nf 1/3 3/1 5/1\nl 1 2\n"));
  Out.Write(F, "raw-directions", {0x01},
            Bytes("[[camera]]\nname = \"\"\nposition = { x = 0, y = -60, z = 0 }\nangles = { z = 0, y = 0, x = 0 }\n"
                  "approach = { z = 7, y = \"none\", x = 255 }\nturn_angles = { z = 0, y = 0, x = 0 }\n"
                  "turn_direction = { z = \"increasing\", y = \"decreasing\", x = 0 }\nturn_y = 0\n"
                  "turn_time_ms = 0\ntravel_time_ms = 4294967295\n\n[[object]]\nmodel = \"C:\\\\BODY.V3D\"\n"
                  "name = \"Caf\u00e9\"\ntexture = \"WoodRed.jpg\"\nscale = { x = 0.1, y = 1e-3, z = 3 }\n"
                  "base = { x = 0, y = 0, z = 0 }\nrender_type = 5\nmap_mode = 0\nvisible = 2\n"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvra-fuzz-seeds OUTDIR\n");
    return 64;
  }
  try {
    TSeedWriter Out(argv[1]);
    const std::vector<TBytes> Entries = MakeArchiveEntries();
    ArchiveSeeds(Out, Entries);
    JpegSeeds(Out, Entries);
    SpriteSeeds(Out, Entries);
    ModelSeeds(Out, Entries);
    SceneSeeds(Out, Entries);
    MusicSeeds(Out);
    TextFormSeeds(Out, Entries);
    std::fprintf(stderr, "kelvra-fuzz-seeds: %d seeds in %s\n", Out.Count, argv[1]);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "kelvra-fuzz-seeds: %s\n", Error.what());
    return 1;
  }
  return 0;
}

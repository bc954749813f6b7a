// A complete resource archive made in code, small enough to build in every
// test: flat-coloured pictures, a tiny sprite, one triangle per model and a
// scene that uses every texture and model once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/ResourceTable.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/JpegWriter.h"
#include "tools/writers/SceneWriter.h"
#include "tools/writers/V3DWriter.h"

namespace fixture {

inline bool IsObjectData(const char* Label) {
  std::string Upper(Label);
  for (char& C : Upper)
    if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
  return Upper.find(".V3D") != std::string::npos;
}

inline std::vector<uint8_t> Picture(int Width, int Height, uint32_t Colour = 0x3060C0,
                                    const TJpegOptions& Options = {}) {
  return EncodeJpeg(std::vector<uint32_t>(size_t(Width) * size_t(Height), Colour), Width, Height,
                    Options);
}

inline std::vector<uint8_t> Sprite(int Width, int Height) {
  std::vector<uint8_t> S = {uint8_t(Width), uint8_t(Width >> 8), uint8_t(Height),
                            uint8_t(Height >> 8)};
  for (int I = 0; I < Width * Height; ++I) S.insert(S.end(), {0x10, 0x20, 0x30, 0x00});
  return S;
}

inline std::vector<uint8_t> Triangle() {
  TV3DMesh Mesh;
  Mesh.Vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  Mesh.Faces = {{1, 2, 3}};
  Mesh.TexCoords = {{0, 0}, {255, 0}, {0, 255}};
  return WriteV3D(Mesh);
}

// One camera and one object per model, each textured with a named picture.
inline std::vector<uint8_t> SceneData() {
  TSceneData Data;
  TSceneCameraRecord Camera;
  Camera.Name = "Start";
  Camera.Motion.Z = -500;
  Camera.Motion.TravelTime = 1000;
  Data.Cameras.push_back(Camera);
  int Texture = 0;
  for (int I = 0; I < kResourceCount; ++I) {
    const TResourceEntry& E = kResourceTable[I];
    if (E.Kind != TResourceKind::Blob || !IsObjectData(E.Label)) continue;
    TSceneObjectRecord Object;
    Object.ModelFile = std::string("C:\\models\\") + E.Label;
    // The first four carry the names the show looks its child objects up by.
    static const char* const kChildNames[4] = {"CHILD BODY", "CHILD HEAD", "CHILD SHORT",
                                               "CHILD CUBE"};
    Object.Name = Data.Objects.size() < 4 ? kChildNames[Data.Objects.size()]
                                          : "Object" + std::to_string(I + 1);
    Object.TextureFile = kResourceTable[Texture++ % 14].Label;
    Object.RenderType = 5;
    Object.Keys.resize(2);
    Object.Keys[1].X = 100;
    Data.Objects.push_back(Object);
  }
  return WriteSceneData(Data);
}

// The 40 entries, each made as the show expects it. Tests change entries
// before writing the archive.
inline std::vector<std::vector<uint8_t>> Entries() {
  std::vector<std::vector<uint8_t>> Out(kResourceCount);
  for (int I = 0; I < kResourceCount; ++I) {
    switch (kResourceTable[I].Kind) {
      case TResourceKind::NamedJpeg: Out[size_t(I)] = Picture(16, 8, 0x101010u * uint32_t(I)); break;
      case TResourceKind::UnnamedJpeg:
        for (const TPictureUse& Use : kPictureUses)
          if (Use.Entry == I + 1) Out[size_t(I)] = Picture(Use.Width, Use.Height);
        break;
      case TResourceKind::Blob:
        Out[size_t(I)] = IsObjectData(kResourceTable[I].Label) ? Triangle() : Sprite(3, 2);
        break;
      case TResourceKind::SceneData: Out[size_t(I)] = SceneData(); break;
    }
  }
  return Out;
}

inline std::vector<uint8_t> Archive() { return WriteArchive(Entries()); }

// Byte offset of entry Number's length field (1-based) in an archive of Entries.
inline size_t EntryOffset(const std::vector<std::vector<uint8_t>>& Entries, int Number) {
  size_t Offset = 0;
  for (int I = 0; I + 1 < Number; ++I) Offset += 4 + Entries[size_t(I)].size();
  return Offset;
}

}  // namespace fixture

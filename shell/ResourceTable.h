// The resource archive's fixed order: 40 length-prefixed entries without
// names. The loader knows each entry's label, kind and place.
#pragma once

#include <cstdint>

enum class TResourceKind : uint8_t {
  NamedJpeg,    // decoded and registered as a texture under its upper-cased label
  UnnamedJpeg,  // decoded and kept
  Blob,         // kept as read; registered as object data when the label holds ".V3D"
  SceneData,    // the main scene data, read by the scene itself
};

struct TResourceEntry {
  const char* Label;  // empty for entries without a label
  TResourceKind Kind;
};

constexpr int kResourceCount = 40;

inline constexpr TResourceEntry kResourceTable[kResourceCount] = {
    {"child_skin.jpg", TResourceKind::NamedJpeg},   // 1
    {"kocsi_bal.jpg", TResourceKind::NamedJpeg},    // 2
    {"SportSzelet.JPG", TResourceKind::NamedJpeg},  // 3
    {"WoodBlue.jpg", TResourceKind::NamedJpeg},     // 4
    {"WoodGreen.jpg", TResourceKind::NamedJpeg},    // 5
    {"WoodRed.jpg", TResourceKind::NamedJpeg},      // 6
    {"WoodYellow.jpg", TResourceKind::NamedJpeg},   // 7
    {"Marble1.JPG", TResourceKind::NamedJpeg},      // 8
    {"Marble2.JPG", TResourceKind::NamedJpeg},      // 9
    {"TitleBack.jpg", TResourceKind::NamedJpeg},    // 10
    {"JoghCovr.jpg", TResourceKind::NamedJpeg},     // 11
    {"TitleSpot.jpg", TResourceKind::NamedJpeg},    // 12
    {"child_face.jpg", TResourceKind::NamedJpeg},   // 13
    {"ColaCap.jpg", TResourceKind::NamedJpeg},      // 14
    {"", TResourceKind::UnnamedJpeg},               // 15 end picture, 320 x 200
    {"TitleSpot.spr", TResourceKind::Blob},         // 16 sprite
    {"", TResourceKind::UnnamedJpeg},               // 17 logo, 220 x 60
    {"", TResourceKind::UnnamedJpeg},               // 18 corner picture, 100 x 50
    {"", TResourceKind::UnnamedJpeg},               // 19 corner picture, 100 x 50
    {"", TResourceKind::UnnamedJpeg},               // 20 corner picture, 100 x 50
    {"BODY.V3D", TResourceKind::Blob},              // 21
    {"CSOKI.V3D", TResourceKind::Blob},             // 22
    {"Floor.v3d", TResourceKind::Blob},             // 23
    {"GATYA.V3D", TResourceKind::Blob},             // 24
    {"GOLYO.V3D", TResourceKind::Blob},             // 25
    {"J3SZOG.V3D", TResourceKind::Blob},            // 26
    {"JFAL.V3D", TResourceKind::Blob},              // 27
    {"JFAL2.V3D", TResourceKind::Blob},             // 28
    {"JGULA.V3D", TResourceKind::Blob},             // 29
    {"JIV.V3D", TResourceKind::Blob},               // 30
    {"JKOCKA.V3D", TResourceKind::Blob},            // 31
    {"JTEGLA.V3D", TResourceKind::Blob},            // 32
    {"JTETO.V3D", TResourceKind::Blob},             // 33
    {"Matchbox.V3D", TResourceKind::Blob},          // 34
    {"TitleBack.v3d", TResourceKind::Blob},         // 35
    {"TitleSpot.v3d", TResourceKind::Blob},         // 36
    {"JOGHCOVR.V3D", TResourceKind::Blob},          // 37
    {"JOGHBODY.V3D", TResourceKind::Blob},          // 38
    {"COLACAP.V3D", TResourceKind::Blob},           // 39
    {"", TResourceKind::SceneData},                 // 40 main scene data
};

// Sizes the show relies on for the unnamed pictures (entries 15, 17..20).
struct TPictureUse {
  int Entry;  // 1-based archive entry
  int Width;
  int Height;
};
inline constexpr TPictureUse kPictureUses[5] = {
    {15, 320, 200}, {17, 220, 60}, {18, 100, 50}, {19, 100, 50}, {20, 100, 50}};

/*
 * Maps mesh labels to the functions that build them and turns the results into V3D bytes, and also
 * wraps scene building. MakeMesh scans a fixed table of label and maker pairs, comparing without
 * case, so "floor.V3D" matches "Floor.v3d"; an unknown label throws invalid_argument.
 * ShowModelLabels returns the same 19 labels in the same order as that table.
 */
#include "tools/models/ShowModels.h"

#include "tools/models/ShowMeshes.h"
#include "tools/models/ShowScene.h"
#include "tools/models/TitleBackdrop.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace {

bool SameLabel(std::string_view A, std::string_view B) {
  // The length is checked first, so characters are compared only between strings of equal size.
  // The unsigned char casts keep negative char values away from toupper.
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::toupper(static_cast<unsigned char>(X)) ==
                  std::toupper(static_cast<unsigned char>(Y));
         });
}

}  // namespace

const std::vector<std::string_view>& ShowModelLabels() {
  // Built once on first call; the returned reference stays valid for the rest of the program.
  static const std::vector<std::string_view> Labels = {
      "BODY.V3D",   "CSOKI.V3D",    "Floor.v3d",     "GATYA.V3D",     "GOLYO.V3D",
      "J3SZOG.V3D", "JFAL.V3D",     "JFAL2.V3D",     "JGULA.V3D",     "JIV.V3D",
      "JKOCKA.V3D", "JTEGLA.V3D",   "JTETO.V3D",     "Matchbox.V3D",  "TitleBack.v3d",
      "TitleSpot.v3d", "JOGHCOVR.V3D", "JOGHBODY.V3D", "COLACAP.V3D"};
  return Labels;
}

TV3DMesh MakeMesh(std::string_view Label) {
  struct TEntry {
    std::string_view Label;
    TV3DMesh (*Make)();
  };
  static constexpr TEntry kMakers[] = {
      {"BODY.V3D", MakeChildBody},      {"CSOKI.V3D", MakeChocolate},
      {"Floor.v3d", MakeFloor},         {"GATYA.V3D", MakeChildShorts},
      {"GOLYO.V3D", MakeMarble},        {"J3SZOG.V3D", MakeTriangleBlock},
      {"JFAL.V3D", MakeWallBlock},      {"JFAL2.V3D", MakeWindowWall},
      {"JGULA.V3D", MakePyramidBlock},  {"JIV.V3D", MakeArchBlock},
      {"JKOCKA.V3D", MakeCubeBlock},    {"JTEGLA.V3D", MakeBrickBlock},
      {"JTETO.V3D", MakeRoofBlock},     {"Matchbox.V3D", MakeToyCar},
      {"TitleBack.v3d", MakeTitleBackdrop}, {"TitleSpot.v3d", MakeTitleSpot},
      {"JOGHCOVR.V3D", MakeYogurtLid},  {"JOGHBODY.V3D", MakeYogurtCup},
      {"COLACAP.V3D", MakeBottleCap}};
  // A linear scan in which the first match wins.
  for (const auto& E : kMakers) {
    if (SameLabel(Label, E.Label)) return E.Make();
  }
  throw std::invalid_argument("no model for " + std::string(Label));
}

// Every archive blob except the sprite reaches here through its label.
std::vector<uint8_t> MakeV3D(std::string_view label) { return WriteV3D(MakeMesh(label)); }

TSceneData MakeScene() { return MakeShowScene(); }

// The scene is built anew on each call and then serialised.
std::vector<uint8_t> MakeSceneData() { return WriteSceneData(MakeScene()); }

#include "tools/models/ShowModels.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace {

bool SameLabel(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::toupper(static_cast<unsigned char>(X)) ==
                  std::toupper(static_cast<unsigned char>(Y));
         });
}

// An axis-aligned box from (x0, y0, z0) to (x1, y1, z1).
TV3DMesh Box(int32_t X0, int32_t Y0, int32_t Z0, int32_t X1, int32_t Y1, int32_t Z1) {
  TV3DMesh M;
  for (int I = 0; I < 8; ++I) {
    M.Vertices.push_back({I & 1 ? X1 : X0, I & 2 ? Y1 : Y0, I & 4 ? Z1 : Z0});
  }
  const int32_t Quads[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                               {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
  for (const auto& Q : Quads) {
    M.Faces.push_back({Q[0], Q[1], Q[2]});
    M.Faces.push_back({Q[0], Q[2], Q[3]});
  }
  return M;
}

// The title backdrop: 67 vertices.
TV3DMesh TitleBack() {
  TV3DMesh M;
  for (int I = 0; I < 67; ++I) {
    M.Vertices.push_back({(I % 9) * 80 - 320, (I / 9) * 80 - 280, 0});
  }
  for (int R = 0; R < 6; ++R) {
    for (int C = 0; C < 8; ++C) {
      const int32_t A = R * 9 + C + 1;
      if (A + 10 > 67) continue;
      M.Faces.push_back({A, A + 9, A + 10});
      M.Faces.push_back({A, A + 10, A + 1});
    }
  }
  return M;
}

}  // namespace

const std::vector<std::string_view>& ShowModelLabels() {
  static const std::vector<std::string_view> Labels = {
      "BODY.V3D",   "CSOKI.V3D",    "Floor.v3d",     "GATYA.V3D",     "GOLYO.V3D",
      "J3SZOG.V3D", "JFAL.V3D",     "JFAL2.V3D",     "JGULA.V3D",     "JIV.V3D",
      "JKOCKA.V3D", "JTEGLA.V3D",   "JTETO.V3D",     "Matchbox.V3D",  "TitleBack.v3d",
      "TitleSpot.v3d", "JOGHCOVR.V3D", "JOGHBODY.V3D", "COLACAP.V3D"};
  return Labels;
}

TV3DMesh MakeMesh(std::string_view Label) {
  if (SameLabel(Label, "TitleBack.v3d")) return TitleBack();
  if (SameLabel(Label, "TitleSpot.v3d")) return Box(-2, -2, -2, 2, 2, 2);
  for (auto Known : ShowModelLabels()) {
    if (SameLabel(Label, Known)) return Box(-50, -50, -50, 50, 50, 50);
  }
  throw std::invalid_argument("no model for " + std::string(Label));
}

std::vector<uint8_t> MakeV3D(std::string_view label) { return WriteV3D(MakeMesh(label)); }

TSceneData MakeScene() {
  TSceneData D;
  TSceneCameraRecord C;
  C.Name = "Start";
  C.Motion.Z = -1000;
  C.Motion.TravelTime = 77000;
  D.Cameras.push_back(C);
  TSceneObjectRecord O;
  O.ModelFile = "JKOCKA.V3D";
  O.Name = "CUBE";
  O.TextureFile = "WoodRed.jpg";
  O.RenderType = 1;
  O.MapMode = 2;
  D.Objects.push_back(O);
  for (const char* Name : {"CHILD BODY", "CHILD HEAD", "CHILD SHORT", "CHILD CUBE"}) {
    O.Name = Name;
    O.Visible = 0;
    D.Objects.push_back(O);
  }
  return D;
}

std::vector<uint8_t> MakeSceneData() { return WriteSceneData(MakeScene()); }

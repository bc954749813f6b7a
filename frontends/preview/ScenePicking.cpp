#include "frontends/preview/ScenePicking.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/vekCamera.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The engine's depth offset: the view's distance to the picture plane.
constexpr double kDepthBase = 400.0;

double Radians(int32_t Hundredths) { return static_cast<double>(Hundredths) / 100.0 * kPi / 180.0; }

// The engine's three turn stages in their order (y, x, z), on doubles.
void TurnStages(double& x, double& y, double& z, double SinY, double CosY, double SinX, double CosX, double SinZ,
                double CosZ) {
  double t = x * CosY - z * SinY;
  z = z * CosY + x * SinY;
  x = t;
  t = y * CosX + z * SinX;
  z = z * CosX - y * SinX;
  y = t;
  t = x * CosZ + y * SinZ;
  y = y * CosZ - x * SinZ;
  x = t;
}

}  // namespace

TViewProjection::TViewProjection(const TCameraView& AView, int32_t FrameWidth, int32_t FrameHeight)
    : View(AView), CentreX(FrameWidth / 2), CentreY(FrameHeight / 2) {
  SinY = std::sin(Radians(View.CamAngleY));
  CosY = std::cos(Radians(View.CamAngleY));
  SinX = std::sin(Radians(View.CamAngleX));
  CosX = std::cos(Radians(View.CamAngleX));
  SinZ = std::sin(Radians(View.CamAngleZ));
  CosZ = std::cos(Radians(View.CamAngleZ));
}

TScreenPoint TViewProjection::Project(double X, double Y, double Z) const {
  double x = X - View.CamX, y = Y - View.CamY, z = Z - View.CamZ;
  TurnStages(x, y, z, SinY, CosY, SinX, CosX, SinZ, CosZ);
  const double D = z + kDepthBase;
  TScreenPoint P;
  P.Depth = D;
  if (D <= 0) return P;
  P.X = x * View.Focal / D + CentreX;
  P.Y = y * View.Focal / D + CentreY;
  return P;
}

void TViewProjection::ToWorld(double x, double y, double z, double& X, double& Y, double& Z) const {
  // The stages undone in reverse: z, x, y, each turned back.
  double t = x * CosZ - y * SinZ;
  y = y * CosZ + x * SinZ;
  x = t;
  t = y * CosX - z * SinX;
  z = z * CosX + y * SinX;
  y = t;
  t = x * CosY + z * SinY;
  z = z * CosY - x * SinY;
  x = t;
  X = x;
  Y = y;
  Z = z;
}

bool TViewProjection::OnLevelPlane(double Sx, double Sy, double PlaneY, double& X, double& Z) const {
  // The line of sight: from the eye, kDepthBase behind the camera's point,
  // through the frame point at depth Focal.
  double Ox, Oy, Oz, Dx, Dy, Dz;
  ToWorld(0, 0, -kDepthBase, Ox, Oy, Oz);
  ToWorld(Sx - CentreX, Sy - CentreY, View.Focal, Dx, Dy, Dz);
  Ox += View.CamX;
  Oy += View.CamY;
  Oz += View.CamZ;
  if (std::fabs(Dy) < 1e-9) return false;
  const double T = (PlaneY - Oy) / Dy;
  if (T <= 0) return false;
  X = Ox + T * Dx;
  Z = Oz + T * Dz;
  return true;
}

namespace {

// A turn by the engine's three angles.
struct TTurn {
  explicit TTurn(int32_t Z, int32_t Y, int32_t X)
      : SinY(std::sin(Radians(Y))), CosY(std::cos(Radians(Y))), SinX(std::sin(Radians(X))),
        CosX(std::cos(Radians(X))), SinZ(std::sin(Radians(Z))), CosZ(std::cos(Radians(Z))) {}
  void Apply(double& x, double& y, double& z) const { TurnStages(x, y, z, SinY, CosY, SinX, CosX, SinZ, CosZ); }
  double SinY, CosY, SinX, CosX, SinZ, CosZ;
};

// The depth at P inside triangle A, B, C of the frame, or a negative value
// when P is outside it.
double DepthInside(const TScreenPoint& A, const TScreenPoint& B, const TScreenPoint& C, double Px, double Py) {
  const double Area = (B.X - A.X) * (C.Y - A.Y) - (C.X - A.X) * (B.Y - A.Y);
  if (std::fabs(Area) < 1e-9) return -1;
  const double U = ((B.X - Px) * (C.Y - Py) - (C.X - Px) * (B.Y - Py)) / Area;
  const double V = ((C.X - Px) * (A.Y - Py) - (A.X - Px) * (C.Y - Py)) / Area;
  const double W = 1 - U - V;
  if (U < 0 || V < 0 || W < 0) return -1;
  return U * A.Depth + V * B.Depth + W * C.Depth;
}

}  // namespace

TSceneObject* PickObject(::Scene& TheScene, const TViewProjection& Projection, double Sx, double Sy) {
  TSceneObject* Best = nullptr;
  double BestDepth = 0;
  std::vector<TScreenPoint> Points;
  for (TSceneObject* O = TheScene.FirstObject; O != nullptr; O = O->Next) {
    const T3DObject* M = O->Model;
    if (M == nullptr || M->Visible == 0 || M->Vertices == nullptr || M->Faces == nullptr || M->VertexCount <= 0)
      continue;
    // The object's own turns, its place, then the view, as the engine draws it.
    const TTurn Turn(M->AngleZ, M->AngleY, M->AngleX);
    Points.resize(static_cast<size_t>(M->VertexCount));
    for (int32_t I = 0; I < M->VertexCount; ++I) {
      double x = M->Vertices[I].x, y = M->Vertices[I].y, z = M->Vertices[I].z;
      Turn.Apply(x, y, z);
      Points[size_t(I)] = Projection.Project(x + M->PosX, y + M->PosY, z + M->PosZ);
    }
    for (int32_t F = 0; F < M->FaceCount; ++F) {
      const TTriple& Face = M->Faces[F];
      const int32_t Corner[3] = {Face.x - 1, Face.y - 1, Face.z - 1};
      bool Seen = true;
      for (const int32_t C : Corner) Seen = Seen && C >= 0 && C < M->VertexCount && Points[size_t(C)].Depth > 1;
      if (!Seen) continue;
      const double Depth =
          DepthInside(Points[size_t(Corner[0])], Points[size_t(Corner[1])], Points[size_t(Corner[2])], Sx, Sy);
      if (Depth > 0 && (Best == nullptr || Depth < BestDepth)) {
        Best = O;
        BestDepth = Depth;
      }
    }
  }
  return Best;
}

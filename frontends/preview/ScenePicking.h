// ScenePicking: from a point of the frame back into the scene, the way the
// engine draws it forward (the view's turns by y, x and z, then the
// perspective about the frame's centre): which object a click is on, and
// where on a level plane a point of the frame lies.
#pragma once

#include <cstdint>

#include "engine/vek3De.h"

struct Scene;
struct TSceneObject;

struct TScreenPoint {
  double X = 0, Y = 0;  // frame pixels
  double Depth = 0;     // the engine's depth; in front of the view when > 0
};

class TViewProjection {
 public:
  TViewProjection(const TCameraView& View, int32_t FrameWidth, int32_t FrameHeight);
  TScreenPoint Project(double X, double Y, double Z) const;
  // Where the line of sight through frame point Sx, Sy meets the level plane
  // at height PlaneY; false when it does not (parallel, or behind the view).
  bool OnLevelPlane(double Sx, double Sy, double PlaneY, double& X, double& Z) const;
  double Focal() const { return View.Focal; }

 private:
  // Camera axes in world terms (the inverse of the view's turns).
  void ToWorld(double Cx, double Cy, double Cz, double& X, double& Y, double& Z) const;
  TCameraView View;
  double CentreX, CentreY;
  double SinY, CosY, SinX, CosX, SinZ, CosZ;
};

// The scene's object under frame point Sx, Sy: the one whose nearest face
// there is the nearest, or null. Only objects shown with a model count.
TSceneObject* PickObject(::Scene& TheScene, const TViewProjection& Projection, double Sx, double Sy);

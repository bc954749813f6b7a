// Vertex and normal passes: fixed-point rotation and perspective projection.
#include "engine/vek3DePipeline.h"

// Zero until LoadTransformRegisters runs for an object.
TTransformRegisters TransformRegs{};

// Must run after CurrentObject and CurrentView are set and before VertexPass or NormalPass.
// WrapAngle brings each angle into the table's index range. When all three angles are 0 the
// rotation flag is false, and TransformPoint skips those stages.
void LoadTransformRegisters() {
  TTransformRegisters& r = TransformRegs;
  const int32_t az = WrapAngle(CurrentObject.AngleZ);
  const int32_t ay = WrapAngle(CurrentObject.AngleY);
  const int32_t ax = WrapAngle(CurrentObject.AngleX);
  r.ObjectTurns = az != 0 || ay != 0 || ax != 0;
  r.ObjSinY = FineSin[ay];
  r.ObjCosY = FineCos[ay];
  r.ObjSinX = FineSin[ax];
  r.ObjCosX = FineCos[ax];
  r.ObjSinZ = FineSin[az];
  r.ObjCosZ = FineCos[az];
  r.PosX = CurrentObject.PosX;
  r.PosY = CurrentObject.PosY;
  r.PosZ = CurrentObject.PosZ;

  const int32_t cz = WrapAngle(CurrentView.CamAngleZ);
  const int32_t cy = WrapAngle(CurrentView.CamAngleY);
  const int32_t cx = WrapAngle(CurrentView.CamAngleX);
  r.CameraTurns = cz != 0 || cy != 0 || cx != 0;
  r.CamSinY = FineSin[cy];
  r.CamCosY = FineCos[cy];
  r.CamSinX = FineSin[cx];
  r.CamCosX = FineCos[cx];
  r.CamSinZ = FineSin[cz];
  r.CamCosZ = FineCos[cz];
}

void VertexPass() {
  const TTriple* in = CurrentObject.Vertices;
  TTriple* out = CurrentObject.ScreenVertices;
  const int32_t n = CurrentObject.VertexCount;
  if (in == nullptr || out == nullptr) return;
  const int32_t camX = CurrentView.CamX, camY = CurrentView.CamY, camZ = CurrentView.CamZ;
  const int32_t focal = CurrentView.Focal;
  const int32_t cx = CurrentObject.CenterX, cy = CurrentObject.CenterY;
  for (int32_t i = 0; i < n; ++i) {
    // The camera position is subtracted first; TransformPoint then adds the object's position and
    // applies both rotations.
    TTriple p{WrapSub(in[i].x, camX), WrapSub(in[i].y, camY), WrapSub(in[i].z, camZ)};
    out[i] = ProjectWith(TransformPoint(p), focal, cx, cy);
  }
}

void NormalPass() {
  const TTriple* in = CurrentObject.Normals;
  TTriple* out = CurrentObject.EnvCoords;
  const int32_t n = CurrentObject.VertexCount;
  if (in == nullptr || out == nullptr) return;
  // Normals get no camera offset; ProjectNormal maps them around 128 with scale 450 to give
  // environment coordinates.
  for (int32_t i = 0; i < n; ++i) out[i] = ProjectNormal(TransformPoint(in[i]));
}

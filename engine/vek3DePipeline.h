// The engine's inner routines: fixed-point transform and projection, the
// face pass, the light and the frame drawing. Render drives them; they are
// declared here so that tests and benchmarks can reach each stage.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/vek3De.h"

// ---- wrapping 32-bit arithmetic (two's complement, no overflow traps)
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// Truncating division; the one quotient that does not fit (INT32_MIN / -1)
// wraps to INT32_MIN instead of trapping.
inline int32_t WrapDiv(int32_t a, int32_t b) { return b == -1 ? WrapNeg(a) : a / b; }

// Real to integer, nearest with halves to even, through 64 bits and kept to
// the low 32 bits. NaN, infinities and values beyond 64 bits give 0.
inline int32_t RoundToInt32(double v) {
  if (!(std::fabs(v) < 9223372036854775808.0)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(std::llrint(v))));
}

// A real scale factor narrowed to single precision without relying on the
// out-of-range conversion: beyond the float range it saturates as IEEE does.
float ToSingle(double v);

// ---- transform and projection
constexpr int32_t kZBase = 400;
constexpr int32_t kEnvScale = 450;
constexpr int32_t kEnvCentre = 128;

// One rotation stage on (x, y, z) with s and c from FineSin/FineCos.
inline void StageY(TTriple& p, int32_t s, int32_t c) {
  const int32_t x = WrapSub(WrapMul(p.x, c), WrapMul(p.z, s)) >> 10;
  const int32_t z = WrapAdd(WrapMul(p.z, c), WrapMul(p.x, s)) >> 10;
  p.x = x;
  p.z = z;
}
inline void StageX(TTriple& p, int32_t s, int32_t c) {
  const int32_t y = WrapAdd(WrapMul(p.y, c), WrapMul(p.z, s)) >> 10;
  const int32_t z = WrapSub(WrapMul(p.z, c), WrapMul(p.y, s)) >> 10;
  p.y = y;
  p.z = z;
}
inline void StageZ(TTriple& p, int32_t s, int32_t c) {
  const int32_t x = WrapAdd(WrapMul(p.x, c), WrapMul(p.y, s)) >> 10;
  const int32_t y = WrapSub(WrapMul(p.y, c), WrapMul(p.x, s)) >> 10;
  p.x = x;
  p.y = y;
}

// The transform registers: sines and cosines of the current object's and
// the current view's angles (already brought into 0..35999), loaded once per
// object so the per-vertex path only multiplies.
struct TTransformRegisters {
  bool ObjectTurns;
  int32_t ObjSinY, ObjCosY, ObjSinX, ObjCosX, ObjSinZ, ObjCosZ;
  int32_t PosX, PosY, PosZ;
  bool CameraTurns;
  int32_t CamSinY, CamCosY, CamSinX, CamCosX, CamSinZ, CamCosZ;
};
extern TTransformRegisters TransformRegs;

// Loads TransformRegs from CurrentObject and CurrentView.
void LoadTransformRegisters();

// Object rotation (Y, X, Z), the object's translation, camera rotation.
inline TTriple TransformPoint(TTriple p) {
  const TTransformRegisters& r = TransformRegs;
  if (r.ObjectTurns) {
    StageY(p, r.ObjSinY, r.ObjCosY);
    StageX(p, r.ObjSinX, r.ObjCosX);
    StageZ(p, r.ObjSinZ, r.ObjCosZ);
  }
  p.x = WrapAdd(p.x, r.PosX);
  p.y = WrapAdd(p.y, r.PosY);
  p.z = WrapAdd(p.z, r.PosZ);
  if (r.CameraTurns) {
    StageY(p, r.CamSinY, r.CamCosY);
    StageX(p, r.CamSinX, r.CamCosX);
    StageZ(p, r.CamSinZ, r.CamCosZ);
  }
  return p;
}

// The largest focal length of the start menu's five frame sizes. Larger
// frames project with larger ones, whose products with a coordinate are
// taken in 64 bits so that points far to the side do not wrap onto the
// screen; up to this value the products wrap in 32 bits as they always have.
constexpr int32_t kWidestTableFocal = 480;

// Perspective with a focal length above kWidestTableFocal (see ProjectWith).
inline TTriple ProjectWide(TTriple p, int32_t Scale, int32_t CentreX, int32_t CentreY, int32_t d) {
  const int64_t ax = int64_t{p.x} * Scale;
  const int64_t ay = int64_t{p.y} * Scale;
  TTriple out;
  // |ax| < 2^53: exact in a double; the quotient's low 32 bits are kept.
  const auto rx = static_cast<int64_t>(std::nearbyint(static_cast<double>(ax) / static_cast<double>(d)));
  out.x = WrapAdd(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(rx))), CentreX);
  out.y = WrapAdd(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ay / d))), CentreY);
  out.z = p.z;
  return out;
}

// Perspective: x rounded to nearest (halves to even), y truncated, no
// division where the divisor z + base is 0. Returns (x, y, z unchanged).
inline TTriple ProjectWith(TTriple p, int32_t Scale, int32_t CentreX, int32_t CentreY) {
  const int32_t d = WrapAdd(p.z, kZBase);
  if (Scale > kWidestTableFocal && d != 0) return ProjectWide(p, Scale, CentreX, CentreY, d);
  const int32_t ax = WrapMul(p.x, Scale);
  const int32_t ay = WrapMul(p.y, Scale);
  TTriple out;
  if (d != 0) {
    // |ax / d| <= 2^31, so the rounded quotient always fits 64 bits.
    const double q = static_cast<double>(ax) / static_cast<double>(d);
    const auto rx = static_cast<int64_t>(std::nearbyint(q));
    out.x = WrapAdd(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(rx))), CentreX);
    out.y = WrapAdd(WrapDiv(ay, d), CentreY);
  } else {
    out.x = WrapAdd(ax, CentreX);
    out.y = WrapAdd(ay, CentreY);
  }
  out.z = p.z;
  return out;
}
inline TTriple ProjectPoint(TTriple p) {
  return ProjectWith(p, CurrentView.Focal, CurrentObject.CenterX, CurrentObject.CenterY);
}
inline TTriple ProjectNormal(TTriple p) { return ProjectWith(p, kEnvScale, kEnvCentre, kEnvCentre); }

// Fills CurrentObject's ScreenVertices.
void VertexPass();
// Fills CurrentObject's EnvCoords (FaceMode 6 and up).
void NormalPass();

// ---- faces
constexpr int32_t kNearDepth = -400;
constexpr int32_t kFarDepth = 32000;
constexpr int32_t kLightRange = 500;

// True when the corners run counter-clockwise on screen (y down) or lie on a line.
bool FrontFacing(const TPolyVertex* Tri);
// True when all three corners lie beyond one edge of the View rectangle.
bool OffScreen(const TPolyVertex* Tri);
// Light level 0..255 of a corner at (x, y, z) with environment triple E.
int32_t CornerIntensity(int32_t x, int32_t y, int32_t z, const TTriple& E);

// Appends CurrentObject's visible faces to the frame's lists.
void FacePass();
// Orders the frame's entries with SortRoutine and draws each face.
void DrawFrame();

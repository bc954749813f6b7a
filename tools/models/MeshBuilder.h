// Small helpers for building triangle meshes in code: convex solids put
// together from pieces, texel coordinates per corner, and the conversion to
// the whole-unit mesh that the V3D writer takes.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "tools/writers/V3DWriter.h"

struct TVec3 {
  double x = 0, y = 0, z = 0;
};

inline TVec3 operator+(TVec3 a, TVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TVec3 operator-(TVec3 a, TVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TVec3 operator*(TVec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(TVec3 a, TVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline TVec3 Cross(TVec3 a, TVec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// One corner of a triangle: position and texel coordinates.
struct TCorner {
  TVec3 P;
  double U = 0, V = 0;
};

// Texel coordinates for a corner, given the face's outward normal.
using TUVMapper = std::function<std::array<double, 2>(const TVec3& P, const TVec3& Normal)>;

// Maps every face by projecting it on the plane it faces most: one file unit
// is Scale texels, the origin lands on texel (OffsetU, OffsetV). Faces toward
// y take (x, z), toward z (x, y), toward x (y, z).
TUVMapper BoxMapper(double Scale, double OffsetU = 128, double OffsetV = 128);

class TMeshBuilder {
 public:
  // A triangle whose outward side is given by the order a, b, c:
  // (b - a) x (c - a) points out of the solid.
  void Triangle(const TCorner& A, const TCorner& B, const TCorner& C);
  // A triangle turned so that its normal points away from Inside.
  void TriangleAway(TCorner A, TCorner B, TCorner C, TVec3 Inside);
  // A planar quad a, b, c, d (in order around it), turned away from Inside.
  void QuadAway(const TCorner& A, const TCorner& B, const TCorner& C, const TCorner& D,
                TVec3 Inside);

  // Convex pieces; the texel coordinates come from Mapper.
  // A box between two opposite corners.
  void Box(TVec3 Min, TVec3 Max, const TUVMapper& Mapper);
  // A convex solid given by its corner list and faces as corner-index loops;
  // faces are turned away from the centroid of the corners.
  void ConvexSolid(const std::vector<TVec3>& Points, const std::vector<std::vector<int>>& Faces,
                   const TUVMapper& Mapper);
  // A prism: the convex polygon Outline (x, y pairs) extruded along z from Z0 to Z1.
  void PrismZ(const std::vector<std::array<double, 2>>& Outline, double Z0, double Z1,
              const TUVMapper& Mapper);

  // Whole-unit mesh: corners with equal position and texel pair are shared.
  // With WithTexCoords false the texel pairs are left out and only positions
  // are shared.
  TV3DMesh Finish(bool WithTexCoords) const;

  size_t TriangleCount() const { return Tris.size(); }

 private:
  std::vector<std::array<TCorner, 3>> Tris;
};

// A solid of revolution about the y axis. Profile runs from the top of the
// solid down its outside to the bottom as (radius, y) pairs (y grows
// downward); a radius of 0 closes the solid at that end. Segments corners are
// placed around the axis. Faces that are more horizontal than vertical take
// their texel coordinates from CapMapper; the others wrap around: u goes from
// U0 to U1 once around, v follows the profile from V0 to V1.
struct TRevolveTexture {
  TUVMapper CapMapper;
  double U0 = 0, U1 = 256;
  double V0 = 0, V1 = 256;
};
void Revolve(TMeshBuilder& Mesh, const std::vector<std::array<double, 2>>& Profile, int Segments,
             const TRevolveTexture& Texture, TVec3 Centre = {}, double AngleOffset = 0);

/*
 * Collects triangles as double-precision corners, each with a position and a texel pair. Finish
 * then rounds them to whole units and shares equal corners in the V3D mesh. The solid helpers all
 * go through ConvexSolid or TriangleAway, which reorder corners so each normal points away from a
 * point inside the solid. Revolve sweeps a profile around y and feeds quads or pole triangles the
 * same way. Finish only reads Tris, so it can be called more than once on one builder.
 */
#include "tools/models/MeshBuilder.h"

#include <cmath>
#include <map>
#include <tuple>

namespace {

// Rounds to nearest under the current rounding mode; with the default mode, ties go to even, so
// 2.5 gives 2 and 3.5 gives 4.
int32_t Whole(double Value) { return static_cast<int32_t>(std::lrint(Value)); }

// Not normalised: its length is twice the triangle's area, and callers use only its direction.
TVec3 FaceNormal(TVec3 A, TVec3 B, TVec3 C) { return Cross(B - A, C - A); }

}  // namespace

TUVMapper BoxMapper(double Scale, double OffsetU, double OffsetV) {
  return [=](const TVec3& P, const TVec3& N) -> std::array<double, 2> {
    const double Ax = std::fabs(N.x), Ay = std::fabs(N.y), Az = std::fabs(N.z);
    // Ties favour y and then x, so a normal of (1, 1, 0) is mapped as a y-facing face.
    if (Ay >= Ax && Ay >= Az) return {P.x * Scale + OffsetU, P.z * Scale + OffsetV};
    // Sides facing x take the texture turned a quarter, so that two sides
    // meeting at an edge show their grain crosswise and read as two faces.
    if (Ax >= Az) return {P.y * Scale + OffsetU, P.z * Scale + OffsetV};
    return {P.x * Scale + OffsetU, P.y * Scale + OffsetV};
  };
}

void TMeshBuilder::Triangle(const TCorner& A, const TCorner& B, const TCorner& C) {
  Tris.push_back({A, B, C});
}

void TMeshBuilder::TriangleAway(TCorner A, TCorner B, TCorner C, TVec3 Inside) {
  const TVec3 N = FaceNormal(A.P, B.P, C.P);
  const TVec3 Mid = (A.P + B.P + C.P) * (1.0 / 3.0);
  // Swapping B and C reverses the winding and so flips the normal; if Inside lies in the
  // triangle's plane the dot is 0 and the order is kept.
  if (Dot(N, Mid - Inside) < 0) std::swap(B, C);
  Triangle(A, B, C);
}

void TMeshBuilder::QuadAway(const TCorner& A, const TCorner& B, const TCorner& C,
                            const TCorner& D, TVec3 Inside) {
  TriangleAway(A, B, C, Inside);
  // Split along the A-C diagonal, with each half oriented on its own, which agrees for a planar
  // quad.
  TriangleAway(A, C, D, Inside);
}

void TMeshBuilder::ConvexSolid(const std::vector<TVec3>& Points,
                               const std::vector<std::vector<int>>& Faces,
                               const TUVMapper& Mapper) {
  TVec3 Centre;
  for (const auto& P : Points) Centre = Centre + P;
  // The mean of the corners lies inside any convex solid, which is all the orientation test needs.
  Centre = Centre * (1.0 / static_cast<double>(Points.size()));
  for (const auto& Loop : Faces) {
    // Outward normal of the whole face, from its first three corners.
    TVec3 N = FaceNormal(Points[Loop[0]], Points[Loop[1]], Points[Loop[2]]);
    // With N pointing outward, Mapper picks the plane the face truly faces. Texels are computed
    // per face, so a corner shared by two faces usually gets different pairs and stays separate in
    // Finish.
    if (Dot(N, Points[Loop[0]] - Centre) < 0) N = N * -1.0;
    auto Corner = [&](int I) {
      TCorner C;
      C.P = Points[Loop[I]];
      const auto UV = Mapper(C.P, N);
      C.U = UV[0];
      C.V = UV[1];
      return C;
    };
    // Fan from corner 0: a loop of n corners gives n-2 triangles, so a quad gives (0,1,2) and
    // (0,2,3); this is valid only for convex faces.
    for (size_t K = 1; K + 1 < Loop.size(); ++K) {
      TriangleAway(Corner(0), Corner(static_cast<int>(K)), Corner(static_cast<int>(K + 1)),
                   Centre);
    }
  }
}

void TMeshBuilder::Box(TVec3 Min, TVec3 Max, const TUVMapper& Mapper) {
  std::vector<TVec3> P;
  for (int I = 0; I < 8; ++I) {
    // Bit 0 chooses x, bit 1 y and bit 2 z, so corner 5 (binary 101) is (Max.x, Min.y, Max.z).
    P.push_back({I & 1 ? Max.x : Min.x, I & 2 ? Max.y : Min.y, I & 4 ? Max.z : Min.z});
  }
  // The loops are, in order, the z=Min, z=Max, y=Min, y=Max, x=Min and x=Max faces.
  ConvexSolid(P, {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}},
              Mapper);
}

void TMeshBuilder::PrismZ(const std::vector<std::array<double, 2>>& Outline, double Z0, double Z1,
                          const TUVMapper& Mapper) {
  std::vector<TVec3> P;
  const int N = static_cast<int>(Outline.size());
  for (const auto& O : Outline) P.push_back({O[0], O[1], Z0});
  for (const auto& O : Outline) P.push_back({O[0], O[1], Z1});
  std::vector<std::vector<int>> Faces;
  std::vector<int> Front, Back;
  for (int I = 0; I < N; ++I) {
    Front.push_back(I);
    Back.push_back(N + I);
    // J wraps so the last side joins corner N-1 back to corner 0; a 3-point outline gives three
    // sides plus two ends, five faces.
    const int J = (I + 1) % N;
    Faces.push_back({I, J, N + J, N + I});
  }
  Faces.push_back(Front);
  Faces.push_back(Back);
  ConvexSolid(P, Faces, Mapper);
}

TV3DMesh TMeshBuilder::Finish(bool WithTexCoords) const {
  TV3DMesh M;
  // The key is the rounded position plus the rounded texel pair (zeros when texels are off), so
  // only corners equal after rounding are shared.
  std::map<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>, int32_t> Index;
  for (const auto& T : Tris) {
    std::array<int32_t, 3> Face{};
    for (int K = 0; K < 3; ++K) {
      const TCorner& C = T[K];
      const int32_t U = WithTexCoords ? Whole(C.U) : 0;
      const int32_t V = WithTexCoords ? Whole(C.V) : 0;
      const auto Key = std::make_tuple(Whole(C.P.x), Whole(C.P.y), Whole(C.P.z), U, V);
      auto It = Index.find(Key);
      if (It == Index.end()) {
        M.Vertices.push_back({Whole(C.P.x), Whole(C.P.y), Whole(C.P.z)});
        if (WithTexCoords) M.TexCoords.push_back({U, V});
        // The stored index is the size after the push, so vertex indices start at 1.
        It = Index.emplace(Key, static_cast<int32_t>(M.Vertices.size())).first;
      }
      Face[K] = It->second;
    }
    // A triangle that rounding made degenerate is left out.
    if (Face[0] == Face[1] || Face[1] == Face[2] || Face[0] == Face[2]) continue;
    M.Faces.push_back(Face);
  }
  return M;
}

void Revolve(TMeshBuilder& Mesh, const std::vector<std::array<double, 2>>& Profile, int Segments,
             const TRevolveTexture& Texture, TVec3 Centre, double AngleOffset) {
  constexpr double kPi = 3.14159265358979323846;
  // Profile length, for the wrapped v.
  std::vector<double> Along(Profile.size(), 0.0);
  for (size_t I = 1; I < Profile.size(); ++I) {
    Along[I] = Along[I - 1] + std::hypot(Profile[I][0] - Profile[I - 1][0],
                                         Profile[I][1] - Profile[I - 1][1]);
  }
  // A profile whose points all coincide has length 0; using 1.0 keeps the v division finite.
  const double Total = Along.back() > 0 ? Along.back() : 1.0;
  auto At = [&](size_t I, double Phi) {
    return Centre + TVec3{Profile[I][0] * std::cos(Phi), Profile[I][1], Profile[I][0] * std::sin(Phi)};
  };
  for (size_t I = 0; I + 1 < Profile.size(); ++I) {
    const double Dr = Profile[I + 1][0] - Profile[I][0];
    const double Dy = Profile[I + 1][1] - Profile[I][1];
    // A segment that runs more in radius than in height is a cap; in the cup, (0,-70) to (70,-70)
    // gives Dr=70 and Dy=0, so it is a cap.
    const bool Cap = std::fabs(Dr) > std::fabs(Dy);
    const double N2r = Dy, N2y = -Dr;  // outward normal in the (r, y) plane
    for (int J = 0; J < Segments; ++J) {
      const double P0 = AngleOffset + 2 * kPi * J / Segments;
      const double P1 = AngleOffset + 2 * kPi * (J + 1) / Segments;
      const double Pm = 0.5 * (P0 + P1);
      // Taken at the middle angle of the slice, and not normalised.
      const TVec3 N{N2r * std::cos(Pm), N2y, N2r * std::sin(Pm)};
      auto Corner = [&](size_t K, double Phi, int Step) {
        TCorner C;
        C.P = At(K, Phi);
        if (Cap) {
          const auto UV = Texture.CapMapper(C.P - Centre, N);
          C.U = UV[0];
          C.V = UV[1];
        } else {
          // Step runs J to J+1, so the last column ends at U1 rather than wrapping to U0; the seam
          // corners differ in u and are not shared.
          C.U = Texture.U0 + (Texture.U1 - Texture.U0) * Step / Segments;
          C.V = Texture.V0 + (Texture.V1 - Texture.V0) * Along[K] / Total;
        }
        return C;
      };
      const TCorner A = Corner(I, P0, J), B = Corner(I, P1, J + 1);
      const TCorner C = Corner(I + 1, P1, J + 1), D = Corner(I + 1, P0, J);
      const TVec3 Mid = (A.P + B.P + C.P + D.P) * 0.25;
      // Inside comes from this facet's own normal rather than a solid centre, so profiles that are
      // not convex, such as the cup's rolled rim, still orient correctly.
      const TVec3 Inside = Mid - N;
      // A zero radius collapses A and B onto the axis, so the quad becomes one triangle; its pole
      // corner takes the slice's middle u.
      if (Profile[I][0] == 0) {
        TCorner Pole = A;
        Pole.P = At(I, Pm);
        if (!Cap) Pole.U = Texture.U0 + (Texture.U1 - Texture.U0) * (J + 0.5) / Segments;
        Mesh.TriangleAway(Pole, C, D, Inside);
      } else if (Profile[I + 1][0] == 0) {
        TCorner Pole = C;
        Pole.P = At(I + 1, Pm);
        if (!Cap) Pole.U = Texture.U0 + (Texture.U1 - Texture.U0) * (J + 0.5) / Segments;
        Mesh.TriangleAway(A, B, Pole, Inside);
      } else {
        Mesh.QuadAway(A, B, C, D, Inside);
      }
    }
  }
}

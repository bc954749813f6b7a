#include "tools/models/ShowMeshes.h"

#include <cmath>

#include "tools/models/MeshBuilder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A box with bevelled edges and corners between -H and +H (half extents),
// bevel B: a convex solid of 24 corners.
void BevelBox(TMeshBuilder& M, TVec3 Centre, TVec3 H, double B, const TUVMapper& Mapper) {
  std::vector<TVec3> P;
  // Corner (sx, sy, sz) has three cut points, one on each face it touches.
  auto Index = [](int Corner, int Axis) { return Corner * 3 + Axis; };
  for (int C = 0; C < 8; ++C) {
    const double Sx = C & 1 ? 1 : -1, Sy = C & 2 ? 1 : -1, Sz = C & 4 ? 1 : -1;
    P.push_back(Centre + TVec3{Sx * H.x, Sy * (H.y - B), Sz * (H.z - B)});  // on the x face
    P.push_back(Centre + TVec3{Sx * (H.x - B), Sy * H.y, Sz * (H.z - B)});  // on the y face
    P.push_back(Centre + TVec3{Sx * (H.x - B), Sy * (H.y - B), Sz * H.z});  // on the z face
  }
  std::vector<std::vector<int>> F;
  // The six faces.
  for (int Axis = 0; Axis < 3; ++Axis) {
    for (int Side = 0; Side < 2; ++Side) {
      std::vector<int> Loop;
      const int Bit = 1 << Axis;
      const int A1 = (Axis + 1) % 3, A2 = (Axis + 2) % 3;
      const int B1 = 1 << A1, B2 = 1 << A2;
      const int Base = Side ? Bit : 0;
      for (int K : {0, B1, B1 | B2, B2}) Loop.push_back(Index(Base | K, Axis));
      F.push_back(Loop);
    }
  }
  // The twelve edges: between faces of axes A1 and A2, along the third axis.
  for (int Along = 0; Along < 3; ++Along) {
    const int A1 = (Along + 1) % 3, A2 = (Along + 2) % 3;
    for (int S1 = 0; S1 < 2; ++S1) {
      for (int S2 = 0; S2 < 2; ++S2) {
        const int Base = (S1 << A1) | (S2 << A2);
        const int Far = Base | (1 << Along);
        F.push_back({Index(Base, A1), Index(Base, A2), Index(Far, A2), Index(Far, A1)});
      }
    }
  }
  // The eight corners.
  for (int C = 0; C < 8; ++C) F.push_back({Index(C, 0), Index(C, 1), Index(C, 2)});
  M.ConvexSolid(P, F, Mapper);
}

// A box from Min to Max without bevels.
void PlainBox(TMeshBuilder& M, TVec3 Min, TVec3 Max, const TUVMapper& Mapper) {
  M.Box(Min, Max, Mapper);
}

// A four-sided beam of width W and depth D from P0 to P1 (roughly vertical).
void Beam(TMeshBuilder& M, TVec3 P0, TVec3 P1, double W, double D, const TUVMapper& Mapper) {
  std::vector<TVec3> P;
  for (TVec3 End : {P0, P1}) {
    for (int K = 0; K < 4; ++K) {
      const double Sx = (K == 1 || K == 2) ? 0.5 : -0.5;
      const double Sz = K >= 2 ? 0.5 : -0.5;
      P.push_back(End + TVec3{Sx * W, 0, Sz * D});
    }
  }
  M.ConvexSolid(P, {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
                Mapper);
}

}  // namespace

TV3DMesh MakeCubeBlock() {
  TMeshBuilder M;
  BevelBox(M, {}, {40, 40, 40}, 4, BoxMapper(1.5, 128, 128));
  return M.Finish(true);
}

TV3DMesh MakeBrickBlock() {
  TMeshBuilder M;
  BevelBox(M, {}, {80, 40, 40}, 4, BoxMapper(1.2, 128, 40));
  return M.Finish(true);
}

TV3DMesh MakeRoofBlock() {
  TMeshBuilder M;
  const std::vector<TVec3> P = {{-80, 30, -40}, {-80, 30, 40}, {-80, -30, 0},
                                {80, 30, -40},  {80, 30, 40},  {80, -30, 0}};
  M.ConvexSolid(P, {{0, 1, 2}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}},
                BoxMapper(1.3, 128, 90));
  return M.Finish(true);
}

TV3DMesh MakeArchBlock() {
  TMeshBuilder M;
  const double R = 46, Cy = 40;  // the opening: a half circle on the bottom face
  const auto Map = BoxMapper(1.2, 128, 128);
  // Where the ray from the opening's centre at angle T leaves the block.
  auto Outer = [&](double T) -> std::array<double, 2> {
    const double Dx = std::cos(T), Dy = -std::sin(T);
    const double Tx = Dx != 0 ? 80 / std::fabs(Dx) : 1e9;
    const double Ty = Dy != 0 ? 80 / std::fabs(Dy) : 1e9;
    const double K = std::min(Tx, Ty);
    return {Dx * K, Cy + Dy * K};
  };
  // Slices from the left pillar over the top to the right pillar; the block's
  // top corners lie exactly on slice borders (135 and 45 degrees).
  const double Borders[] = {180, 157.5, 135, 120, 105, 90, 75, 60, 45, 22.5, 0};
  for (size_t I = 0; I + 1 < std::size(Borders); ++I) {
    const double T0 = Borders[I] * kPi / 180, T1 = Borders[I + 1] * kPi / 180;
    const std::array<double, 2> In0 = {R * std::cos(T0), Cy - R * std::sin(T0)};
    const std::array<double, 2> In1 = {R * std::cos(T1), Cy - R * std::sin(T1)};
    M.PrismZ({In0, In1, Outer(T1), Outer(T0)}, -40, 40, Map);
  }
  return M.Finish(true);
}

TV3DMesh MakePyramidBlock() {
  TMeshBuilder M;
  const std::vector<TVec3> P = {{-40, 40, -40}, {40, 40, -40}, {40, 40, 40}, {-40, 40, 40}, {0, -40, 0}};
  M.ConvexSolid(P, {{0, 1, 2, 3}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}, BoxMapper(1.4, 128, 128));
  return M.Finish(true);
}

TV3DMesh MakeTriangleBlock() {
  TMeshBuilder M;
  M.PrismZ({{-60, 45}, {60, 45}, {0, -55}}, -40, 40, BoxMapper(1.3, 128, 128));
  return M.Finish(true);
}

TV3DMesh MakeWallBlock() {
  TMeshBuilder M;
  BevelBox(M, {}, {120, 60, 12}, 3, BoxMapper(1.0, 128, 128));
  return M.Finish(true);
}

TV3DMesh MakeWindowWall() {
  TMeshBuilder M;
  const auto Map = BoxMapper(1.2, 128, 128);
  PlainBox(M, {-80, -60, -12}, {-25, 60, 12}, Map);
  PlainBox(M, {25, -60, -12}, {80, 60, 12}, Map);
  PlainBox(M, {-25, -60, -12}, {25, -30, 12}, Map);
  PlainBox(M, {-25, 10, -12}, {25, 60, 12}, Map);
  return M.Finish(true);
}

TV3DMesh MakeFloor() {
  TMeshBuilder M;
  constexpr int kTiles = 11;
  constexpr double kHalf = kTableHalfWidth, kThick = 60, kScale = 0.6;
  const double Step = 2 * kHalf / kTiles;
  auto Top = [&](double X, double Z) {
    TCorner C;
    C.P = {X, 0, Z};
    C.U = X * kScale + 128;
    C.V = Z * kScale + 128;
    return C;
  };
  const TVec3 Inside{0, kThick / 2, 0};
  for (int I = 0; I < kTiles; ++I) {
    for (int J = 0; J < kTiles; ++J) {
      const double X0 = -kHalf + I * Step, X1 = X0 + Step;
      const double Z0 = -kHalf + J * Step, Z1 = Z0 + Step;
      M.QuadAway(Top(X0, Z0), Top(X1, Z0), Top(X1, Z1), Top(X0, Z1), Inside);
    }
  }
  // The table's edge: four bands, one strip per tile.
  for (int Side = 0; Side < 4; ++Side) {
    for (int I = 0; I < kTiles; ++I) {
      const double A0 = -kHalf + I * Step, A1 = A0 + Step;
      auto At = [&](double A, double Y) {
        TVec3 P;
        switch (Side) {
          case 0: P = {A, Y, -kHalf}; break;
          case 1: P = {A, Y, kHalf}; break;
          case 2: P = {-kHalf, Y, A}; break;
          default: P = {kHalf, Y, A}; break;
        }
        TCorner C;
        C.P = P;
        C.U = A * kScale + 128;
        C.V = Y * kScale * 2 + 40;
        return C;
      };
      M.QuadAway(At(A0, 0), At(A1, 0), At(A1, kThick), At(A0, kThick), Inside);
    }
  }
  return M.Finish(true);
}

TV3DMesh MakeMarble() {
  TMeshBuilder M;
  std::vector<std::array<double, 2>> Profile;
  constexpr int kRings = 10;
  for (int I = 0; I <= kRings; ++I) {
    const double T = kPi * I / kRings;
    Profile.push_back({I == 0 || I == kRings ? 0.0 : 40 * std::sin(T), -40 * std::cos(T)});
  }
  TRevolveTexture Tex;
  Tex.CapMapper = BoxMapper(1.0);
  // u = 128 (the texture's middle) looks toward -z.
  Revolve(M, Profile, 16, Tex, {}, kPi / 2);
  return M.Finish(true);
}

TV3DMesh MakeToyCar() {
  TMeshBuilder M;
  // The side picture covers the car's length (x -100..100) and height
  // (y -110..0); the nose (+x) is at the picture's left.
  auto SideUV = [](const TVec3& P, bool Left) -> std::array<double, 2> {
    const double U = Left ? (100 - P.x) * 1.28 : (P.x + 100) * 1.28;
    return {U, (P.y + 110) * (256.0 / 110.0)};
  };
  auto Body = [&](const TVec3& P, const TVec3& N) -> std::array<double, 2> {
    if (std::fabs(N.z) >= std::fabs(N.x) && std::fabs(N.z) >= std::fabs(N.y)) {
      return SideUV(P, N.z > 0);
    }
    // Roof, bonnet, nose and tail: the paint, sampled from the middle of the
    // body panel of the side picture.
    return {128 + P.z * 0.3, 150 + (std::fabs(N.y) > 0.5 ? P.x : P.y) * 0.1};
  };
  // Lower body.
  BevelBox(M, {0, -47, 0}, {100, 25, 44}, 5, Body);
  // Cabin: a trapezoid in x/y, narrower than the body.
  const std::vector<std::array<double, 2>> Cabin = {{-62, -71}, {52, -71}, {30, -108}, {-48, -108}};
  M.PrismZ(Cabin, -38, 38, Body);
  // Wheels: short cylinders along z whose outer discs show the picture's wheels.
  for (double Wx : {-62.0, 62.0}) {
    for (double Side : {-1.0, 1.0}) {
      TMeshBuilder Wheel;
      constexpr double kR = 22;
      const TVec3 C{Wx, -kR, Side * 42};
      std::vector<TVec3> P;
      constexpr int kSeg = 12;
      for (double Dz : {-8.0, 8.0}) {
        for (int K = 0; K < kSeg; ++K) {
          const double A = 2 * kPi * K / kSeg;
          P.push_back(C + TVec3{kR * std::cos(A), kR * std::sin(A), Dz});
        }
      }
      std::vector<std::vector<int>> F;
      std::vector<int> Inner, Outer;
      for (int K = 0; K < kSeg; ++K) {
        Inner.push_back(K);
        Outer.push_back(kSeg + K);
        F.push_back({K, (K + 1) % kSeg, kSeg + (K + 1) % kSeg, kSeg + K});
      }
      F.push_back(Inner);
      F.push_back(Outer);
      M.ConvexSolid(P, F, [&](const TVec3& Q, const TVec3& N) -> std::array<double, 2> {
        if (std::fabs(N.z) > 0.9) return SideUV(Q, N.z > 0);
        return {SideUV(C, Side > 0)[0], 250};  // the tyre tread: bottom edge of the picture
      });
    }
  }
  return M.Finish(true);
}

TV3DMesh MakeChocolate() {
  TMeshBuilder M;
  // The wrapper's picture covers the top; the rims take its border.
  auto Map = [](const TVec3& P, const TVec3& N) -> std::array<double, 2> {
    if (std::fabs(N.y) >= std::fabs(N.x) && std::fabs(N.y) >= std::fabs(N.z)) {
      const double U = (P.x + 120) * (256.0 / 240.0);
      const double V = (P.z + 50) * (256.0 / 100.0);
      return {N.y < 0 ? U : 256 - U, V};
    }
    if (std::fabs(N.z) >= std::fabs(N.x)) return {(P.x + 120) * (256.0 / 240.0), N.z < 0 ? 3.0 : 252.0};
    return {N.x < 0 ? 3.0 : 252.0, (P.z + 50) * (256.0 / 100.0)};
  };
  BevelBox(M, {}, {120, 8, 50}, 3, Map);
  return M.Finish(true);
}

TV3DMesh MakeYogurtCup() {
  TMeshBuilder M;
  TRevolveTexture Tex;
  Tex.CapMapper = BoxMapper(1.6);
  Tex.U0 = 0;
  Tex.U1 = 512;
  Tex.V0 = 0;
  Tex.V1 = 256;
  Revolve(M, {{0, -70}, {70, -70}, {74, -67}, {70, -63}, {56, 70}, {0, 70}}, 18, Tex);
  return M.Finish(true);
}

TV3DMesh MakeYogurtLid() {
  TMeshBuilder M;
  TRevolveTexture Tex;
  // Both faces show the whole lid picture.
  Tex.CapMapper = [](const TVec3& P, const TVec3&) -> std::array<double, 2> {
    return {P.x * (127.0 / 76.0) + 128, P.z * (127.0 / 76.0) + 128};
  };
  Tex.U0 = 0;
  Tex.U1 = 256;
  Tex.V0 = 250;
  Tex.V1 = 254;
  Revolve(M, {{0, -2}, {76, -2}, {76, 2}, {0, 2}}, 20, Tex);
  return M.Finish(true);
}

TV3DMesh MakeBottleCap() {
  TMeshBuilder M;
  constexpr int kCrimps = 21;
  constexpr int kN = 2 * kCrimps;
  auto Top = [](const TVec3& P) {
    TCorner C;
    C.P = P;
    C.U = P.x * 4.0 + 128;
    C.V = P.z * 4.0 + 128;
    return C;
  };
  std::vector<TVec3> Ring;
  for (int K = 0; K < kN; ++K) {
    const double A = 2 * kPi * K / kN;
    const double R = K % 2 ? 32 : 29;
    Ring.push_back({R * std::cos(A), 0, R * std::sin(A)});
  }
  const TVec3 Up{0, -7, 0}, Down{0, 7, 0};
  for (int K = 0; K < kN; ++K) {
    const TVec3 A = Ring[K], B = Ring[(K + 1) % kN];
    // The top face: a fan of the top picture, slightly smaller than the rim.
    M.TriangleAway(Top(Up), Top(A * 0.96 + Up), Top(B * 0.96 + Up), {});
    M.TriangleAway(Top(Down), Top(A + Down), Top(B + Down), {});
    // The crimped skirt: its stripes of the picture's rim.
    auto Skirt = [&](TVec3 P, double V) {
      TCorner C;
      C.P = P;
      C.U = 256.0 * K / kN;
      C.V = V;
      return C;
    };
    M.QuadAway(Skirt(A * 0.96 + Up, 4), Skirt(B * 0.96 + Up, 4), Skirt(B + Down, 12),
               Skirt(A + Down, 12), {0, 0, 0});
  }
  return M.Finish(true);
}

TV3DMesh MakeChildBody() {
  TMeshBuilder M;
  const auto Map = BoxMapper(1.6, 128, 128);
  // Legs and feet.
  for (double S : {-1.0, 1.0}) {
    PlainBox(M, {S > 0 ? 4.0 : -22.0, -82, -10}, {S > 0 ? 22.0 : -4.0, -8, 10}, Map);
    PlainBox(M, {S > 0 ? 3.0 : -23.0, -8, -22}, {S > 0 ? 23.0 : -3.0, 0, 11}, Map);
  }
  // Torso, a little wider at the shoulders.
  const std::vector<TVec3> Torso = {{-28, -80, -17}, {28, -80, -17}, {28, -80, 17}, {-28, -80, 17},
                                    {-35, -172, -19}, {35, -172, -19}, {35, -172, 19}, {-35, -172, 19}};
  M.ConvexSolid(Torso, {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
                Map);
  // Neck.
  PlainBox(M, {-9, -190, -8}, {9, -170, 8}, Map);
  // Arms reaching forward to hold something in front of the chest.
  for (double S : {-1.0, 1.0}) {
    Beam(M, {S * 42, -168, 0}, {S * 40, -130, -12}, 14, 14, Map);
    Beam(M, {S * 40, -130, -12}, {S * 24, -126, -44}, 12, 12, Map);
  }
  return M.Finish(true);
}

TV3DMesh MakeChildShorts() {
  TMeshBuilder M;
  const auto Map = BoxMapper(1.8, 128, 128);
  PlainBox(M, {-31, -112, -20}, {31, -78, 20}, Map);
  for (double S : {-1.0, 1.0}) {
    PlainBox(M, {S > 0 ? 1.0 : -26.0, -80, -14}, {S > 0 ? 26.0 : -1.0, -52, 14}, Map);
  }
  return M.Finish(true);
}

TV3DMesh MakeTitleSpot() {
  TMeshBuilder M;
  constexpr int kSides = 6;
  std::vector<TVec3> P;
  for (int K = 0; K < kSides; ++K) {
    const double A = 2 * kPi * K / kSides;
    P.push_back({8 * std::cos(A), 8 * std::sin(A), 0});
  }
  P.push_back({0, 0, -8});
  P.push_back({0, 0, 8});
  std::vector<std::vector<int>> F;
  for (int K = 0; K < kSides; ++K) {
    F.push_back({K, (K + 1) % kSides, kSides});
    F.push_back({K, (K + 1) % kSides, kSides + 1});
  }
  M.ConvexSolid(P, F, BoxMapper(1.0));
  return M.Finish(false);
}

#include "tools/models/TitleBackdrop.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TPoint {
  int64_t x, y;
};

// Twice the signed area of a, b, c in x/y (positive: counter-clockwise with y up).
int64_t Orient(TPoint A, TPoint B, TPoint C) {
  return (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
}

// Positive when D lies inside the circle through A, B, C (A, B, C with Orient > 0).
int64_t InCircle(TPoint A, TPoint B, TPoint C, TPoint D) {
  const int64_t Ax = A.x - D.x, Ay = A.y - D.y;
  const int64_t Bx = B.x - D.x, By = B.y - D.y;
  const int64_t Cx = C.x - D.x, Cy = C.y - D.y;
  const int64_t A2 = Ax * Ax + Ay * Ay, B2 = Bx * Bx + By * By, C2 = Cx * Cx + Cy * Cy;
  return Ax * (By * C2 - B2 * Cy) - Ay * (Bx * C2 - B2 * Cx) + A2 * (Bx * Cy - By * Cx);
}

using TTri = std::array<int, 3>;

// Delaunay triangulation of a strictly convex border (in order) and interior
// points: a fan over the border, the interior points inserted one by one,
// then edges flipped until every edge is locally Delaunay.
std::vector<TTri> Triangulate(const std::vector<TPoint>& P, int BorderCount) {
  std::vector<TTri> T;
  auto Ccw = [&](TTri t) {
    if (Orient(P[t[0]], P[t[1]], P[t[2]]) < 0) std::swap(t[1], t[2]);
    return t;
  };
  for (int I = 1; I + 1 < BorderCount; ++I) T.push_back(Ccw({0, I, I + 1}));
  for (int N = BorderCount; N < static_cast<int>(P.size()); ++N) {
    bool Placed = false;
    for (size_t K = 0; K < T.size() && !Placed; ++K) {
      const TTri t = T[K];
      const int64_t O0 = Orient(P[t[0]], P[t[1]], P[N]);
      const int64_t O1 = Orient(P[t[1]], P[t[2]], P[N]);
      const int64_t O2 = Orient(P[t[2]], P[t[0]], P[N]);
      if (O0 < 0 || O1 < 0 || O2 < 0) continue;
      if (O0 == 0 || O1 == 0 || O2 == 0) throw std::logic_error("title point on an edge");
      T[K] = {t[0], t[1], N};
      T.push_back({t[1], t[2], N});
      T.push_back({t[2], t[0], N});
      Placed = true;
    }
    if (!Placed) throw std::logic_error("title point outside the border");
  }
  for (bool Flipped = true; Flipped;) {
    Flipped = false;
    for (size_t I = 0; I < T.size(); ++I) {
      for (size_t J = 0; J < T.size(); ++J) {
        if (I == J) continue;
        for (int E = 0; E < 3; ++E) {
          const int A = T[I][E], B = T[I][(E + 1) % 3], C = T[I][(E + 2) % 3];
          // The neighbour across edge a-b runs it as b-a.
          int D = -1;
          for (int F = 0; F < 3; ++F) {
            if (T[J][F] == B && T[J][(F + 1) % 3] == A) D = T[J][(F + 2) % 3];
          }
          if (D < 0 || InCircle(P[A], P[B], P[C], P[D]) <= 0) continue;
          T[I] = {C, A, D};
          T[J] = {D, B, C};
          Flipped = true;
          break;
        }
      }
    }
  }
  return T;
}

}  // namespace

TV3DMesh MakeTitleBackdrop() {
  // The border: a rounded rectangle (a superellipse) well outside the frame.
  std::vector<TPoint> Border;
  constexpr int kBorder = static_cast<int>(kTitleFixedVertices.size());
  for (int K = 0; K < kBorder; ++K) {
    const double T = 2 * kPi * (K + 0.5) / kBorder;
    const double C = std::cos(T), S = std::sin(T);
    const double X = 430 * std::copysign(std::sqrt(std::fabs(C)), C);
    const double Y = 310 * std::copysign(std::sqrt(std::fabs(S)), S);
    Border.push_back({std::lrint(X), std::lrint(Y)});
  }
  // The spiral: spots evenly spaced along it, from the middle outward.
  std::vector<TPoint> Spiral;
  {
    constexpr double kTurns = 2.3, kR0 = 16, kR1 = 172, kAspect = 1.32;
    std::vector<std::array<double, 2>> Dense;
    constexpr int kSteps = 4000;
    for (int I = 0; I <= kSteps; ++I) {
      const double F = static_cast<double>(I) / kSteps;
      const double A = -kPi / 2 + 2 * kPi * kTurns * F;
      const double R = kR0 + (kR1 - kR0) * F;
      Dense.push_back({kAspect * R * std::cos(A), R * std::sin(A)});
    }
    std::vector<double> Along(Dense.size(), 0.0);
    for (size_t I = 1; I < Dense.size(); ++I) {
      Along[I] = Along[I - 1] + std::hypot(Dense[I][0] - Dense[I - 1][0], Dense[I][1] - Dense[I - 1][1]);
    }
    size_t J = 0;
    for (int S = 0; S < kTitleSpotCount; ++S) {
      const double Want = Along.back() * S / (kTitleSpotCount - 1);
      while (J + 1 < Dense.size() && Along[J + 1] < Want) ++J;
      Spiral.push_back({std::lrint(Dense[J][0]), std::lrint(Dense[J][1])});
    }
  }
  // Vertex numbers: fixed ones around the border in order, spots by the table.
  std::vector<TPoint> ByNumber(kTitleBackVertices + 1, TPoint{0, 0});
  for (int K = 0; K < kBorder; ++K) ByNumber[kTitleFixedVertices[K]] = Border[K];
  for (int S = 0; S < kTitleSpotCount; ++S) ByNumber[kTitleSpotVertices[S]] = Spiral[S];

  // Triangulate in border-then-spiral order, then renumber.
  std::vector<TPoint> Work = Border;
  std::vector<int> NumberOf;
  for (int K = 0; K < kBorder; ++K) NumberOf.push_back(kTitleFixedVertices[K]);
  for (int S = 0; S < kTitleSpotCount; ++S) {
    Work.push_back(Spiral[S]);
    NumberOf.push_back(kTitleSpotVertices[S]);
  }
  const auto Tris = Triangulate(Work, kBorder);

  TV3DMesh M;
  for (int N = 1; N <= kTitleBackVertices; ++N) {
    M.Vertices.push_back({static_cast<int32_t>(ByNumber[N].x), static_cast<int32_t>(ByNumber[N].y), 0});
  }
  for (const auto& t : Tris) {
    // Orient > 0 in x/y is clockwise on a y-down screen; the front toward -z
    // needs the other way round.
    M.Faces.push_back({NumberOf[t[0]], NumberOf[t[2]], NumberOf[t[1]]});
  }
  return M;
}

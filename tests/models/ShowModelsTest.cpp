// The show's meshes and scene as the archive stores them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/vek3De.h"
#include "shell/ResourceTable.h"
#include "tools/models/ShowMeshes.h"
#include "tools/models/ShowModels.h"
#include "tools/models/TitleBackdrop.h"

namespace {

bool IsV3DLabel(std::string_view Label) {
  return Label.find(".V3D") != std::string_view::npos || Label.find(".v3d") != std::string_view::npos;
}

int16_t I16At(const std::vector<uint8_t>& B, size_t At) {
  return static_cast<int16_t>(static_cast<uint16_t>(B[At] | B[At + 1] << 8));
}

// Six times the signed volume enclosed by the faces: positive when the faces
// of closed solids are wound counter-clockwise seen from outside.
double SignedVolume6(const TV3DMesh& M) {
  double Sum = 0;
  for (const auto& F : M.Faces) {
    const auto& A = M.Vertices[F[0] - 1];
    const auto& B = M.Vertices[F[1] - 1];
    const auto& C = M.Vertices[F[2] - 1];
    Sum += A[0] * (static_cast<double>(B[1]) * C[2] - static_cast<double>(B[2]) * C[1]) -
           A[1] * (static_cast<double>(B[0]) * C[2] - static_cast<double>(B[2]) * C[0]) +
           A[2] * (static_cast<double>(B[0]) * C[1] - static_cast<double>(B[1]) * C[0]);
  }
  return Sum;
}

TEST(ShowModels, EveryArchiveV3DLabelHasWellFormedData) {
  size_t Seen = 0;
  for (const auto& E : kResourceTable) {
    if (!IsV3DLabel(E.Label)) continue;
    ++Seen;
    SCOPED_TRACE(E.Label);
    const auto Bytes = MakeV3D(E.Label);
    const auto Mesh = MakeMesh(E.Label);
    ASSERT_GE(Bytes.size(), 4u);
    const int V = I16At(Bytes, 0);
    const int F = I16At(Bytes, 2);
    EXPECT_EQ(V, static_cast<int>(Mesh.Vertices.size()));
    EXPECT_EQ(F, static_cast<int>(Mesh.Faces.size()));
    EXPECT_GE(F, 1);
    EXPECT_LE(F, 800) << "keep the meshes modest";
    EXPECT_EQ(Bytes.size(), V3DSize(V, F, !Mesh.TexCoords.empty()));
    // Every face is a real triangle.
    for (const auto& Face : Mesh.Faces) {
      const auto& A = Mesh.Vertices[Face[0] - 1];
      const auto& B = Mesh.Vertices[Face[1] - 1];
      const auto& C = Mesh.Vertices[Face[2] - 1];
      const double Nx = (B[1] - A[1]) * double(C[2] - A[2]) - (B[2] - A[2]) * double(C[1] - A[1]);
      const double Ny = (B[2] - A[2]) * double(C[0] - A[0]) - (B[0] - A[0]) * double(C[2] - A[2]);
      const double Nz = (B[0] - A[0]) * double(C[1] - A[1]) - (B[1] - A[1]) * double(C[0] - A[0]);
      EXPECT_GT(Nx * Nx + Ny * Ny + Nz * Nz, 0.0);
    }
    // Models the scene loads with MapMode 0 store one texel pair per vertex.
    const bool Title = std::string_view(E.Label).starts_with("Title");
    EXPECT_EQ(Mesh.TexCoords.empty(), Title);
  }
  EXPECT_EQ(Seen, ShowModelLabels().size());
  EXPECT_THROW(MakeV3D("NOSUCH.V3D"), std::invalid_argument);
  // Labels are matched without regard to case, as the scene's registry does.
  EXPECT_EQ(MakeV3D("floor.V3D"), MakeV3D("Floor.v3d"));
}

TEST(ShowModels, SolidsAreWoundOutward) {
  for (const auto Label : ShowModelLabels()) {
    if (Label == "TitleBack.v3d") continue;  // a sheet, not a solid
    SCOPED_TRACE(std::string(Label));
    EXPECT_GT(SignedVolume6(MakeMesh(Label)), 0.0);
  }
}

TEST(ShowModels, ConvexBlocksShowOnlyOutwardFaces) {
  // For convex solids every face's normal points away from the centre.
  for (const char* Label : {"JKOCKA.V3D", "JTEGLA.V3D", "JTETO.V3D", "JGULA.V3D", "J3SZOG.V3D",
                            "GOLYO.V3D", "TitleSpot.v3d", "JOGHCOVR.V3D"}) {
    SCOPED_TRACE(Label);
    const auto M = MakeMesh(Label);
    double Cx = 0, Cy = 0, Cz = 0;
    for (const auto& P : M.Vertices) {
      Cx += P[0];
      Cy += P[1];
      Cz += P[2];
    }
    Cx /= M.Vertices.size();
    Cy /= M.Vertices.size();
    Cz /= M.Vertices.size();
    for (const auto& F : M.Faces) {
      const auto& A = M.Vertices[F[0] - 1];
      const auto& B = M.Vertices[F[1] - 1];
      const auto& C = M.Vertices[F[2] - 1];
      const double Nx = (B[1] - A[1]) * double(C[2] - A[2]) - (B[2] - A[2]) * double(C[1] - A[1]);
      const double Ny = (B[2] - A[2]) * double(C[0] - A[0]) - (B[0] - A[0]) * double(C[2] - A[2]);
      const double Nz = (B[0] - A[0]) * double(C[1] - A[1]) - (B[1] - A[1]) * double(C[0] - A[0]);
      EXPECT_GT(Nx * (A[0] - Cx) + Ny * (A[1] - Cy) + Nz * (A[2] - Cz), 0.0)
          << "face " << F[0] << " " << F[1] << " " << F[2];
    }
  }
}

// ---- the title backdrop

std::set<int> FixedSet() { return {kTitleFixedVertices.begin(), kTitleFixedVertices.end()}; }

TEST(TitleBackdrop, FixedVerticesRingTheBorderAndSpotsLieInside) {
  const auto M = MakeTitleBackdrop();
  ASSERT_EQ(M.Vertices.size(), 67u);
  std::set<int> All(kTitleFixedVertices.begin(), kTitleFixedVertices.end());
  All.insert(kTitleSpotVertices.begin(), kTitleSpotVertices.end());
  EXPECT_EQ(All.size(), 67u);
  EXPECT_EQ(*All.begin(), 1);
  EXPECT_EQ(*All.rbegin(), 67);

  // Border edges are those used by one face only; their ends must be exactly
  // the fixed vertices.
  std::map<std::pair<int, int>, int> EdgeUse;
  for (const auto& F : M.Faces) {
    for (int K = 0; K < 3; ++K) {
      const int A = F[K], B = F[(K + 1) % 3];
      ++EdgeUse[{std::min(A, B), std::max(A, B)}];
    }
  }
  std::set<int> OnBorder;
  for (const auto& [Edge, Uses] : EdgeUse) {
    EXPECT_LE(Uses, 2);
    if (Uses == 1) {
      OnBorder.insert(Edge.first);
      OnBorder.insert(Edge.second);
    }
  }
  EXPECT_EQ(OnBorder, FixedSet());
  // Every vertex is used, and a flat closed sheet has V - E + F = 1.
  std::set<int> Used;
  for (const auto& F : M.Faces) Used.insert(F.begin(), F.end());
  EXPECT_EQ(Used.size(), 67u);
  EXPECT_EQ(67 - static_cast<int>(EdgeUse.size()) + static_cast<int>(M.Faces.size()), 1);
  for (const auto& P : M.Vertices) EXPECT_EQ(P[2], 0);
}

TEST(TitleBackdrop, SpotsAreRevealedAlongAnEvenPath) {
  // Consecutive spots are neighbours on screen: no jump is more than twice
  // the mean step, so the reveal reads as one continuous stroke.
  const auto M = MakeTitleBackdrop();
  std::vector<double> Steps;
  for (int S = 1; S < kTitleSpotCount; ++S) {
    const auto& A = M.Vertices[kTitleSpotVertices[S - 1] - 1];
    const auto& B = M.Vertices[kTitleSpotVertices[S] - 1];
    Steps.push_back(std::hypot(B[0] - A[0], B[1] - A[1]));
  }
  double Mean = 0;
  for (double S : Steps) Mean += S;
  Mean /= Steps.size();
  for (double S : Steps) {
    EXPECT_GT(S, 0.5 * Mean);
    EXPECT_LT(S, 2.0 * Mean);
  }
}

struct TTitleResolution {
  int Width, Height, Focal;
};
constexpr TTitleResolution kTitleResolutions[] = {
    {320, 200, 200}, {320, 240, 240}, {512, 384, 390}, {640, 400, 410}, {640, 480, 480}};

// Renders the backdrop as the title does, with the ripple at every phase, into
// a frame that starts out in a colour the texture does not have. No face may
// turn its back (the mesh stays a flat sheet on screen), the fixed border must
// enclose the frame, and what stays uncovered may only be the odd seam pixel
// that the rasterizer's edge walk leaves between two faces, never an area.
TEST(TitleBackdrop, CoversTheFrameAtEveryResolutionAndRipplePhase) {
  const auto Bytes = MakeV3D("TitleBack.v3d");
  const auto Mesh = MakeTitleBackdrop();
  const std::set<int> Fixed = FixedSet();
  // The border, in order around the sheet: the fixed vertices joined by
  // edges that only one face uses, walked in the faces' direction.
  std::map<int, int> BorderNext;
  {
    std::map<std::pair<int, int>, int> Use;
    for (const auto& F : Mesh.Faces) {
      for (int K = 0; K < 3; ++K) ++Use[{std::min(F[K], F[(K + 1) % 3]), std::max(F[K], F[(K + 1) % 3])}];
    }
    for (const auto& F : Mesh.Faces) {
      for (int K = 0; K < 3; ++K) {
        const int A = F[K], B = F[(K + 1) % 3];
        if (Use[{std::min(A, B), std::max(A, B)}] == 1) BorderNext[A] = B;
      }
    }
  }
  ASSERT_EQ(BorderNext.size(), Fixed.size());

  std::vector<uint32_t> Texture(256 * 256, 0x00FFFFFFu);
  constexpr uint32_t kUntouched = 0x00FF00FFu;
  for (const auto& R : kTitleResolutions) {
    SCOPED_TRACE(testing::Message() << R.Width << "x" << R.Height);
    std::vector<uint32_t> Frame(static_cast<size_t>(R.Width) * R.Height);
    Tvek3D Engine(R.Width, R.Height, 32, 0, R.Height - 1, 0, R.Width - 1);
    SetTargetBuffer(Frame.data());
    T3DObject Back{};
    ASSERT_TRUE(Engine.LoadObject(Bytes.data(), Bytes.size(), Back, 2, 1, 1, 1, 0, 0, 0));
    Engine.AddObject(&Back, 1, Texture.data(), 0);
    Engine.View.Focal = R.Focal;
    Engine.Prepare(false, false);
    int Failures = 0;
    int SeamPixels = 0;
    for (int Phase = 0; Phase < 360 && Failures < 3; ++Phase) {
      int A = Phase;
      for (int J = 1; J <= Back.VertexCount; ++J) {
        if (Fixed.count(J)) continue;
        A = (A + 20) % 360;
        Back.Vertices[J - 1].z = (Engine.SinTable[A] * 30) / 128;
      }
      std::fill(Frame.begin(), Frame.end(), kUntouched);
      Engine.Render();
      if (CurrentList.DrawnFaces != Back.FaceCount) ++Failures;
      EXPECT_EQ(static_cast<int>(CurrentList.DrawnFaces), Back.FaceCount) << "phase " << Phase;

      // Each border edge keeps the whole frame on its inner side, with room.
      for (const auto& [From, To] : BorderNext) {
        const TTriple P = Back.ScreenVertices[From - 1];
        const TTriple Q = Back.ScreenVertices[To - 1];
        const double Len = std::hypot(Q.x - P.x, Q.y - P.y);
        for (const auto& C : {std::array<int, 2>{0, 0}, {R.Width, 0}, {0, R.Height}, {R.Width, R.Height}}) {
          // Inside lies where the faces' screen winding puts it.
          const double Side = ((Q.y - P.y) * double(C[0] - P.x) - (Q.x - P.x) * double(C[1] - P.y)) / Len;
          EXPECT_GT(Side, 4.0) << "border edge " << From << "-" << To << " phase " << Phase;
        }
      }

      for (int Y = 0; Y < R.Height; ++Y) {
        for (int X = 0; X < R.Width; ++X) {
          if (Frame[Y * R.Width + X] != kUntouched) continue;
          ++SeamPixels;
          const bool LeftDrawn = X > 0 && Frame[Y * R.Width + X - 1] != kUntouched;
          const bool RightDrawn = X + 1 < R.Width && Frame[Y * R.Width + X + 1] != kUntouched;
          if (!LeftDrawn || !RightDrawn) ++Failures;
          EXPECT_TRUE(LeftDrawn && RightDrawn) << "hole at " << X << "," << Y << " phase " << Phase;
        }
      }
      for (int S = 0; S < kTitleSpotCount; ++S) {
        const TTriple& P = Back.ScreenVertices[kTitleSpotVertices[S] - 1];
        // The 9 x 9 marker around the spot stays inside the frame.
        EXPECT_GE(P.x - 4, 0);
        EXPECT_LE(P.x + 4, R.Width - 1);
        EXPECT_GE(P.y - 4, 0);
        EXPECT_LE(P.y + 4, R.Height - 1);
      }
    }
    // Seams are rare: well under one pixel per frame on average.
    EXPECT_LT(SeamPixels, 360);
    Engine.Clear();
    FreeObjectArrays(Back);
  }
}

TEST(ShowModels, SceneDataIsDeterministicAndNamesTheChild) {
  const auto A = MakeSceneData();
  EXPECT_EQ(A, MakeSceneData());
  const auto Scene = MakeScene();
  for (const char* Name : {"CHILD BODY", "CHILD HEAD", "CHILD SHORT", "CHILD CUBE"}) {
    const auto It = std::find_if(Scene.Objects.begin(), Scene.Objects.end(),
                                 [&](const TSceneObjectRecord& O) { return O.Name == Name; });
    ASSERT_NE(It, Scene.Objects.end()) << Name;
    EXPECT_EQ(It->Visible, 0) << Name;
  }
}

}  // namespace

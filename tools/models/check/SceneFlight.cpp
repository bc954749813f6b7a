/*
 * Flies the generated scene through the scene loader and 3D engine at one frame size and one pace,
 * and reports what went wrong. PlayFlight loads every texture and generated V3D model of the
 * resource table into a Scene and reads the scene data. It then steps time frame by frame:
 * animate, copy the camera view, render. Each model's draw routine is replaced by WatchFace, which
 * reads the global Watch that PlayFlight fills before the loop and clears at the end. After each
 * render, screen vertices are scanned for faces cut by the depth window.
 */
#include "tools/models/check/SceneFlight.h"

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>

#include "raster/vekPolyFiller.h"
#include "scene/vekCamera.h"
#include "shell/ResourceTable.h"
#include "tools/models/ShowModels.h"
#include "tools/models/ShowScene.h"

namespace {

// What the face watcher sees; set up by PlayFlight around each Render.
struct TWatch {
  // Points at the report of the flight in progress; WatchFace writes its counts and first problem
  // there.
  TFlightReport* Report = nullptr;
  TDrawRoutine Draw = nullptr;  // the real routine when drawing, else none
  // Milliseconds since the flight's start time for the frame being rendered, used in problem
  // messages.
  int32_t Since = 0;
  std::string Resolution;
};
TWatch Watch;

// Counts the face and measures its largest spread across the three vertices in screen x, y and
// texel u, v. For example, corners at x 10, 40000 and 20 give a spread of 39990, which is a range
// fault, and the face is not drawn.
void WatchFace() {
  ++Watch.Report->FacesDrawn;
  const TPolyVertex* V = PolyFace.Vertex;
  auto Spread = [&](auto Field) {
    int64_t Lo = Field(V[0]), Hi = Lo;
    for (int K = 1; K < 3; ++K) {
      Lo = std::min<int64_t>(Lo, Field(V[K]));
      Hi = std::max<int64_t>(Hi, Field(V[K]));
    }
    return Hi - Lo;
  };
  const int64_t Worst = std::max({Spread([](const TPolyVertex& P) { return P.x; }),
                                  Spread([](const TPolyVertex& P) { return P.y; }),
                                  Spread([](const TPolyVertex& P) { return P.u; }),
                                  Spread([](const TPolyVertex& P) { return P.v; })});
  if (Worst >= 32768) {
    // Only the first fault writes FirstProblem, replacing whatever was there; later faults are
    // only counted.
    if (Watch.Report->RangeFaults++ == 0) {
      Watch.Report->FirstProblem = Watch.Resolution + " at " + std::to_string(Watch.Since) +
                                   " ms: a face spans " + std::to_string(Worst) + " (" +
                                   std::to_string(V[0].x) + "," + std::to_string(V[0].y) + " " +
                                   std::to_string(V[1].x) + "," + std::to_string(V[1].y) + " " +
                                   std::to_string(V[2].x) + "," + std::to_string(V[2].y) + ")";
    }
    return;  // never hand the rasterizer what it cannot take
  }
  if (Watch.Draw) Watch.Draw();
}

// Matches only the all-upper or all-lower extension; a label with ".V3d" is not taken as a model.
bool IsV3D(std::string_view Label) {
  return Label.find(".V3D") != std::string_view::npos || Label.find(".v3d") != std::string_view::npos;
}

}  // namespace

// Width, height and the focal length passed to SetFocal for that size.
const std::vector<TShowResolution>& ShowResolutions() {
  static const std::vector<TShowResolution> R = {
      {320, 200, 160}, {320, 240, 200}, {512, 384, 350}, {640, 400, 350}, {640, 480, 400}};
  return R;
}

// A 256 by 256 texture tinted by an FNV-1a hash of the label, so each label keeps its own colour
// from run to run, with grid lines every 32 texels.
std::vector<uint32_t> GridTexture(const std::string& Label) {
  uint32_t Hash = 2166136261u;
  for (char C : Label) Hash = (Hash ^ static_cast<uint8_t>(C)) * 16777619u;
  // Each channel lands between 0x40 and 0x7F.
  const uint32_t Base = 0x404040u | (Hash & 0x7F7F7Fu);
  std::vector<uint32_t> T(256 * 256, Base);
  for (int Y = 0; Y < 256; ++Y) {
    for (int X = 0; X < 256; ++X) {
      // Halving the whole word lets a channel's low bit slip into the channel below; the mask
      // clears those bits, so each channel is simply halved.
      if (X % 32 == 0 || Y % 32 == 0) T[Y * 256 + X] = Base / 2 & 0x7F7F7Fu;
    }
  }
  return T;
}

TFlightReport PlayFlight(const std::vector<uint8_t>& SceneData, const TTextureSource& Textures,
                         const TFlightOptions& Options) {
  TFlightReport Report;
  const TShowResolution& R = Options.Resolution;
  Watch.Report = &Report;
  Watch.Resolution = std::to_string(R.Width) + "x" + std::to_string(R.Height);

  // Textures and models, kept alive for the whole flight.
  std::vector<std::vector<uint32_t>> Pixels;
  std::vector<std::vector<uint8_t>> Models;
  auto Set = std::make_unique<Scene>();
  Set->ResetScene();
  // Models come from MakeV3D rather than the archive; other resource kinds are skipped.
  for (const auto& E : kResourceTable) {
    const std::string Label = E.Label;
    if (E.Kind == TResourceKind::NamedJpeg) {
      Pixels.push_back(Textures(Label));
      Set->AddTexture(Label, Pixels.back().data());
    } else if (E.Kind == TResourceKind::Blob && IsV3D(Label)) {
      Models.push_back(MakeV3D(Label));
      Set->AddObjectData(Label, Models.back().data(), Models.back().size());
    }
  }
  Set->ArchiveFile.OpenMemory(SceneData.data(), SceneData.size());
  TFirstHeader First{};
  TSecondHeader Second{};
  // A scene that does not read ends the flight with one build error and no frames.
  if (!Set->ReadScene(First, Second, false)) {
    ++Report.BuildErrors;
    Report.FirstProblem = "the scene data does not read";
    return Report;
  }

  std::vector<uint32_t> Frame(static_cast<size_t>(R.Width) * R.Height);
  Tvek3D Engine(R.Width, R.Height, 32, 0, R.Height - 1, 0, R.Width - 1);
  SetTargetBuffer(Frame.data());
  Set->BuildObjects(Engine);
  std::vector<T3DObject*> Children;
  // Missing or empty models count as build errors. Child parts, found by the upper-cased prefix
  // "CHILD ", start hidden and are kept for the reveal.
  for (TSceneObject* O = Set->FirstObject; O; O = O->Next) {
    if (!O->Model || O->Model->VertexCount == 0) {
      if (Report.BuildErrors++ == 0) Report.FirstProblem = "no model for " + O->Name;
      continue;
    }
    const std::string Name = UpperCase(O->Name);
    if (Name.rfind("CHILD ", 0) == 0) {
      Children.push_back(O->Model);
      O->Model->Visible = 0;
    }
  }
  Set->SetFocal(R.SceneFocal);

  // The show's scene frame: start once, then animate, copy the view, render.
  int32_t Time = Options.StartTime;
  Set->StartAnimation(Time);
  Engine.Prepare(true, false);
  if (Options.Draw) SetDepthBuffer(Engine.ZBuffer);
  for (TSceneObject* O = Set->FirstObject; O; O = O->Next) {
    if (O->Model) O->Model->DrawRoutine = WatchFace;
  }
  Watch.Draw = Options.Draw ? DrawTexturedDepth : nullptr;
  // A Length of zero or less means the whole scene.
  const int32_t Length = Options.Length > 0 ? Options.Length : kSceneLengthMs;
  bool Running = true;
  bool Shown = false;
  // At a steady 17 ms over 76800 ms, frames start at 0, 17, … 76789, which is 4518 frames.
  for (int F = 0;; ++F) {
    const int32_t Since = Time - Options.StartTime;
    if (Since >= Length) break;
    Watch.Since = Since;
    if (Options.Draw) std::fill(Frame.begin(), Frame.end(), 0u);
    Set->Animate(Time, Running);
    Engine.View = Set->CameraView;
    Engine.Render();
    ++Report.Frames;
    // Faces the depth window took away, seen from their corners on screen.
    for (TSceneObject* O = Set->FirstObject; O; O = O->Next) {
      const T3DObject* M = O->Model;
      if (!M || !M->Visible || M->VertexCount == 0) continue;
      for (int I = 0; I < M->FaceCount; ++I) {
        const int Corner[3] = {M->Faces[I].x, M->Faces[I].y, M->Faces[I].z};
        bool Behind = false, OnScreen = false;
        for (int K : Corner) {
          const TTriple& S = M->ScreenVertices[K - 1];
          // A corner outside z -400 to 32000 is lost to the depth window. The face counts only
          // when another corner lies inside the frame, so a face wholly off screen is not
          // reported.
          if (S.z < -400 || S.z > 32000) {
            Behind = true;
          } else if (S.x >= 0 && S.x < R.Width && S.y >= 0 && S.y < R.Height) {
            OnScreen = true;
          }
        }
        // FirstProblem is written only by the first drop, and only if nothing was recorded before.
        if (Behind && OnScreen && Report.VisibleDepthDrops++ == 0 && Report.FirstProblem.empty()) {
          Report.FirstProblem = Watch.Resolution + " at " + std::to_string(Since) + " ms: " + O->Name +
                                " loses a visible face to the depth window";
        }
      }
    }
    if (Options.OnFrame) Options.OnFrame(Since, Frame);
    // The form shows the child at position 12, row 16.
    const int32_t Next = Time + Options.Step(F);
    // The reveal is decided on the next frame's time, so the children first show in the frame
    // rendered at or after kChildRevealMs.
    if (!Shown && Next - Options.StartTime >= kChildRevealMs) {
      for (T3DObject* C : Children) C->Visible = 1;
      Shown = true;
    }
    Time = Next;
  }
  Engine.Clear();
  // Clearing Watch leaves no pointer to this Report once the function returns.
  Watch = TWatch{};
  return Report;
}

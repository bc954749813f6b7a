#include "tools/models/ShowScene.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/models/ShowMeshes.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEyeBehind = 400;  // the eye lies this far behind the camera's position

struct TPoint3 {
  double X = 0, Y = 0, Z = 0;
};

// ---- cameras

// Where the view looks: yaw turns from +z toward +x, Down tilts below the
// horizon; whole degrees.
struct TLook {
  int Yaw = 0;
  int Down = 0;
};

TPoint3 Forward(TLook L) {
  const double Yaw = L.Yaw * kPi / 180, Down = L.Down * kPi / 180;
  return {std::sin(Yaw) * std::cos(Down), std::sin(Down), std::cos(Yaw) * std::cos(Down)};
}

// The look from Eye toward Target, in whole degrees.
TLook LookAt(TPoint3 Eye, TPoint3 Target) {
  const double Dx = Target.X - Eye.X, Dy = Target.Y - Eye.Y, Dz = Target.Z - Eye.Z;
  const double Yaw = std::atan2(Dx, Dz) * 180 / kPi;
  const double Down = std::atan2(Dy, std::hypot(Dx, Dz)) * 180 / kPi;
  return {static_cast<int>(std::lrint(Yaw)), static_cast<int>(std::lrint(Down))};
}

// One camera of the flight: the view turns in place from Look to TurnLook
// (swinging the eye about Pivot), then travels to the next camera.
struct TShot {
  TPoint3 Pivot;
  TLook Look;
  TLook TurnLook;
  uint32_t TurnMs = 0;
  uint32_t TravelMs = 0;
};

// A shot from where the eye stands at its start, looking at Target, then
// turning to look at TurnTarget (as seen from the same eye).
TShot ShotFromEye(TPoint3 Eye, TPoint3 Target, TPoint3 TurnTarget, uint32_t TurnMs, uint32_t TravelMs) {
  TShot S;
  S.Look = LookAt(Eye, Target);
  S.TurnLook = LookAt(Eye, TurnTarget);
  const TPoint3 F = Forward(S.Look);
  S.Pivot = {Eye.X + kEyeBehind * F.X, Eye.Y + kEyeBehind * F.Y, Eye.Z + kEyeBehind * F.Z};
  S.TurnMs = TurnMs;
  S.TravelMs = TravelMs;
  return S;
}

// A shot that circles Centre at the eye's distance: the pivot is Centre.
TShot OrbitShot(TPoint3 Centre, TLook Look, TLook TurnLook, uint32_t TurnMs, uint32_t TravelMs) {
  return {Centre, Look, TurnLook, TurnMs, TravelMs};
}

int Wrap360(int Degrees) { return ((Degrees % 360) + 360) % 360; }

// The direction byte that turns from one angle to another the short way.
uint8_t ShortWay(int From, int To) {
  const int D = Wrap360(To - From);
  if (D == 0) return kTurnNone;
  return D <= 180 ? kTurnUp : kTurnDown;
}

// The engine's pitch angle for a look below the horizon.
int PitchAngle(int Down) { return Wrap360(-Down); }

// ---- objects

// Where an object is and how far it has turned (degrees, counted from its
// rest orientation; the engine's AngleY turns x toward z, AngleX y toward z,
// AngleZ x toward y).
struct TPose {
  TPoint3 P;
  int AngleY = 0, AngleX = 0, AngleZ = 0;
};

// An object's course over the cameras: its pose at the start of each camera
// and at the end of that camera's turn phase. The travel phase goes on to the
// next start pose.
class TCourse {
 public:
  TCourse(size_t Shots, TPose Rest) : Start(Shots, Rest), TurnEnd(Shots, Rest) {}

  // During shot I's turn phase: turn by the given angles in place. The
  // engine starts an object's turn phase at the key's turn height and moves
  // it on from there, so a height change here would jump at the next key;
  // objects rise and fall only while travelling.
  void Turn(size_t I, int DY, int DX, int DZ) {
    TPose P = Start.at(I);
    P.AngleY += DY;
    P.AngleX += DX;
    P.AngleZ += DZ;
    for (size_t K = I; K < Start.size(); ++K) {
      TurnEnd[K] = P;
      if (K > I) Start[K] = P;
    }
  }
  // During shot I's travel phase: move in a straight line to To, rolling by
  // the given angles. The engine carries a turn made while travelling into
  // the next turn phase only up to whole turns, so rolls are whole turns.
  void Travel(size_t I, TPoint3 To, int DY = 0, int DX = 0, int DZ = 0) {
    if (DY % 360 || DX % 360 || DZ % 360) throw std::logic_error("rolls must be whole turns");
    TPose P = TurnEnd.at(I);
    P.P = To;
    P.AngleY += DY;
    P.AngleX += DX;
    P.AngleZ += DZ;
    for (size_t K = I + 1; K < Start.size(); ++K) {
      Start[K] = P;
      TurnEnd[K] = P;
    }
  }

  std::vector<TPose> Start, TurnEnd;
};

struct TPlacedObject {
  std::string Name, Model, Texture;
  double Scale = 1;
  TCourse Course;
  bool Hidden = false;
};

uint8_t Way(int From, int To) { return From == To ? kTurnNone : (To > From ? kTurnUp : kTurnDown); }

int32_t Whole(double V) { return static_cast<int32_t>(std::lrint(V)); }

// ---- the set

// Rest heights: the y of a mesh's origin when it stands on the table.
constexpr double kCube = 40;   // JKOCKA, half its height
constexpr double kBrick = 40;  // JTEGLA lying flat
// Blocks that drop in later wait this high, out of every view.
constexpr double kAbove = -1400;

}  // namespace

TSceneData MakeShowScene() {
  // The flight. Times add up to the scene's length; the last camera holds
  // the view on the child until the show moves on.
  const TPoint3 Town{0, -80, 120};
  const TPoint3 ChildAt{600, 0, -620};
  std::vector<TShot> Shots = {
      // 0: from the near edge of the table, the whole toy town.
      ShotFromEye({0, -300, -1250}, {0, -60, 250}, {0, -40, 150}, 2500, 6000),
      // 1: down to the yogurt cup, its lid popping off, and the bottle cap.
      ShotFromEye({-980, -330, -820}, {-680, -110, -380}, {-470, -50, -520}, 3500, 5000),
      // 2: low in front of the arch as the car comes round and drives through.
      ShotFromEye({230, -210, -780}, {0, -100, -300}, {0, -120, 100}, 3000, 5000),
      // 3: beside the arch as its roof drops in.
      ShotFromEye({-640, -380, -200}, {0, -330, 100}, {0, -260, 100}, 3500, 4500),
      // 4: the left tower gets its top.
      ShotFromEye({-820, -480, 480}, {-340, -240, 100}, {-200, -150, 200}, 3000, 5000),
      // 5: over the back of the table, looking at the walls.
      ShotFromEye({0, -640, 1000}, {0, -80, 380}, {-150, -60, 80}, 3500, 4500),
      // 6: the marble rolls up to the arch.
      ShotFromEye({-620, -280, -660}, {-150, -40, -250}, {0, -100, 100}, 3000, 5000),
      // 7: round to the right tower and the chocolate.
      ShotFromEye({980, -440, -180}, {340, -140, 100}, {600, -40, 450}, 3500, 4500),
      // 8: high over the right side of the table.
      ShotFromEye({880, -720, -880}, {300, -40, -200}, {600, -80, -600}, 2500, 2900),
      // 9: the child, circled slowly until the end.
      OrbitShot({ChildAt.X, -150, ChildAt.Z}, {0, 10}, {-40, 14}, 5800, 20000),
  };
  (void)Town;
  uint32_t Total = 0;
  for (size_t I = 0; I + 1 < Shots.size(); ++I) Total += Shots[I].TurnMs + Shots[I].TravelMs;
  if (Total > static_cast<uint32_t>(kChildRevealMs)) throw std::logic_error("the child's camera comes late");

  const size_t N = Shots.size();
  std::vector<TPlacedObject> Set;
  auto Place = [&](const char* Name, const char* Model, const char* Texture, TPoint3 P, double Scale = 1) {
    TPose Rest;
    Rest.P = P;
    Set.push_back({Name, Model, Texture, Scale, TCourse(N, Rest), false});
    return Set.size() - 1;
  };

  Place("TABLE", "Floor.v3d", "WoodYellow.jpg", {0, 0, 0});
  // The toy town: an arch with a roof, two towers, two walls behind.
  Place("ARCH", "JIV.V3D", "WoodRed.jpg", {0, -100, 100}, 2.5);
  // Blocks float down into place spinning one whole turn, as the view passes.
  const size_t Roof = Place("ROOF", "JTETO.V3D", "WoodBlue.jpg", {0, kAbove, 100}, 2.5);
  Set[Roof].Course.Travel(2, {0, -275, 100}, 360, 0, 0);
  Place("TOWER L1", "JKOCKA.V3D", "WoodBlue.jpg", {-340, -kCube, 100});
  Place("TOWER L2", "JKOCKA.V3D", "WoodGreen.jpg", {-340, -3 * kCube, 100});
  Place("TOWER L3", "JKOCKA.V3D", "WoodYellow.jpg", {-340, -5 * kCube, 100});
  const size_t Pyramid = Place("TOWER L4", "JGULA.V3D", "WoodRed.jpg", {-340, kAbove, 100});
  Set[Pyramid].Course.Travel(3, {-340, -7 * kCube, 100}, 360, 0, 0);
  Place("TOWER R1", "JKOCKA.V3D", "WoodRed.jpg", {340, -kCube, 100});
  Place("TOWER R2", "JKOCKA.V3D", "WoodBlue.jpg", {340, -3 * kCube, 100});
  const size_t Top = Place("TOWER R3", "J3SZOG.V3D", "WoodGreen.jpg", {340, kAbove, 100});
  Set[Top].Course.Travel(6, {340, -4 * kCube - 45, 100}, 0, 0, 360);
  Place("WALL", "JFAL.V3D", "WoodGreen.jpg", {-260, -60, 480});
  Place("WINDOW WALL", "JFAL2.V3D", "WoodBlue.jpg", {260, -60, 480});
  Place("BRICK", "JTEGLA.V3D", "WoodGreen.jpg", {720, -kBrick, 150});
  const size_t Loose = Place("LOOSE CUBE", "JKOCKA.V3D", "WoodRed.jpg", {-700, kAbove, 650});
  Set[Loose].Course.Travel(4, {-700, -kCube, 650}, 0, 360, 0);
  // The things on the table.
  Place("YOGURT", "JOGHBODY.V3D", "Marble1.JPG", {-720, -70, -350});
  const size_t Lid = Place("YOGURT LID", "JOGHCOVR.V3D", "JoghCovr.jpg", {-720, -142, -350});
  // The lid lifts off the cup, flips over in the air and lands beside it.
  Set[Lid].Course.Travel(0, {-720, -300, -350});
  Set[Lid].Course.Turn(1, 0, 180, 0);
  Set[Lid].Course.Travel(1, {-560, -3, -560});
  Place("BOTTLE CAP", "COLACAP.V3D", "ColaCap.jpg", {-420, -7, -720});
  Place("CHOCOLATE", "CSOKI.V3D", "SportSzelet.JPG", {700, -8, 560});
  // The marble rolls across the front of the table, then up to the arch.
  // Its course is whole turns: 4 and then 2 of its circumference.
  const double Round = 2 * kPi * 40;
  const size_t Marble = Place("MARBLE", "GOLYO.V3D", "Marble2.JPG", {-150 + 4 * Round, -40, -620});
  Set[Marble].Course.Travel(0, {-150, -40, -620}, 0, 0, 4 * 360);
  Set[Marble].Course.Travel(5, {-150, -40, -620 + 2 * Round}, 0, 2 * 360, 0);
  // The car drives round the town and through the arch, turning on the spot
  // at the corners while the view turns.
  const size_t Car = Place("CAR", "Matchbox.V3D", "kocsi_bal.jpg", {-500, 0, -480}, 0.7);
  TCourse& C = Set[Car].Course;
  C.Travel(0, {0, 0, -480});
  C.Turn(1, 90, 0, 0);
  C.Travel(2, {0, 0, 780});
  C.Turn(3, 90, 0, 0);
  C.Travel(3, {-520, 0, 780});
  C.Turn(4, 90, 0, 0);
  C.Travel(4, {-520, 0, -480});
  C.Turn(5, 90, 0, 0);
  C.Travel(6, {0, 0, -480});
  C.Turn(7, 90, 0, 0);
  C.Travel(7, {0, 0, 300});
  // The child, hidden until the end of the flight.
  struct TChildPart {
    const char *Name, *Model, *Texture;
    int Dy, Dz;
    double Scale;
  };
  static constexpr TChildPart kChild[] = {
      {"CHILD BODY", "BODY.V3D", "child_skin.jpg", 0, 0, 1.0},
      {"CHILD HEAD", "GOLYO.V3D", "child_face.jpg", kChildHeadY, 0, kChildHeadScale},
      {"CHILD SHORT", "GATYA.V3D", "WoodBlue.jpg", 0, 0, 1.0},
      {"CHILD CUBE", "JKOCKA.V3D", "WoodRed.jpg", kChildCubeY, kChildCubeZ, kChildCubeScale}};
  for (const auto& Part : kChild) {
    const size_t K = Place(Part.Name, Part.Model, Part.Texture,
                           {ChildAt.X, ChildAt.Y + Part.Dy, ChildAt.Z + Part.Dz}, Part.Scale);
    Set[K].Hidden = true;
    // While the view circles the child, its head turns to keep looking at it.
    if (Part.Dy == kChildHeadY) Set[K].Course.Turn(N - 1, -Shots.back().TurnLook.Yaw, 0, 0);
  }

  // ---- the records
  TSceneData D;
  for (size_t I = 0; I < N; ++I) {
    const TShot& S = Shots[I];
    TSceneCameraRecord R;
    R.Name = "Camera " + std::to_string(I + 1);
    TSceneMotion& M = R.Motion;
    M.AngleY = Wrap360(S.Look.Yaw);
    M.AngleX = PitchAngle(S.Look.Down);
    M.TurnAngleY = Wrap360(S.TurnLook.Yaw);
    M.TurnAngleX = PitchAngle(S.TurnLook.Down);
    M.TurnDirY = ShortWay(S.Look.Yaw, S.TurnLook.Yaw);
    M.TurnDirX = ShortWay(M.AngleX, M.TurnAngleX);
    if (I > 0) {
      M.ApproachDirY = ShortWay(Shots[I - 1].TurnLook.Yaw, S.Look.Yaw);
      M.ApproachDirX = ShortWay(PitchAngle(Shots[I - 1].TurnLook.Down), M.AngleX);
    }
    M.TurnTime = S.TurnMs;
    M.TravelTime = S.TravelMs;
    D.Cameras.push_back(R);
  }
  for (const auto& O : Set) {
    TSceneObjectRecord R;
    R.ModelFile = O.Model;
    R.Name = O.Name;
    R.TextureFile = O.Texture;
    R.ScaleX = R.ScaleY = R.ScaleZ = static_cast<float>(O.Scale);
    R.RenderType = 1;
    R.MapMode = 0;
    R.Visible = O.Hidden ? 0 : 1;
    for (size_t I = 0; I < N; ++I) {
      const TShot& S = Shots[I];
      const TPose& A = O.Course.Start[I];
      const TPose& B = O.Course.TurnEnd[I];
      TSceneKeyRecord K;
      K.X = Whole(A.P.X - S.Pivot.X);
      K.Y = Whole(A.P.Y - S.Pivot.Y);
      K.Z = Whole(A.P.Z - S.Pivot.Z);
      K.TurnY = Whole(B.P.Y - S.Pivot.Y);
      K.AngleY = A.AngleY;
      K.AngleX = A.AngleX;
      K.AngleZ = A.AngleZ;
      K.TurnAngleY = B.AngleY;
      K.TurnAngleX = B.AngleX;
      K.TurnAngleZ = B.AngleZ;
      K.TurnDirY = Way(A.AngleY, B.AngleY);
      K.TurnDirX = Way(A.AngleX, B.AngleX);
      K.TurnDirZ = Way(A.AngleZ, B.AngleZ);
      if (I > 0) {
        const TPose& Before = O.Course.TurnEnd[I - 1];
        K.ApproachDirY = Way(Before.AngleY, A.AngleY);
        K.ApproachDirX = Way(Before.AngleX, A.AngleX);
        K.ApproachDirZ = Way(Before.AngleZ, A.AngleZ);
      }
      K.TurnTime = S.TurnMs;
      K.TravelTime = S.TravelMs;
      R.Keys.push_back(K);
    }
    // The object rests where its first key puts it.
    R.BaseX = R.Keys[0].X;
    R.BaseY = R.Keys[0].Y;
    R.BaseZ = R.Keys[0].Z;
    D.Objects.push_back(R);
  }
  return D;
}

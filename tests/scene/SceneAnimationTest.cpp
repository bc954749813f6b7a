// Playback of cameras and object keys: rates, clocks, steps, switching and
// the outputs written to the camera view and the engine records.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "scene/vekCamera.h"

namespace {

// Appends a camera made from an empty record and then overwrites its TMotionFields base with M, so
// a test can set motion fields without building a record.
TSceneCamera& AddCamera(Scene& S, const TMotionFields& M) {
  TSceneCamera& C = S.AddCamera(TCameraRecord{});
  static_cast<TMotionFields&>(C) = M;
  return C;
}

// Animate writes positions and angles into the model, so every object made here gets one, with the
// given rest position.
TSceneObject& AddObject(Scene& S, int32_t BaseX = 0, int32_t BaseY = 0, int32_t BaseZ = 0) {
  TSceneObject& O = S.AddSceneObject(TObjectRecord{});
  O.Model = new T3DObject{};  // BuildObjects' part, without an engine
  O.Model->BaseX = BaseX;
  O.Model->BaseY = BaseY;
  O.Model->BaseZ = BaseZ;
  return O;
}

// Adds a key to O in the same way, copying M over the key's motion fields.
TSceneKey& AddKey(Scene& S, TSceneObject& O, const TMotionFields& M) {
  TSceneKey& K = S.AddKey(O, TKeyRecord{});
  static_cast<TMotionFields&>(K) = M;
  return K;
}

// Flattens the view in a fixed order (focal, X, Y, Z, then the Z, Y and X angles) so that whole
// frames can be compared as vectors.
std::vector<int32_t> View(const TCameraView& V) {
  return {V.Focal, V.CamX, V.CamY, V.CamZ, V.CamAngleZ, V.CamAngleY, V.CamAngleX};
}

// AngleRate takes direction 1 as up and 2 as down, and every other value gives 0. The distance
// wraps through a full turn of 36000. For example, going up from 35000 to 1000 covers 2000 units
// in 2000 ms, a rate of 1.0.
TEST(SceneRates, AngleAndLinearRates) {
  struct AngleCase {
    uint8_t Dir;
    int32_t From, To;
    uint32_t Duration;
    float Expected;
  };
  const std::vector<AngleCase> Angles = {
      {1, 35000, 1000, 2000, 1.0f},   // up through a full turn
      {2, 1000, 35000, 2000, -1.0f},  // down through 0
      {1, 0, 1000, 100, 10.0f},      {2, 1000, 0, 100, -10.0f},
      {1, 500, 500, 10, 0.0f},       {2, 500, 500, 10, 0.0f},
      {0, 0, 1000, 10, 0.0f},        {3, 0, 1000, 10, 0.0f},
      {255, 1000, 0, 10, 0.0f},      {1, 0, 100, 3, static_cast<float>(100.0 / 3.0)},
  };
  for (const AngleCase& C : Angles) {
    EXPECT_EQ(AngleRate(C.Dir, C.From, C.To, C.Duration), C.Expected)
        << int(C.Dir) << " " << C.From << " " << C.To << " " << C.Duration;
  }
  // The expected value is the double quotient rounded to float, so the rate must round the same
  // way.
  EXPECT_EQ(LinearRate(0, 100, 3), static_cast<float>(100.0 / 3.0));
  EXPECT_EQ(LinearRate(100, 0, 4), -25.0f);
  // The true difference is 4294967295; that the result is 2^32 as a float shows the subtraction
  // does not wrap in 32 bits.
  EXPECT_EQ(LinearRate(INT32_MIN, INT32_MAX, 1), 4294967296.0f);
  EXPECT_EQ(LinearRate(0, 1000, 4000000000u), 1000.0f / 4000000000.0f);
}

// The first camera turns for 100 ms (Y from 0 to 100 and angle Y from 0 to 1000, 1 and 10 units
// per ms), then travels for 100 ms to the second camera (X 10, Y 2 and Z -5 units per ms, angle Y
// 10 per ms). The second camera, the last, then holds for 500 ms.
TEST(SceneCamera, TimingOfTurnTravelAndSwitch) {
  Scene S;
  S.ResetScene();
  // The focal value appears unchanged as the first entry of every frame.
  S.SetFocal(333);
  TMotionFields First;
  First.TurnY = 100;
  First.TurnAngleY = 10;
  First.TurnDirY = kDirUp;
  First.TurnTime = 100;
  First.TravelTime = 100;
  TMotionFields Second;
  Second.X = 1000;
  Second.Y = 300;
  Second.Z = -500;
  Second.AngleY = 20;
  Second.ApproachDirY = kDirUp;
  Second.TravelTime = 500;  // the last camera: a pause
  AddCamera(S, First);
  TSceneCamera& C2 = AddCamera(S, Second);

  S.StartAnimation(0);
  EXPECT_EQ(View(S.CameraView), (std::vector<int32_t>{333, 0, 0, 0, 0, 0, 0}));

  // Angles are given in whole degrees and reach the view in hundredths, so 20 becomes 2000.
  const std::vector<int32_t> Held = {333, 1000, 300, -500, 0, 2000, 0};
  struct Frame {
    int32_t Time;
    std::vector<int32_t> View;
  };
  const std::vector<Frame> Frames = {
      {0, {333, 0, 0, 0, 0, 0, 0}},
      {40, {333, 0, 40, 0, 0, 400, 0}},   // turn steps of 40 ms
      {80, {333, 0, 80, 0, 0, 800, 0}},
      {120, {333, 0, 80, 0, 0, 800, 0}},  // restarts the travel clock only
      {160, {333, 400, 160, -200, 0, 1200, 0}},
      {200, {333, 800, 240, -400, 0, 1600, 0}},
      {240, {333, 800, 240, -400, 0, 1600, 0}},  // switch frame: view unchanged
      {280, Held},
      {720, Held},
      {760, Held},  // the pause is over: the sequence ends
      {800, Held},
      {840, Held},
  };
  bool Running = true;
  for (const Frame& F : Frames) {
    S.Animate(F.Time, Running);
    EXPECT_EQ(View(S.CameraView), F.View) << "time " << F.Time;
    // Running is still true at 760, when the camera has become null, and is false only from 800
    // on.
    EXPECT_EQ(Running, F.Time < 800) << "time " << F.Time;
    if (F.Time == 240) {
      EXPECT_EQ(S.CurrentCamera, &C2);
      EXPECT_EQ(S.Overshoot, 20u);
      // The clocks restart at 220, when travel ended (120 + 100), rather than at the frame time
      // 240, so the 20 ms overshoot carries into the next camera.
      EXPECT_EQ(S.CameraTrack.TurnStart, 220);
      EXPECT_EQ(S.CameraTrack.TravelStart, 220);
    }
    if (F.Time == 720) {
      // At 720 the pause has run exactly 500 ms since 220, which is not yet over.
      EXPECT_EQ(S.CurrentCamera, &C2);
    }
    if (F.Time == 760) {
      EXPECT_EQ(S.CurrentCamera, nullptr);
    }
  }
}

// With TurnTime 0 the travel starts from Y 50 and angle Z 1000. That gives X (100-0)/100 = 1, Y
// (150-50)/100 = 1 and angle Z (2000-1000)/100 = 10 per ms; 50 ms later the view holds X 50, Y 100
// and angle Z 1500, with the focal value 400 that the reset left.
TEST(SceneCamera, WithoutTurnPhaseTravelStartsFromYAndStartAngles) {
  Scene S;
  S.ResetScene();
  TMotionFields First;
  First.Y = 50;
  First.TurnY = 999;  // ignored without a turn phase
  First.AngleZ = 10;
  First.TurnAngleZ = 300;
  First.TurnDirZ = kDirUp;
  First.TravelTime = 100;
  TMotionFields Second;
  Second.X = 100;
  Second.Y = 150;
  Second.AngleZ = 20;
  Second.ApproachDirZ = kDirUp;
  AddCamera(S, First);
  AddCamera(S, Second);

  // Times are absolute; elapsed time counts from the start time passed here.
  S.StartAnimation(1000);
  EXPECT_EQ(S.CameraTrack.TurnRateY, 0.0f);
  EXPECT_EQ(S.CameraTrack.TurnRateAngleZ, 0.0f);
  EXPECT_EQ(S.CameraTrack.TravelRateX, 1.0f);
  EXPECT_EQ(S.CameraTrack.TravelRateY, 1.0f);
  EXPECT_EQ(S.CameraTrack.TravelRateAngleZ, 10.0f);
  bool Running = true;
  S.Animate(1000, Running);
  S.Animate(1050, Running);
  EXPECT_EQ(View(S.CameraView), (std::vector<int32_t>{400, 50, 100, 0, 1500, 0, 0}));
}

TEST(SceneCamera, AngleAccumulatorsRiseBelowZeroAndOutputModuloATurn) {
  Scene S;
  S.ResetScene();
  TMotionFields M;
  M.AngleZ = 1;  // 100, turning down to 35000: -1 per ms
  M.TurnAngleZ = 350;
  M.TurnDirZ = kDirDown;
  M.AngleY = 359;  // 35900, turning up to 1000: +1 per ms
  M.TurnAngleY = 10;
  M.TurnDirY = kDirUp;
  // Both angular distances are 1100 units (100 down through 0 to 35000, and 35900 up through 36000
  // to 1000), so 1100 ms makes each rate one unit per ms.
  M.TurnTime = 1100;
  AddCamera(S, M);
  S.StartAnimation(0);
  bool Running = true;
  S.Animate(0, Running);
  S.Animate(350, Running);
  EXPECT_EQ(S.CameraTrack.TurnAccZ, 35750.0f);  // -250 raised by one turn
  EXPECT_EQ(S.CameraTrack.TurnAccY, 36250.0f);  // kept above a full turn
  EXPECT_EQ(S.CameraView.CamAngleZ, 35750);
  EXPECT_EQ(S.CameraView.CamAngleY, 250);
}

TEST(SceneAnimation, CameraStepsInFloatMillisecondsObjectsInExactOnes) {
  // 2^24 + 1 ms at 1 unit per ms from -2^24: exactly 1, but 0 once the
  // elapsed time has been rounded to a float.
  TMotionFields From;
  // The distance to the next camera is 1983222784 + 16777216 = 2000000000, over 2000000000 ms, so
  // the rate is exactly 1.
  From.X = -16777216;
  From.TravelTime = 2000000000;
  TMotionFields To;
  To.X = 1983222784;
  Scene S;
  S.ResetScene();
  AddCamera(S, From);
  AddCamera(S, To);
  TSceneObject& O = AddObject(S);
  AddKey(S, O, From);
  AddKey(S, O, To);
  S.StartAnimation(0);
  ASSERT_EQ(S.CameraTrack.TravelRateX, 1.0f);
  bool Running = true;
  S.Animate(0, Running);
  // 16777217 ms does not fit in a float and rounds to 16777216, which cancels the -2^24 start for
  // the camera; the object's step uses the exact count.
  S.Animate(16777217, Running);
  EXPECT_EQ(S.CameraTrack.AccX, 0.0f);
  EXPECT_EQ(S.CameraView.CamX, 0);
  EXPECT_EQ(O.Track.AccX, 1.0f);
}

// With no cameras, Animate changes neither the view nor Running, whichever value Running starts
// with.
TEST(SceneCamera, NoCamerasLeaveTheViewAtFocalAndRunningAlone) {
  Scene S;
  S.ResetScene();
  S.SetFocal(256);
  S.StartAnimation(0);
  EXPECT_EQ(View(S.CameraView), (std::vector<int32_t>{256, 0, 0, 0, 0, 0, 0}));
  for (bool Initial : {true, false}) {
    bool Running = Initial;
    for (int32_t T = 0; T < 1000; T += 100) S.Animate(T, Running);
    EXPECT_EQ(Running, Initial);
  }
  EXPECT_EQ(View(S.CameraView), (std::vector<int32_t>{256, 0, 0, 0, 0, 0, 0}));
}

// With no keys the position stays at the rest position. Load angles are scaled by 100 and folded
// into one turn: 5 gives 500, -1 gives -100 and so 35900, and 400 gives 40000 and so 4000.
TEST(SceneObject, WithoutKeysKeepsBaseAndScaledLoadAngles) {
  Scene S;
  S.ResetScene();
  TSceneObject& O = AddObject(S, 1, 2, 3);
  O.Model->AngleZ = 5;
  O.Model->AngleY = -1;
  O.Model->AngleX = 400;
  S.StartAnimation(0);
  bool Running = false;
  for (int32_t T = 0; T < 500; T += 50) S.Animate(T, Running);
  EXPECT_EQ(O.Model->PosX, 1);
  EXPECT_EQ(O.Model->PosY, 2);
  EXPECT_EQ(O.Model->PosZ, 3);
  EXPECT_EQ(O.Model->AngleZ, 500);
  EXPECT_EQ(O.Model->AngleY, 35900);  // folded into a turn for the engine's tables
  EXPECT_EQ(O.Model->AngleX, 4000);
  EXPECT_FALSE(Running);
}

// 400 units over 1000 ms is 0.4 per ms, so the position rises by one unit every 2.5 ms on average;
// steps come 2 or 3 ms apart, and float rounding of the accumulator allows 399 or 400 moves.
TEST(SceneObject, MovesInWholeUnitsAtAFractionalRate) {
  Scene S;
  S.ResetScene();
  TSceneObject& O = AddObject(S, 7, 0, 0);
  TMotionFields From;
  From.TravelTime = 1000;
  TMotionFields To;
  To.X = 400;  // 0.4 units per millisecond
  AddKey(S, O, From);
  AddKey(S, O, To);
  S.StartAnimation(0);
  EXPECT_EQ(O.Model->PosX, 7);
  EXPECT_EQ(O.Track.TravelRateX, 0.4f);

  bool Running = false;
  // Steps are measured from the rest position 7, not from 0.
  int32_t Last = O.Model->PosX;
  int32_t LastMove = 0;
  int Moves = 0;
  for (int32_t T = 1; T <= 1000; ++T) {
    S.Animate(T, Running);
    int32_t Step = O.Model->PosX - Last;
    ASSERT_TRUE(Step == 0 || Step == 1) << "time " << T;
    if (Step == 1) {
      if (Moves > 0) {
        EXPECT_TRUE(T - LastMove == 2 || T - LastMove == 3) << "time " << T;
      }
      LastMove = T;
      ++Moves;
    }
    Last = O.Model->PosX;
  }
  EXPECT_GE(Moves, 399);
  EXPECT_LE(Moves, 400);
  EXPECT_EQ(O.AppliedX, static_cast<float>(Moves));  // the fraction stays in AccX
  EXPECT_TRUE(Running);
}

// The Y rate is (100-0)/100 = 1 per ms and the angle Z rate is 9000/100 = 90 per ms, so 50 ms
// gives a raise of 50 and angle 4500.
TEST(SceneObject, TurnPhaseTurnsAndRaisesInPlace) {
  Scene S;
  S.ResetScene();
  TSceneObject& O = AddObject(S, 10, 20, 30);
  TMotionFields K;
  K.TurnY = 100;
  K.TurnAngleZ = 90;
  K.TurnDirZ = kDirUp;
  K.TurnTime = 100;
  K.TravelTime = 100;
  AddKey(S, O, K);
  S.StartAnimation(0);
  bool Running = false;
  S.Animate(0, Running);
  S.Animate(50, Running);
  EXPECT_EQ(O.Model->AngleZ, 4500);
  EXPECT_EQ(O.Model->PosY, 70);  // rest position plus 50 whole units
  EXPECT_EQ(O.Model->PosX, 10);
  EXPECT_EQ(O.Model->PosZ, 30);
  EXPECT_FALSE(Running);  // turning in place is not moving
}

// The first key travels X at 50/10 = 5 units per ms. When its 10 ms are exceeded the object takes
// the second key.
TEST(SceneObject, NextKeyPlacesTheObjectAndTheLastKeyHolds) {
  Scene S;
  S.ResetScene();
  TSceneObject& O = AddObject(S);
  TMotionFields K1;
  K1.TravelTime = 10;
  TMotionFields K2;
  K2.X = 50;
  K2.Y = 5;
  K2.Z = 6;
  K2.TurnY = 77;
  K2.TurnTime = 5;
  K2.TravelTime = 300;
  AddKey(S, O, K1);
  TSceneKey& Last = AddKey(S, O, K2);

  S.StartAnimation(0);
  bool Running = false;
  S.Animate(0, Running);
  S.Animate(10, Running);
  EXPECT_EQ(O.Model->PosX, 50);
  S.Animate(11, Running);  // travel time exceeded: the next key
  EXPECT_EQ(O.CurrentKey, &Last);
  EXPECT_EQ(O.Model->PosX, 50);
  EXPECT_EQ(O.Model->PosY, 77);  // the height after its turn phase
  EXPECT_EQ(O.Model->PosZ, 6);
  EXPECT_EQ(O.Track.AccX, 50.0f);  // accumulators carry on
  // Unlike the camera's, this clock restarts at the frame time 11, not at 10 where travel ended.
  EXPECT_EQ(O.Track.TurnStart, 11);
  EXPECT_EQ(O.KeyTravelTime, 300u);

  // Without a successor the last key's travel phase is a pause.
  S.Animate(16, Running);  // turn phase over
  O.Model->PosX = 1234;    // what the track no longer touches stays put
  int32_t AngleZ = O.Model->AngleZ;
  // The 5 ms turn phase ends at 16, so the 300 ms pause runs to 316 and is exceeded at 317.
  for (int32_t T = 17; T <= 316; ++T) S.Animate(T, Running);
  EXPECT_EQ(O.CurrentKey, &Last);
  EXPECT_EQ(O.Model->PosX, 1234);
  S.Animate(317, Running);
  EXPECT_EQ(O.CurrentKey, nullptr);
  for (int32_t T = 318; T < 400; ++T) S.Animate(T, Running);
  EXPECT_EQ(O.Model->PosX, 1234);
  EXPECT_EQ(O.Model->AngleZ, AngleZ);
}

// A camera travelling for 100 s is present in every case. In the no-object case Running still
// stays false, so the camera's travel does not set it; only travel by an object does.
TEST(SceneObject, RunningBecomesTrueOnlyWhenAnObjectTravels) {
  struct Case {
    const char* What;
    bool Travels;
    bool Turns;
    bool Initial;
    bool Expected;
  };
  const std::vector<Case> Cases = {
      {"travelling object", true, false, false, true},
      {"turning object", false, true, false, false},
      {"no object", false, false, false, false},
      {"already running", false, false, true, true},
  };
  for (const Case& C : Cases) {
    Scene S;
    S.ResetScene();
    TMotionFields Camera;
    Camera.TravelTime = 100000;
    AddCamera(S, Camera);
    if (C.Travels || C.Turns) {
      TSceneObject& O = AddObject(S);
      TMotionFields K;
      // A TurnTime of 100000 keeps the object in its turn phase for the whole test; with 0 its
      // travel phase begins at once.
      K.TurnTime = C.Turns ? 100000 : 0;
      K.TravelTime = 100000;
      AddKey(S, O, K);
    }
    S.StartAnimation(0);
    bool Running = C.Initial;
    S.Animate(0, Running);
    EXPECT_EQ(Running, C.Initial) << C.What;  // nothing has moved yet
    S.Animate(40, Running);
    EXPECT_EQ(Running, C.Expected) << C.What;
  }
}

// Whatever angles and times the data holds, the engine only ever sees
// angles inside one turn.
TEST(SceneAnimation, OutputAnglesStayInsideOneTurnForAnyData) {
  // The fixed seed makes every round reproducible.
  std::mt19937 Random(12345);
  // The values mix the full 32-bit range, small values, both extremes and values in the degree
  // range, so scaling by 100 and folding meet overflowing inputs.
  auto Any = [&]() -> int32_t {
    switch (Random() % 4) {
      case 0: return static_cast<int32_t>(Random());
      case 1: return static_cast<int32_t>(Random() % 2000) - 1000;
      case 2: return (Random() & 1) ? INT32_MAX : INT32_MIN;
      default: return static_cast<int32_t>(Random() % 720) - 360;
    }
  };
  auto AnyMotion = [&]() {
    TMotionFields M;
    M.X = Any();
    M.Y = Any();
    M.Z = Any();
    M.AngleZ = Any();
    M.AngleY = Any();
    M.AngleX = Any();
    M.TurnAngleZ = Any();
    M.TurnAngleY = Any();
    M.TurnAngleX = Any();
    M.ApproachDirZ = static_cast<uint8_t>(Random() % 3);
    M.ApproachDirY = static_cast<uint8_t>(Random() % 3);
    M.ApproachDirX = static_cast<uint8_t>(Random() % 3);
    M.TurnDirZ = static_cast<uint8_t>(Random() % 3);
    M.TurnDirY = static_cast<uint8_t>(Random() % 3);
    M.TurnDirX = static_cast<uint8_t>(Random() % 3);
    M.TurnY = Any();
    // Times are either under 50 ms, so phases switch often, or any 32-bit value.
    M.TurnTime = (Random() & 1) ? Random() % 50 : Random();
    M.TravelTime = (Random() & 1) ? Random() % 50 : Random();
    return M;
  };
  auto InTurn = [](int32_t A) { return A >= 0 && A < 36000; };

  for (int Round = 0; Round < 20; ++Round) {
    Scene S;
    S.ResetScene();
    for (int I = 0; I < 4; ++I) AddCamera(S, AnyMotion());
    for (int I = 0; I < 3; ++I) {
      TSceneObject& O = AddObject(S, Any(), Any(), Any());
      O.Model->AngleZ = Any();
      O.Model->AngleY = Any();
      O.Model->AngleX = Any();
      for (int K = 0; K < 3; ++K) AddKey(S, O, AnyMotion());
    }
    int32_t Time = Any();
    S.StartAnimation(Time);
    bool Running = true;
    for (int Frame = 0; Frame < 300; ++Frame) {
      const TCameraView& V = S.CameraView;
      // The check also runs once after StartAnimation, before the first Animate.
      ASSERT_TRUE(InTurn(V.CamAngleZ) && InTurn(V.CamAngleY) && InTurn(V.CamAngleX))
          << "round " << Round << " frame " << Frame;
      for (TSceneObject* O = S.FirstObject; O != nullptr; O = O->Next) {
        ASSERT_TRUE(InTurn(O->Model->AngleZ) && InTurn(O->Model->AngleY) && InTurn(O->Model->AngleX))
            << "round " << Round << " frame " << Frame;
      }
      // Most steps are under 60 ms; one in four is any 32-bit value, so the clock can wrap.
      uint32_t Step = (Random() & 3) == 0 ? Random() : Random() % 60;
      // The addition is done unsigned so that wrapping the clock is defined behaviour.
      Time = static_cast<int32_t>(static_cast<uint32_t>(Time) + Step);
      S.Animate(Time, Running);
    }
  }
}

}  // namespace

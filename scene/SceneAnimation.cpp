// Playback of the camera track and the object tracks over time. Rates and
// accumulators are single precision; every product and sum is formed in
// double and rounded once when stored.
#include <cmath>
#include <cstdint>
#include <limits>

#include "scene/vekCamera.h"

namespace {

// Double to float as the hardware rounds it, without the undefined
// conversion of a value beyond the float range: such values become +-inf.
float ToFloat(double Value) {
  // Doubles below this round to at most FLT_MAX, so the cast is defined. At or above it,
  // round-to-nearest gives infinity, and the exact halfway value ties to even, which is 2^128.
  constexpr double kOverflow = 0x1.ffffffp+127;  // halfway between FLT_MAX and 2^128
  if (Value >= kOverflow) return std::numeric_limits<float>::infinity();
  if (Value <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(Value);
}

// Low 32 bits of an integral double. A float of 2^63 or more is a multiple
// of 2^40, so 0 is its true low part; non-finite values also give 0.
uint32_t Low32(double Integral) {
  // The negated test also sends NaN to 0. Going through int64 and uint64 keeps the
  // two's-complement low bits, so -1.0 gives 0xFFFFFFFF.
  if (!(std::fabs(Integral) < 0x1p63)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(Integral)));
}

// Round to nearest, ties to even, into 64 bits; the engine takes the low 32.
int32_t RoundLow32(float Value) {
  // Under the default rounding mode, 2.5f gives 2 and 3.5f gives 4.
  return static_cast<int32_t>(Low32(std::nearbyint(static_cast<double>(Value))));
}

// Round, remainder by a full turn, then folded into 0..35999 so the engine
// can index its tables with it whatever the accumulator holds.
int32_t AngleOutput(float Acc) {
  double Rounded = std::nearbyint(static_cast<double>(Acc));
  if (!std::isfinite(Rounded)) return 0;
  // 36150.4 rounds to 36150, and fmod gives 150. fmod keeps the sign, so -150 stays -150 before
  // WrapAngle.
  return WrapAngle(static_cast<int32_t>(std::fmod(Rounded, 36000.0)));
}

// The single rounding point shared by every accumulator step.
float Advance(float Acc, double Dt, float Rate) {
  return ToFloat(static_cast<double>(Acc) + Dt * static_cast<double>(Rate));
}

// Angle accumulators are raised by one turn when they fall below 0, never
// folded down from above a turn.
float AdvanceAngle(float Acc, double Dt, float Rate) {
  float Next = Advance(Acc, Dt, Rate);
  // Only one turn is added, so -50 becomes 35950, but a step that lands below -36000 stays
  // negative.
  if (Next < 0) Next = ToFloat(static_cast<double>(Next) + 36000.0);
  return Next;
}

// The product is formed in unsigned arithmetic so overflow wraps instead of being undefined; 90
// becomes 9000.
int32_t Times100(int32_t Angle) {
  return static_cast<int32_t>(static_cast<uint32_t>(Angle) * 100u);
}

// Only the six angles change; positions and TurnY keep their units. A second call would scale by
// 100 again.
void ScaleAngles(TMotionFields& M) {
  M.AngleZ = Times100(M.AngleZ);
  M.AngleY = Times100(M.AngleY);
  M.AngleX = Times100(M.AngleX);
  M.TurnAngleZ = Times100(M.TurnAngleZ);
  M.TurnAngleY = Times100(M.TurnAngleY);
  M.TurnAngleX = Times100(M.TurnAngleX);
}

// The six clock fields are kept. Every other field takes the value a default-constructed
// TTrackState has.
void ClearRatesAndAccumulators(TTrackState& S) {
  TTrackState Zero;
  Zero.TurnStart = S.TurnStart;
  Zero.TurnElapsed = S.TurnElapsed;
  Zero.TravelStart = S.TravelStart;
  Zero.TravelElapsed = S.TravelElapsed;
  Zero.TurnLast = S.TurnLast;
  Zero.TravelLast = S.TravelLast;
  S = Zero;
}

// Every rate is zeroed first, so a null entry or zero phase times leave that motion still. Turn
// rates aim at E's own turn targets. Travel rates need a next entry N, head for N's position and
// angles, and use N's approach directions.
void PrepareRates(TTrackState& S, const TMotionFields* E, const TMotionFields* N) {
  S.TravelRateX = S.TravelRateY = S.TravelRateZ = 0;
  S.TravelRateAngleZ = S.TravelRateAngleY = S.TravelRateAngleX = 0;
  S.TurnRateY = S.TurnRateAngleZ = S.TurnRateAngleY = S.TurnRateAngleX = 0;
  if (E == nullptr) return;
  if (E->TurnTime > 0) {
    S.TurnRateY = LinearRate(E->Y, E->TurnY, E->TurnTime);
    S.TurnRateAngleZ = AngleRate(E->TurnDirZ, E->AngleZ, E->TurnAngleZ, E->TurnTime);
    S.TurnRateAngleY = AngleRate(E->TurnDirY, E->AngleY, E->TurnAngleY, E->TurnTime);
    S.TurnRateAngleX = AngleRate(E->TurnDirX, E->AngleX, E->TurnAngleX, E->TurnTime);
  }
  if (E->TravelTime > 0 && N != nullptr) {
    uint32_t D = E->TravelTime;
    S.TravelRateX = LinearRate(E->X, N->X, D);
    S.TravelRateZ = LinearRate(E->Z, N->Z, D);
    // The travel phase starts where the turn phase ended, if there was one.
    bool Turned = E->TurnTime > 0;
    S.TravelRateY = LinearRate(Turned ? E->TurnY : E->Y, N->Y, D);
    S.TravelRateAngleZ = AngleRate(N->ApproachDirZ, Turned ? E->TurnAngleZ : E->AngleZ, N->AngleZ, D);
    S.TravelRateAngleY = AngleRate(N->ApproachDirY, Turned ? E->TurnAngleY : E->AngleY, N->AngleY, D);
    S.TravelRateAngleX = AngleRate(N->ApproachDirX, Turned ? E->TurnAngleX : E->AngleX, N->AngleX, D);
  }
}

// Shared part of the turn step: returns false when no time has passed.
bool TurnAdvance(TTrackState& S, bool FloatDt) {
  // Unsigned subtraction gives the right delta even when the clock wraps. TurnLast moves up before
  // the zero test, so a zero step is simply skipped.
  uint32_t Dt = S.TurnElapsed - S.TurnLast;
  S.TurnLast = S.TurnElapsed;
  if (Dt == 0) return false;
  // The camera passes true and rounds the delta to float first; that rounding is exact up to 2^24.
  // Objects pass false and use the delta as it is.
  double D = FloatDt ? static_cast<double>(static_cast<float>(Dt)) : static_cast<double>(Dt);
  S.AccY = Advance(S.AccY, D, S.TurnRateY);
  S.TurnAccZ = AdvanceAngle(S.TurnAccZ, D, S.TurnRateAngleZ);
  S.TurnAccY = AdvanceAngle(S.TurnAccY, D, S.TurnRateAngleY);
  S.TurnAccX = AdvanceAngle(S.TurnAccX, D, S.TurnRateAngleX);
  // The travel phase then starts from the angles the turn reached.
  S.TravelAccZ = S.TurnAccZ;
  S.TravelAccY = S.TurnAccY;
  S.TravelAccX = S.TurnAccX;
  return true;
}

bool TravelAdvance(TTrackState& S, bool FloatDt) {
  uint32_t Dt = S.TravelElapsed - S.TravelLast;
  S.TravelLast = S.TravelElapsed;
  if (Dt == 0) return false;
  double D = FloatDt ? static_cast<double>(static_cast<float>(Dt)) : static_cast<double>(Dt);
  S.AccX = Advance(S.AccX, D, S.TravelRateX);
  S.AccY = Advance(S.AccY, D, S.TravelRateY);
  S.AccZ = Advance(S.AccZ, D, S.TravelRateZ);
  S.TravelAccZ = AdvanceAngle(S.TravelAccZ, D, S.TravelRateAngleZ);
  S.TravelAccY = AdvanceAngle(S.TravelAccY, D, S.TravelRateAngleY);
  S.TravelAccX = AdvanceAngle(S.TravelAccX, D, S.TravelRateAngleX);
  return true;
}

// Moves the engine position by the whole units the accumulator has gained;
// the fraction stays behind.
void ApplyWholeUnits(float Acc, float& Applied, int32_t& Pos) {
  // With Acc 12.7 and Applied 10, D is 2.7, so Pos gains 2, Applied becomes 12, and 0.7 waits. A D
  // of -1.5 truncates to -1. NaN fails the test and moves nothing.
  float D = ToFloat(static_cast<double>(Acc) - static_cast<double>(Applied));
  if (!(std::fabs(D) >= 1.0f)) return;
  double Step = std::trunc(static_cast<double>(D));
  // Adding Low32 as unsigned lets a negative step wrap into a subtraction.
  Pos = static_cast<int32_t>(static_cast<uint32_t>(Pos) + Low32(Step));
  Applied = ToFloat(static_cast<double>(Applied) + Step);
}

void UpdateTrackClock(TTrackState& S, int32_t Time, uint32_t TurnTime, uint32_t TravelTime,
                      uint32_t* Overshoot) {
  // While the turn phase runs, TravelStart follows Time, so travel counts from the last update
  // made in the turn phase.
  if (S.TurnElapsed < TurnTime) {
    S.TurnElapsed = static_cast<uint32_t>(Time) - static_cast<uint32_t>(S.TurnStart);
    S.TravelStart = Time;
  } else {
    S.TravelElapsed = static_cast<uint32_t>(Time) - static_cast<uint32_t>(S.TravelStart);
    // Overshoot is how far travel ran past TravelTime. Animate subtracts it to start the next
    // camera on time.
    if (Overshoot != nullptr) {
      *Overshoot = S.TravelElapsed > TravelTime ? S.TravelElapsed - TravelTime : 0;
    }
  }
}

}  // namespace

// From, To and Duration are each rounded to float, then subtracted and divided in double. From 0
// to 1000 over 500 gives 2 per time unit.
float LinearRate(int32_t From, int32_t To, uint32_t Duration) {
  if (Duration == 0) return 0;
  double F = static_cast<float>(From);
  double T = static_cast<float>(To);
  double D = static_cast<float>(Duration);
  return ToFloat((T - F) / D);
}

float AngleRate(uint8_t Dir, int32_t From, int32_t To, uint32_t Duration) {
  if (Duration == 0 || From == To) return 0;
  double F = static_cast<float>(From);
  double T = static_cast<float>(To);
  double D = static_cast<float>(Duration);
  // For kDirUp, 35000 to 1000 wraps upward, giving (36000-34000)/D = 2000/D.
  if (Dir == kDirUp) return ToFloat(To > From ? (T - F) / D : (36000.0 - (F - T)) / D);
  // For kDirDown, 1000 to 35000 wraps downward, giving -2000/D. Any other Dir gives 0, as does
  // From equal to To.
  if (Dir == kDirDown) return ToFloat(To > From ? -(36000.0 - (T - F)) / D : -(F - T) / D);
  return 0;
}

// Zeroing elapsed and last together means the first clock update yields the full time since Time
// as the step.
void Scene::StartClock(TTrackState& Track, int32_t Time) {
  Track.TurnStart = Time;
  Track.TravelStart = Time;
  Track.TurnElapsed = 0;
  Track.TravelElapsed = 0;
  Track.TurnLast = 0;
  Track.TravelLast = 0;
}

void Scene::StartClock(TSceneObject& Object, int32_t Time) {
  StartClock(Object.Track, Time);
  if (Object.CurrentKey != nullptr) {
    // Animate and UpdateClock compare against these cached durations, not the key itself. With no
    // current key they keep their earlier values.
    Object.KeyTurnTime = Object.CurrentKey->TurnTime;
    Object.KeyTravelTime = Object.CurrentKey->TravelTime;
  }
}

void Scene::UpdateCameraClock(int32_t Time) {
  if (CurrentCamera == nullptr) return;
  UpdateTrackClock(CameraTrack, Time, CurrentCamera->TurnTime, CurrentCamera->TravelTime,
                   &Overshoot);
}

void Scene::UpdateClock(TSceneObject& Object, int32_t Time) {
  UpdateTrackClock(Object.Track, Time, Object.KeyTurnTime, Object.KeyTravelTime, nullptr);
}

void Scene::PrepareCamera() {
  const TSceneCamera* E = CurrentCamera;
  // The rates target the following camera, which may be null; then only turn rates can be nonzero.
  PrepareRates(CameraTrack, E, E != nullptr ? E->Next : nullptr);
  if (E == nullptr) return;
  TTrackState& S = CameraTrack;
  // Turn and travel angle accumulators start alike at the camera's own angles.
  S.AccX = static_cast<float>(E->X);
  S.AccY = static_cast<float>(E->Y);
  S.AccZ = static_cast<float>(E->Z);
  S.TravelAccZ = S.TurnAccZ = static_cast<float>(E->AngleZ);
  S.TravelAccY = S.TurnAccY = static_cast<float>(E->AngleY);
  S.TravelAccX = S.TurnAccX = static_cast<float>(E->AngleX);
}

void Scene::PrepareKey(TSceneObject& Object) {
  const TSceneKey* E = Object.CurrentKey;
  PrepareRates(Object.Track, E, E != nullptr ? E->Next : nullptr);
}

void Scene::TurnStep() {
  if (!TurnAdvance(CameraTrack, true)) return;
  // Only Y and the angles change during a turn.
  CameraView.CamY = RoundLow32(CameraTrack.AccY);
  CameraView.CamAngleZ = AngleOutput(CameraTrack.TurnAccZ);
  CameraView.CamAngleY = AngleOutput(CameraTrack.TurnAccY);
  CameraView.CamAngleX = AngleOutput(CameraTrack.TurnAccX);
}

void Scene::TravelStep() {
  if (!TravelAdvance(CameraTrack, true)) return;
  CameraView.CamX = RoundLow32(CameraTrack.AccX);
  CameraView.CamY = RoundLow32(CameraTrack.AccY);
  CameraView.CamZ = RoundLow32(CameraTrack.AccZ);
  CameraView.CamAngleZ = AngleOutput(CameraTrack.TravelAccZ);
  CameraView.CamAngleY = AngleOutput(CameraTrack.TravelAccY);
  CameraView.CamAngleX = AngleOutput(CameraTrack.TravelAccX);
}

void Scene::TurnStep(TSceneObject& Object) {
  TTrackState& S = Object.Track;
  if (!TurnAdvance(S, false)) return;
  T3DObject* M = Object.Model;
  if (M == nullptr) return;
  // Object angles are set outright, while Y moves only by whole units through ApplyWholeUnits.
  M->AngleZ = AngleOutput(S.TurnAccZ);
  M->AngleY = AngleOutput(S.TurnAccY);
  M->AngleX = AngleOutput(S.TurnAccX);
  ApplyWholeUnits(S.AccY, Object.AppliedY, M->PosY);
}

void Scene::TravelStep(TSceneObject& Object) {
  TTrackState& S = Object.Track;
  if (!TravelAdvance(S, false)) return;
  // Any time passed in travel marks the objects busy, even when no model is attached.
  ObjectsIdle = false;
  T3DObject* M = Object.Model;
  if (M == nullptr) return;
  M->AngleZ = AngleOutput(S.TravelAccZ);
  M->AngleY = AngleOutput(S.TravelAccY);
  M->AngleX = AngleOutput(S.TravelAccX);
  ApplyWholeUnits(S.AccX, Object.AppliedX, M->PosX);
  ApplyWholeUnits(S.AccY, Object.AppliedY, M->PosY);
  ApplyWholeUnits(S.AccZ, Object.AppliedZ, M->PosZ);
}

void Scene::NextCamera(int32_t Time) {
  // The next camera may be null; Animate then sets Running to false on its next call.
  if (CurrentCamera != nullptr) CurrentCamera = CurrentCamera->Next;
  StartClock(CameraTrack, Time);
  PrepareCamera();
}

void Scene::NextKey(TSceneObject& Object, int32_t Time) {
  if (Object.CurrentKey != nullptr) Object.CurrentKey = Object.CurrentKey->Next;
  StartClock(Object, Time);
  PrepareKey(Object);
  const TSceneKey* K = Object.CurrentKey;
  if (K == nullptr || Object.Model == nullptr) return;
  // The model jumps to the key's X and Z, and to the Y travel starts from: TurnY when the key
  // turns.
  Object.Model->PosX = K->X;
  Object.Model->PosY = K->TurnTime > 0 ? K->TurnY : K->Y;
  Object.Model->PosZ = K->Z;
}

void Scene::StartAnimation(int32_t Time) {
  // The data holds whole degrees; from here on angles are hundredths.
  for (TSceneObject* Object = FirstObject; Object != nullptr; Object = Object->Next) {
    if (T3DObject* M = Object->Model) {
      M->AngleZ = WrapAngle(Times100(M->AngleZ));
      M->AngleY = WrapAngle(Times100(M->AngleY));
      M->AngleX = WrapAngle(Times100(M->AngleX));
    }
    for (TSceneKey* Key = Object->FirstKey; Key != nullptr; Key = Key->Next) ScaleAngles(*Key);
  }
  for (TSceneCamera* Camera = FirstCamera; Camera != nullptr; Camera = Camera->Next) {
    ScaleAngles(*Camera);
  }

  CurrentCamera = FirstCamera;
  if (CurrentCamera == nullptr) {
    // Without cameras, only Focal is kept; position and angles are 0.
    CameraView = TCameraView{Focal, 0, 0, 0, 0, 0, 0};
  } else {
    const TSceneCamera& C = *CurrentCamera;
    CameraView = TCameraView{Focal,
                             C.X,
                             C.Y,
                             C.Z,
                             WrapAngle(C.AngleZ),
                             WrapAngle(C.AngleY),
                             WrapAngle(C.AngleX)};
  }
  StartClock(CameraTrack, Time);
  PrepareCamera();

  for (TSceneObject* Object = FirstObject; Object != nullptr; Object = Object->Next) {
    Object->CurrentKey = Object->FirstKey;
    StartClock(*Object, Time);
  }
  for (TSceneObject* Object = FirstObject; Object != nullptr; Object = Object->Next) {
    if (T3DObject* M = Object->Model) {
      M->PosX = M->BaseX;
      M->PosY = M->BaseY;
      M->PosZ = M->BaseZ;
    }
    // Accumulators and Applied start equal, so ApplyWholeUnits moves a model only once its
    // accumulator has gained a full unit.
    ClearRatesAndAccumulators(Object->Track);
    Object->AppliedX = Object->AppliedY = Object->AppliedZ = 0;
    if (const TSceneKey* K = Object->CurrentKey) {
      PrepareKey(*Object);
      Object->Track.AccX = Object->AppliedX = static_cast<float>(K->X);
      Object->Track.AccY = Object->AppliedY = static_cast<float>(K->Y);
      Object->Track.AccZ = Object->AppliedZ = static_cast<float>(K->Z);
    }
  }
}

// The camera turns while TurnElapsed is below TurnTime and travels while TravelElapsed is at most
// TravelTime, both bounds inclusive for travel. After that the next camera starts at Time minus
// Overshoot. An object whose travel runs past its time starts its next key at Time itself.
void Scene::Animate(int32_t Time, bool& Running) {
  if (FirstCamera != nullptr) {
    if (CurrentCamera == nullptr) {
      Running = false;
    } else {
      UpdateCameraClock(Time);
      const TSceneCamera& C = *CurrentCamera;
      if (CameraTrack.TurnElapsed < C.TurnTime) {
        TurnStep();
      } else if (CameraTrack.TravelElapsed <= C.TravelTime) {
        TravelStep();
      } else {
        // Start the next camera where this travel phase really ended.
        NextCamera(static_cast<int32_t>(static_cast<uint32_t>(Time) - Overshoot));
      }
    }
  }

  // TravelStep clears this for any object that moved in this call.
  ObjectsIdle = true;
  for (TSceneObject* Object = FirstObject; Object != nullptr; Object = Object->Next) {
    if (Object->CurrentKey == nullptr) continue;
    UpdateClock(*Object, Time);
    if (Object->Track.TurnElapsed < Object->KeyTurnTime) {
      TurnStep(*Object);
    } else if (Object->Track.TravelElapsed > Object->KeyTravelTime) {
      NextKey(*Object, Time);
    } else {
      TravelStep(*Object);
    }
  }

  // Running is only ever set true here; it becomes false only when the camera list is used up.
  if (!Running && !ObjectsIdle) Running = true;
}

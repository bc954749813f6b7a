#include "frontends/preview/FreeCamera.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t Wrap(int32_t Hundredths) { return ((Hundredths % 36000) + 36000) % 36000; }

// -18000..17999: a pitch as up or down from level.
int32_t Signed(int32_t Hundredths) {
  const int32_t W = Wrap(Hundredths);
  return W >= 18000 ? W - 36000 : W;
}

double Radians(int32_t Hundredths) { return static_cast<double>(Hundredths) / 100.0 * kPi / 180.0; }

}  // namespace

int32_t WholeDegrees(int32_t Hundredths) {
  const int32_t W = Wrap(Hundredths);
  return ((W + 50) / 100) % 360;
}

void TFreeCamera::StartAt(const TCameraView& View) {
  X = View.CamX;
  Y = View.CamY;
  Z = View.CamZ;
  AngleZ = Wrap(View.CamAngleZ);
  AngleY = Wrap(View.CamAngleY);
  AngleX = Signed(View.CamAngleX);
}

void TFreeCamera::Look(int32_t MoveX, int32_t MoveY) {
  AngleY = Wrap(AngleY + MoveX * kLookStep);
  // Looking down is a smaller x angle: the view's forward y is -sin(x).
  const int32_t Pitch = AngleX - MoveY * kLookStep;
  // Already past the limit (a flight may look steeper), a move back is taken.
  if (Pitch > AngleX)
    AngleX = std::min(Pitch, std::max(AngleX, kPitchLimit));
  else
    AngleX = std::max(Pitch, std::min(AngleX, -kPitchLimit));
}

void TFreeCamera::Move(int Forward, int Right, int Up, uint32_t Ms, bool Fast) {
  const double Step = kSpeed * (Fast ? kFastFactor : 1.0) * static_cast<double>(Ms) / 1000.0;
  const double Yaw = Radians(AngleY), Pitch = Radians(AngleX);
  // The engine turns the world by y, then x: its forward axis in the world.
  X += Step * (Forward * std::cos(Pitch) * std::sin(Yaw) + Right * std::cos(Yaw));
  Y += Step * (Forward * -std::sin(Pitch) - Up);
  Z += Step * (Forward * std::cos(Pitch) * std::cos(Yaw) - Right * std::sin(Yaw));
}

TCameraView TFreeCamera::View(int32_t Focal) const {
  return TCameraView{Focal,
                     static_cast<int32_t>(std::lrint(X)),
                     static_cast<int32_t>(std::lrint(Y)),
                     static_cast<int32_t>(std::lrint(Z)),
                     Wrap(AngleZ),
                     Wrap(AngleY),
                     Wrap(AngleX)};
}

TCameraPlace TFreeCamera::Place() const {
  const TCameraView V = View(0);
  return TCameraPlace{V.CamX, V.CamY, V.CamZ, WholeDegrees(AngleZ), WholeDegrees(AngleY), WholeDegrees(AngleX)};
}

void TFreeCamera::SnapTo(const TCameraPlace& P) {
  X = P.X;
  Y = P.Y;
  Z = P.Z;
  AngleZ = P.AngleZ * 100;
  AngleY = P.AngleY * 100;
  AngleX = Signed(P.AngleX * 100);
}

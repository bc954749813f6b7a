// FreeCamera: the preview's own camera, flown by the author with the mouse
// and the keys, apart from the show's flight. It starts where the flight's
// view is; its place is kept in fractions of a world unit so slow moves add
// up, and its angles in hundredths of a degree as the engine takes them.
#pragma once

#include <cstdint>

#include "engine/vek3De.h"
#include "tools/archive/SceneTextEdit.h"

struct TFreeCamera {
  // World units per second, and the factor with Shift held.
  static constexpr double kSpeed = 400.0, kFastFactor = 4.0;
  // Hundredths of a degree per pixel the mouse moves.
  static constexpr int32_t kLookStep = 20;
  // The camera never tips over: up or down at most this far.
  static constexpr int32_t kPitchLimit = 8900;

  double X = 0, Y = 0, Z = 0;
  int32_t AngleZ = 0, AngleY = 0, AngleX = 0;  // AngleX -18000..17999

  void StartAt(const TCameraView& View);
  // Mouse moved by MoveX, MoveY pixels: right turns right, down looks down.
  void Look(int32_t MoveX, int32_t MoveY);
  // Forward, Right and Up each -1, 0 or 1, for Ms milliseconds. Forward is
  // where the camera looks; right and up stay level with the world (y runs
  // down, so up lowers y).
  void Move(int Forward, int Right, int Up, uint32_t Ms, bool Fast);
  TCameraView View(int32_t Focal) const;
  // Whole units and degrees, as scene.toml holds them.
  TCameraPlace Place() const;
  // Stands exactly at Place (after it was written).
  void SnapTo(const TCameraPlace& Place);
};

// A view's angles (hundredths) as whole degrees 0..359, rounded.
int32_t WholeDegrees(int32_t Hundredths);

// The scene of the show: a flight over a child's play table with a toy town
// of wooden blocks, a toy car doing its rounds, a rolling marble and the
// things a child leaves on a table. The view turns in place and travels
// between cameras; every object plays keys that follow the cameras one to one.
//
// How the set is laid out for the engine: the engine turns an object about
// the camera's position, not about the object's own origin. So that blocks
// can tumble and the marble can roll about their own middles, every camera
// stands at the origin and only turns, and each object's keys carry the
// table's motion relative to the camera plus the object's own. A camera's
// turn phase turns the view about its position; the eye lies 400 units
// behind it, so a turn swings the eye around that point.
#pragma once

#include <cstdint>

#include "tools/writers/SceneWriter.h"

// Milliseconds from the start of the scene part (song position 3, row 0):
// the scene runs for ten patterns of 64 rows at 120 ms a row.
constexpr int32_t kSceneRowMs = 120;
constexpr int32_t kScenePatternMs = 64 * kSceneRowMs;
constexpr int32_t kSceneLengthMs = 10 * kScenePatternMs;                 // to position 13
constexpr int32_t kChildRevealMs = 9 * kScenePatternMs + 16 * kSceneRowMs;  // position 12, row 16

TSceneData MakeShowScene();

// The play: the module rendered into sound, with the song's position marked
// along it; where it stands for the sound being heard; its start and stop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/midas/MidasLibrary.h"

// Renders Frames frames of the play into Out and publishes where the song
// is along the way. Called with RenderLock held, on the mixer's thread, the
// output's or the caller's offline. False when nothing plays (Out is
// silence then).
bool RenderLocked(int16_t* Out, size_t Frames);
// Renders for the offline capture: nothing is heard, the status is the
// latest mark.
void RenderOffline(int16_t* Out, size_t Frames);

// The mark of the sound being heard at Now (offline: of the last sound
// rendered).
TMark MarkAt(TMidasClock::time_point Now);

// Empties the ring and forgets what was heard: a play starts or stops.
// Follow: the show's clock follows the new play's sound. Called with
// RenderLock held.
void ResetPlayLocked(const TMark& Start, bool Follow);
// Ends the play; where it stood stays the status, the clock goes on with
// the wall.
void StopPlay();

// The music's sound through SDL2's audio device.
#pragma once

#include <memory>

#include "services/midas/MidasAudioOutput.h"

// An output on SDL2's default audio device (SDL_AUDIODRIVER chooses the
// driver; "dummy" consumes the sound at the real pace without a device).
std::unique_ptr<TMidasAudioOutput> MakeSdlAudioOutput();

// Makes background play use SDL2's audio; call once before the music starts.
void MIDASuseSdlAudio();

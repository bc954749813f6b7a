// The music's sound through a PulseAudio server's own API (PipeWire's pulse
// layer serves the same), with the server's own figure for when each
// stretch of it is heard.
#pragma once

#include <memory>

#include "services/midas/MidasAudioOutput.h"

// An output on the default sink of the server that PULSE_SERVER or the
// desktop names. Open fails, with the reason, when no server answers; it
// never starts one.
std::unique_ptr<TMidasAudioOutput> MakePulseAudioOutput();

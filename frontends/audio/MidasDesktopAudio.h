// The desktop program's sound: the sound server's own output where one
// answers, else SDL's.
#pragma once

#include "services/midas/MidasAudioOutput.h"

// Makes background play use the best output there is, chosen when the music
// starts: on a system with PulseAudio (or PipeWire's pulse layer) that
// answers, its own output, which knows when each sample is heard; else
// SDL's, whose times are estimates. SDL_AUDIODRIVER naming another driver
// than pulseaudio chooses SDL's output. Call once before the music starts.
void MIDASuseDesktopAudio();

// "PulseAudio", "SDL" or "" (none opened yet): the output that plays.
const char* DesktopAudioOutputName();

// Background play's sound on its way to the output: the outputs' pulls, the
// ring the library's own thread mixes ahead into, and the silent output
// taking over from a device that went away.
#pragma once

#include <memory>
#include <string>

#include "services/midas/MidasLibrary.h"

// Frames per turn of the mixer (10.7 ms at 48 kHz).
constexpr size_t kMixChunk = 512;

// Opens Output with a pull of its own; a pull of an earlier output gets
// silence from now on.
bool OpenOutput(TMidasAudioOutput& Output, std::string& Error);
// The silent output background play falls back to.
std::unique_ptr<TMidasAudioOutput> MakeSilent();
// Starts the mixer's thread (background play with a ring).
void StartMixer(TLibrary& Lib);
// Ends background play's thread and outputs.
void CloseOutputs(TLibrary& Lib);

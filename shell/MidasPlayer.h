// MidasPlayer: the show's binding to the music library. It starts the
// library, plays the module in the background with looping on, reads the
// song's order position and row once per frame, and stops everything at the
// end. Any failure of the library ends the process with exit code 3.
#pragma once

#include <cstdint>
#include <string>

#include "services/midas/midasdll.h"

extern bool MusicPlaying;                   // a module is playing
extern MIDASmodule ModuleHandle;            // the loaded module
extern MIDASmodulePlayHandle PlayHandle;    // the playing instance
extern MIDASplayStatus PlayStatus;          // the last status reading
extern uint32_t SongPosition;               // order position of the last reading, from 0
extern uint32_t SongRow;                    // row of the last reading, from 0

// Starts the library and plays FileName; on any failure MusicError.
void StartMusic(const std::string& FileName);
// Stops and frees the module and the library; nothing when no module plays.
void StopMusic();
// Refreshes SongPosition and SongRow; nothing when no module plays.
void UpdateMusicStatus();
// Writes the library's last error to standard output, closes the library
// and ends the process with exit code 3.
[[noreturn]] void MusicError();

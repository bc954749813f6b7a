/*
 * Wraps the music library: StartMusic must run first, starting the library, background playback
 * and the module, and setting MusicPlaying only once all succeed. UpdateMusicStatus then copies
 * the order position and row into the globals each frame, and StopMusic shuts everything down. Any
 * library failure goes through MusicError, which ends the process.
 */
#include "shell/MidasPlayer.h"

#include <cstdio>

#include "services/system/SystemCalls.h"

bool MusicPlaying = false;
MIDASmodule ModuleHandle = 0;
MIDASmodulePlayHandle PlayHandle = 0;
MIDASplayStatus PlayStatus = {};
uint32_t SongPosition = 0;
uint32_t SongRow = 0;

void StartMusic(const std::string& FileName) {
  MIDASstartup();
  if (!MIDASinit()) MusicError();
  if (!MIDASstartBackgroundPlay(0)) MusicError();
  ModuleHandle = MIDASloadModule(FileName.c_str());
  if (ModuleHandle == 0) MusicError();
  // The second argument 1 makes the module loop.
  PlayHandle = MIDASplayModule(ModuleHandle, 1);
  if (PlayHandle == 0) MusicError();
  MusicPlaying = true;
}

void StopMusic() {
  if (!MusicPlaying) return;
  // Cleared first: a second call, or one after a failure below, does nothing.
  MusicPlaying = false;
  if (!MIDASstopModule(PlayHandle)) MusicError();
  if (!MIDASfreeModule(ModuleHandle)) MusicError();
  if (!MIDASstopBackgroundPlay()) MusicError();
  if (!MIDASclose()) MusicError();
}

void UpdateMusicStatus() {
  // With no module playing, SongPosition and SongRow keep their last values, 0 before any start.
  if (!MusicPlaying) return;
  MIDASgetPlayStatus(PlayHandle, &PlayStatus);
  SongRow = PlayStatus.row;
  SongPosition = PlayStatus.position;
}

void MusicError() {
  std::fputs("MIDAS error: ", stdout);
  std::fputs(MIDASgetErrorMessage(MIDASgetLastError()), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  MIDASclose();
  Halt(3);
}

// `kelvra --capture PATH`: the show made offline into a directory of frames,
// a video or nowhere, with a progress bar on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/DemoKelvraArgs.h"

struct TCaptureCommand {
  std::string Path;  // a directory; a .mp4, .mkv or .webm video; or /dev/null
  int32_t Resolution = 4;
  int32_t FrameWidth = 0, FrameHeight = 0;  // the size that goes with kOwnSizeIndex
  bool Lossless = false;                     // a .mkv in FFV1 and FLAC
  int32_t Fps = 60;
  int32_t MaxSeconds = 600;
  uint32_t StartPosition = 0;
  std::vector<int64_t> Frames;  // a directory capture writes only these frames as PNG; empty: all
  bool Progress = true;
  // Whether standard error is a terminal (the bar is redrawn on one line)
  // or not (a line every ten seconds); -1: ask the system.
  int ProgressOnTerminal = -1;
};

// Exit codes of a capture beside the show's own start-up codes.
constexpr int kCaptureNotReached = 65;   // the song did not reach the start position
constexpr int kCaptureNothing = 66;      // the show closed during its set-up
constexpr int kCaptureNoFfmpeg = 69;     // a video was asked for and ffmpeg is missing
constexpr int kCaptureCannotCreate = 73; // the output cannot be made
constexpr int kCaptureWriteFailed = 74;  // writing or encoding failed on the way

// The capture that a command line with --capture asks for.
TCaptureCommand CaptureCommandFrom(const TCommandLine& Args);

// Runs the capture in the current directory (where the show's files are) and
// returns the exit code.
int RunCaptureProgram(const TCaptureCommand& Command);

// The song time in milliseconds at which order position Position starts in
// the music file, or -1 when the file cannot be read or has no such position.
int64_t SongMsAtPosition(const std::string& MusicFile, uint32_t Position);

// The program's command line. With no arguments the show asks its start menu
// as it always has; the options answer it beforehand or adjust the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/FramePlacement.h"

enum class TWindowChoice : uint8_t { Ask, Windowed, FullScreen };

struct TCommandLine {
  int32_t Resolution = -1;  // row of the resolution table; -1: ask the start menu
  // The frame's size when Resolution is kOwnSizeIndex (a size beyond the table).
  int32_t FrameWidth = 0, FrameHeight = 0;
  TWindowChoice Window = TWindowChoice::Ask;
  std::string DataDirectory;  // empty: the current directory
  bool NoDialogs = false;
  bool Help = false;
  bool Version = false;
  int32_t Scale = 1;               // windowed frame enlarged this many times
  bool FullScreenDesktop = false;  // full screen without a mode change
  TScaling Scaling = TScaling::Sharp;  // how an enlarged frame fills its window or screen
  std::optional<TAspect> Aspect;       // empty: 4:3 in full screen, square in a window
  bool NoVsync = false;
  int32_t Threads = 0;  // threads that draw each frame; 0: one for each processor core
  // --capture: the show made offline into CapturePath (no window, no sound).
  std::string CapturePath;
  int32_t Fps = 60;                // frames per second of a capture
  int32_t MaxSeconds = 600;        // seconds of show time a capture keeps at most
  int32_t StartPosition = 0;       // order position the show starts at
  std::vector<int32_t> CaptureFrames;  // --frames: only these frames as PNG; empty: all
  bool Lossless = false;               // --lossless: a .mkv capture in FFV1 and FLAC
  bool FpsGiven = false, MaxSecondsGiven = false, ScalingGiven = false;
  // --watch: the live preview of the data folder.
  bool Watch = false;
};

struct TParseResult {
  bool Ok = true;
  std::string Error;  // one line naming the argument
};

TParseResult ParseCommandLine(int Argc, const char* const* Argv, TCommandLine& Out);
std::string UsageText();
// The usage of a program that only captures (the web capture): the options
// that a capture takes.
std::string CaptureUsageText(const std::string& Program);
std::string VersionText();
// Writes the help (Usage) or the version to standard output when the command
// line asks for one; true when it did, and the program then ends.
bool AnswerHelpOrVersion(const TCommandLine& Args, const std::string& Usage);
// Exit code of a command line the program cannot take.
inline constexpr int kBadArgumentsExit = 64;
// Names what is wrong with the command line and gives the usage (Usage) on
// standard error; returns kBadArgumentsExit.
int RefuseArguments(const std::string& Error, const std::string& Usage);

// The show opens its files by name in the current directory: enters
// Args.DataDirectory when one was given, after making a relative capture
// path absolute, so that it still names a place seen from where the program
// was started. False, with Error, when the directory cannot be entered.
bool EnterDataDirectory(TCommandLine& Args, std::string& Error);

// The web capture's entry: the show made offline under Node.js, from the same
// core and capture loop as the native program's --capture, with the real
// file system. It takes the native capture's options and gives the same
// progress line, files and exit codes; videos, which need the ffmpeg program,
// are left to the native program.
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "frontends/capture/CaptureProgram.h"
#include "frontends/capture/CaptureSinks.h"
#include "shell/DemoKelvraArgs.h"

namespace {

constexpr const char* kProgram = "kelvra-capture.mjs";

// The file system layer takes every standard stream for a terminal; Node
// knows better.
EM_JS(int, StandardErrorIsTerminal, (), { return process.stderr.isTTY ? 1 : 0; });

int BadArguments(const std::string& Error) { return RefuseArguments(Error, CaptureUsageText(kProgram)); }

}  // namespace

int main(int argc, char** argv) {
  TCommandLine args;
  const TParseResult parsed = ParseCommandLine(argc, argv, args);
  if (!parsed.Ok) return BadArguments(parsed.Error);
  if (AnswerHelpOrVersion(args, CaptureUsageText(kProgram))) return 0;
  if (args.CapturePath.empty()) return BadArguments("--capture DIR is needed: this program only makes captures");
  if (!VideoContainer(args.CapturePath).empty()) {
    std::fprintf(stderr,
                 "kelvra: a video needs the ffmpeg program, which the web capture cannot start; capture into a "
                 "directory here, or make the video with the native program (kelvra --capture %s)\n",
                 args.CapturePath.c_str());
    return kCaptureNoFfmpeg;
  }
  std::string error;
  if (!EnterDataDirectory(args, error)) return BadArguments(error);
  TCaptureCommand command = CaptureCommandFrom(args);
  command.ProgressOnTerminal = StandardErrorIsTerminal();
  return RunCaptureProgram(command);
}

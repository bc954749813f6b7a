// The program entry: reads the command line, starts the front end, creates
// the main form (which asks the start menu), sets it up and runs the message
// loop until the form closes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/sdl/SdlPlatform.h"
#include "shell/DemoKelvraArgs.h"
#include "shell/DemoKelvraMain.h"

namespace {

constexpr int kUsageExit = 64;

int BadArguments(const std::string& Error) {
  std::fprintf(stderr, "kelvra: %s\n%s", Error.c_str(), UsageText().c_str());
  return kUsageExit;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine args;
  const TParseResult parsed = ParseCommandLine(argc, argv, args);
  if (!parsed.Ok) return BadArguments(parsed.Error);
  if (args.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (args.Version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  // The show opens its files by name in the current directory.
  if (!args.DataDirectory.empty() && chdir(args.DataDirectory.c_str()) != 0)
    return BadArguments("--data: cannot enter '" + args.DataDirectory + "': " + std::strerror(errno));

  TPlatformOptions options;
  options.NoDialogs = args.NoDialogs;
  options.Scale = args.Scale;
  options.FullScreenDesktop = args.FullScreenDesktop;
  options.NoVsync = args.NoVsync;
  options.Resolution = args.Resolution;
  options.Window = args.Window;
  std::string error;
  if (!StartPlatform(options, error)) {
    std::fprintf(stderr, "kelvra: %s\n", error.c_str());
    return 1;
  }

  {
    auto form = std::make_unique<TfrmKelvra>();
    form->SetUp();
    RunApplication(*form);
  }
  StopPlatform();
  return 0;
}

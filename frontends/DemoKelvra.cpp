// The program entry: reads the command line, starts the front end, creates
// the main form (which asks the start menu), sets it up and runs the message
// loop until the form closes.
#include <cstdio>
#include <memory>
#include <string>

#include "frontends/audio/MidasDesktopAudio.h"
#include "frontends/capture/CaptureProgram.h"
#include "frontends/preview/ShowPreview.h"
#include "frontends/sdl/SdlPlatform.h"
#include "frontends/threads/BandPool.h"
#include "services/system/SystemCalls.h"
#include "services/system/SystemFiles.h"
#include "shell/Capture.h"
#include "shell/DataLocation.h"
#include "shell/DemoKelvraArgs.h"
#include "shell/DemoKelvraMain.h"
#include "shell/MidasPlayer.h"

namespace {

// The command line's options, then the preview's keys.
std::string ProgramUsage() {
  std::string text = UsageText() + "\nKeys of the preview (--watch):\n";
  for (const std::string& line : PreviewKeys()) text += "  " + line + "\n";
  return text;
}

int BadArguments(const std::string& Error) { return RefuseArguments(Error, ProgramUsage()); }

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the program was most likely started from the desktop.
  if (argc <= 1) CloseOwnConsole();
  TCommandLine args;
  const TParseResult parsed = ParseCommandLine(argc, argv, args);
  if (!parsed.Ok) return BadArguments(parsed.Error);
  if (AnswerHelpOrVersion(args, ProgramUsage())) return 0;
  if (!args.Watch) {
    const TDataLocation data = LocateShowData(args.DataDirectory, RunningProgramFile());
    if (!data.Found) std::fputs(MissingDataMessage(data).c_str(), stderr);
    args.DataDirectory = data.Directory;
  }
  std::string error;
  if (!EnterDataDirectory(args, error)) return BadArguments(error);
  // The preview's folder may hold loose files: they are packed in memory.
  TShowData watched;
  if (args.Watch) {
    watched = ReadShowData(".");
    if (!watched.Ok) {
      for (const std::string& line : watched.Problem) std::fprintf(stderr, "kelvra: %s\n", line.c_str());
      std::fprintf(stderr, "kelvra: --watch: the folder's files do not make a show yet\n");
      return 2;
    }
  }

  UseBandThreads(args.Threads > 0 ? args.Threads : DefaultBandThreads());
  if (!args.CapturePath.empty()) return RunCaptureProgram(CaptureCommandFrom(args));

  TPlatformOptions options;
  options.NoDialogs = args.NoDialogs;
  options.Scale = args.Scale;
  options.FullScreenDesktop = args.FullScreenDesktop;
  options.NoVsync = args.NoVsync;
  options.Scaling = args.Scaling;
  options.Aspect = args.Aspect;
  options.Resolution = args.Resolution;
  options.FrameWidth = args.FrameWidth;
  options.FrameHeight = args.FrameHeight;
  options.Window = args.Window;
  if (!StartPlatform(options, error)) {
    std::fprintf(stderr, "kelvra: %s\n", error.c_str());
    return 1;
  }
  // The song is heard through the sound server's own output or SDL's
  // (silently, where there is neither), and the show's clock follows the
  // sound heard.
  MIDASuseDesktopAudio();
  SetClock(MIDASgetClockMs);

  {
    auto form = std::make_unique<TfrmKelvra>();
    const uint32_t start = static_cast<uint32_t>(args.StartPosition);
    std::unique_ptr<TShowPreview> preview;
    if (args.Watch) {
      preview = std::make_unique<TShowPreview>(*form, ".", std::move(watched));
      preview->InstallLoader();
      form->SetUp();
      if (!form->Closed()) {
        preview->Attach();
        if (start > 0) preview->SeekTo(start);
      }
    } else {
      if (start > 0) PrepareStartAt(start);
      form->SetUp();
      if (start > 0 && !StartAt(*form, start, 60, error)) {
        std::fprintf(stderr, "kelvra: --start-position %u: %s\n", start, error.c_str());
        form->Close();
      }
    }
    RunApplication(*form);
    preview.reset();
    // Nothing may play on once the show has closed: the output's thread
    // would outlive the library it reads from.
    if (MusicPlaying) StopMusic();
  }
  StopPlatform();
  UseBandThreads(1);
  return 0;
}

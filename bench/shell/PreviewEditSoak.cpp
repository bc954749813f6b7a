// preview_edit_soak DIR [CYCLES]: the preview's edits, timed and repeated.
// DIR is an unpacked show prepared as for preview_latency (scene.toml, no
// scene.dat). At 640 x 480 it measures the frame rate with the keys' list
// and the paths over the frame, the time from a camera key (K) and from a
// drag's end to the first presented frame made with the edit, and then runs
// CYCLES rounds (default 334) of a camera key, its undo and a save of
// scene.toml from outside, each one reloaded: about a thousand reloads and
// edits. The process's memory and open files are printed after a warm-up
// and at the end.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "display/vekDIB.h"
#include "frontends/preview/ScenePicking.h"
#include "frontends/preview/ShowPreview.h"
#include "scene/vekCamera.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/MidasPlayer.h"

namespace fs = std::filesystem;
using TClockNow = std::chrono::steady_clock;

namespace {

double MsSince(TClockNow::time_point From, TClockNow::time_point To) {
  return std::chrono::duration<double, std::milli>(To - From).count();
}

long ResidentKb() {
  std::ifstream In("/proc/self/statm");
  long Size = 0, Resident = 0;
  In >> Size >> Resident;
  return Resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenFiles() {
  int Count = 0;
  if (DIR* D = opendir("/proc/self/fd")) {
    while (dirent* E = readdir(D))
      if (E->d_name[0] != '.') ++Count;
    closedir(D);
  }
  return Count - 1;  // the listing's own
}

void Toggle(const std::string& Name, const std::string& A, const std::string& B) {
  std::ifstream In(Name, std::ios::binary);
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  In.close();
  size_t At = Text.find(A);
  if (At != std::string::npos)
    Text.replace(At, A.size(), B);
  else if ((At = Text.find(B)) != std::string::npos)
    Text.replace(At, B.size(), A);
  std::ofstream(Name, std::ios::binary | std::ios::trunc) << Text;
}

void Report(const char* What, std::vector<double> Ms) {
  std::sort(Ms.begin(), Ms.end());
  std::printf("%-22s median %.0f ms, best %.0f ms, worst %.0f ms (%zu)\n", What, Ms[Ms.size() / 2], Ms.front(),
              Ms.back(), Ms.size());
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 2) {
    std::fprintf(stderr, "usage: preview_edit_soak DIR [CYCLES]\n");
    return 64;
  }
  const int Cycles = Argc > 2 ? std::max(1, std::atoi(Argv[2])) : 334;
  fs::current_path(Argv[1]);
  SetStartMenuRunner([](TfrmKelvraStartMenu& Menu) {
    Menu.rgbResolutionItemIndex = 4;
    Menu.chbWindowedChecked = true;
    Menu.btnOkClick();
    return Menu.ModalResult;
  });
  TClockNow::time_point PresentedAt;
  int Presents = 0;
  SetPresentHook([&](TWindowHandle, const void*, int32_t, int32_t, int32_t, int32_t) {
    PresentedAt = TClockNow::now();
    ++Presents;
    return true;
  });
  TShowData Data = ReadShowData(".");
  if (!Data.Ok) {
    for (const std::string& Line : Data.Problem) std::fprintf(stderr, "%s\n", Line.c_str());
    return 1;
  }
  auto Form = std::make_unique<TfrmKelvra>();
  TShowPreview Preview(*Form, ".", std::move(Data));
  Preview.InstallLoader();
  Form->SetUp();
  Preview.Attach();
  Preview.SeekTo(5);
  const std::string Original = [] {
    std::ifstream In("scene.toml", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  }();

  // Frame rate with the keys and the paths over the frame.
  uint16_t Key = 'H';
  Form->FormKeyDown(Key, 0);
  Key = 'P';
  Form->FormKeyDown(Key, 0);
  const int FirstPresent = Presents;
  const auto RateFrom = TClockNow::now();
  while (MsSince(RateFrom, TClockNow::now()) < 3000) Form->DXTimer.Tick(true);
  std::printf("frame rate at %dx%d with the keys and paths shown: %.1f fps\n", Form->FrameWidth, Form->FrameHeight,
              (Presents - FirstPresent) * 1000.0 / MsSince(RateFrom, TClockNow::now()));
  Key = 'H';
  Form->FormKeyDown(Key, 0);

  // Key press and drag's end to the first frame made with the edit, with
  // the show running.
  std::vector<double> KeyMs, DragMs;
  Key = 'F';
  Form->FormKeyDown(Key, 0);
  for (int Round = 0; Round < 7; ++Round) {
    for (int I = 0; I < 10; ++I) Form->DXTimer.Tick(true);
    Preview.FreeCamera().Look(5, 0);
    const int Before = Preview.Reloads();
    const auto Pressed = TClockNow::now();
    Key = 'K';
    Form->FormKeyDown(Key, 0);
    if (Preview.Reloads() == Before) {
      std::fprintf(stderr, "K: %s\n", Preview.Notice().c_str());
      continue;
    }
    const int Shown = Presents;
    while (Presents == Shown) Form->DXTimer.Tick(true);
    KeyMs.push_back(MsSince(Pressed, PresentedAt));
  }
  Key = 'F';
  Form->FormKeyDown(Key, 0);
  for (int Round = 0; Round < 7; ++Round) {
    for (int I = 0; I < 10; ++I) Form->DXTimer.Tick(true);
    const TViewProjection View(Form->SceneEngine->View, Form->FrameWidth, Form->FrameHeight);
    bool Dragged = false;
    for (TSceneObject* O = Form->Scene.FirstObject; O != nullptr && !Dragged; O = O->Next) {
      if (O->Model == nullptr || O->Model->Visible == 0) continue;
      const TScreenPoint At = View.Project(O->Model->PosX, O->Model->PosY, O->Model->PosZ);
      if (At.Depth < 50 || At.X < 40 || At.Y < 40 || At.X > Form->FrameWidth - 40 || At.Y > Form->FrameHeight - 40)
        continue;
      const int Before = Preview.Reloads();
      Form->FormMouseDown(int32_t(At.X), int32_t(At.Y), 1);
      Form->FormMouseMove(int32_t(At.X) + 20, int32_t(At.Y), 20, 0, 1);
      const auto Released = TClockNow::now();
      Form->FormMouseUp(int32_t(At.X) + 20, int32_t(At.Y), 1);
      if (Preview.Reloads() == Before) continue;
      const int Shown = Presents;
      while (Presents == Shown) Form->DXTimer.Tick(true);
      DragMs.push_back(MsSince(Released, PresentedAt));
      Dragged = true;
    }
  }
  if (!KeyMs.empty()) Report("K to frame:", KeyMs);
  if (!DragMs.empty()) Report("drag's end to frame:", DragMs);
  while (Preview.UndoEdit()) {
  }

  // The soak, paused at one moment of a camera's travel or turn.
  Key = VK_SPACE;
  Form->FormKeyDown(Key, 0);
  Key = 'F';
  Form->FormKeyDown(Key, 0);
  long WarmKb = 0;
  int WarmFiles = 0;
  int Operations = 0;
  const auto SoakFrom = TClockNow::now();
  for (int Cycle = 0; Cycle < Cycles && !Form->Closed(); ++Cycle) {
    Preview.FreeCamera().Look(Cycle % 2 == 0 ? 5 : -5, 0);
    Key = 'K';
    Form->FormKeyDown(Key, 0);
    Key = 'Z';
    Form->FormKeyDown(Key, ssCtrl);
    const int Before = Preview.Reloads();
    Toggle("scene.toml", "\"Camera 1\"", "\"Camera One\"");
    while (Preview.Reloads() == Before && !Form->Closed()) Form->DXTimer.Tick(true);
    Operations += 3;
    if (Cycle == 20) {
      WarmKb = ResidentKb();
      WarmFiles = OpenFiles();
    }
  }
  std::printf("soak: %d reloads and edits in %.0f s; memory %ld kB after warm-up, %ld kB at the end; open files %d, "
              "%d; %d reloads in all\n",
              Operations, MsSince(SoakFrom, TClockNow::now()) / 1000, WarmKb, ResidentKb(), WarmFiles, OpenFiles(),
              Preview.Reloads());
  std::ofstream("scene.toml", std::ios::binary | std::ios::trunc) << Original;
  Form->Close();
  Form.reset();
  if (MusicPlaying) StopMusic();
  SetPresentHook({});
  return 0;
}

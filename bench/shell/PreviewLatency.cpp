// preview_latency DIR [SHOT.png]: how long a save takes to reach the screen
// in the live preview. DIR is an unpacked show (kelvra-archive extract, with
// scene.dat and the V3D files that have an OBJ beside them removed, so that
// the text forms are what is packed). The show runs in the scene part as
// fast as it can make frames; a picture, a model and scene.toml are saved in
// turn, and the time from the end of each write to the presentation of the
// first frame made with the new data is measured. SHOT.png receives a
// presented frame with the overlay, SHOT-refused.png one with the message of
// a refused save.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "display/vekDIB.h"
#include "frontends/preview/ShowPreview.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/MidasPlayer.h"
#include "tools/archive/PictureFiles.h"

namespace fs = std::filesystem;
using TClockNow = std::chrono::steady_clock;

namespace {

std::string ReadText(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& Name, const std::string& Text) {
  std::ofstream(Name, std::ios::binary | std::ios::trunc) << Text;
}

// Replaces the first occurrence of A by B, or B by A when A is not there.
void Toggle(const std::string& Name, const std::string& A, const std::string& B) {
  std::string Text = ReadText(Name);
  size_t At = Text.find(A);
  if (At != std::string::npos)
    Text.replace(At, A.size(), B);
  else if ((At = Text.find(B)) != std::string::npos)
    Text.replace(At, B.size(), A);
  WriteText(Name, Text);
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 2) {
    std::fprintf(stderr, "usage: preview_latency DIR [SHOT.png]\n");
    return 64;
  }
  fs::current_path(Argv[1]);
  SetStartMenuRunner([](TfrmKelvraStartMenu& Menu) {
    Menu.rgbResolutionItemIndex = 4;
    Menu.chbWindowedChecked = true;
    Menu.btnOkClick();
    return Menu.ModalResult;
  });
  std::vector<uint32_t> Shown;
  TClockNow::time_point PresentedAt;
  int Width = 0, Height = 0;
  SetPresentHook([&](TWindowHandle, const void* Bits, int32_t W, int32_t H, int32_t, int32_t) {
    PresentedAt = TClockNow::now();
    const auto* P = static_cast<const uint32_t*>(Bits);
    Shown.assign(P, P + static_cast<size_t>(W) * static_cast<size_t>(H));
    Width = W;
    Height = H;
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
  // Seeking: forward runs the show on, back starts again and runs up.
  for (const uint32_t To : {12u, 11u, 5u}) {
    const auto From = TClockNow::now();
    const uint32_t At = SongPosition;
    Preview.SeekTo(To);
    std::printf("seek %2u -> %2u: %.0f ms\n", At, To,
                std::chrono::duration<double, std::milli>(TClockNow::now() - From).count());
  }

  // The picture is its PNG alone from here on.
  fs::remove("picture18.jpg");
  const struct {
    const char* Kind;
    std::function<void()> Save;
  } kSaves[] = {
      {"picture",
       [] {
         TPngPicture Png;
         std::string Error;
         ReadPng("picture18.png", Png, Error);
         TDecodedPicture P;
         P.Width = Png.Width;
         P.Height = Png.Height;
         P.PixelCount = Png.Pixels.size();
         P.Pixels.reset(new uint32_t[static_cast<size_t>(Png.Width * Png.Height)]);
         for (int I = 0; I < Png.Width * Png.Height; ++I) P.Pixels[I] = Png.Pixels[I] ^ 0x00FFFFFFu;
         WritePng("picture18.png", P);
       }},
      {"model", [] { Toggle("BODY.obj", "\nv -22 ", "\nv -32 "); }},
      {"scene", [] { Toggle("scene.toml", "position = { x = 0,", "position = { x = 40,"); }},
  };
  constexpr int kRounds = 7;
  for (const auto& Save : kSaves) {
    std::vector<double> Ms;
    for (int Round = 0; Round < kRounds; ++Round) {
      // Some frames first, so that the save falls in the middle of a run.
      for (int I = 0; I < 20; ++I) Form->DXTimer.Tick(true);
      const int Before = Preview.Reloads();
      Save.Save();
      const auto Written = TClockNow::now();
      while (Preview.Reloads() == Before && !Form->Closed()) Form->DXTimer.Tick(true);
      // The frame that reloaded is the first one made with the new data.
      Ms.push_back(std::chrono::duration<double, std::milli>(PresentedAt - Written).count());
      if (!Preview.Problem().empty()) std::fprintf(stderr, "refused: %s\n", Preview.Problem().front().c_str());
    }
    std::sort(Ms.begin(), Ms.end());
    std::printf("%-8s save to frame: median %.0f ms, best %.0f ms, worst %.0f ms (%d saves)\n", Save.Kind,
                Ms[Ms.size() / 2], Ms.front(), Ms.back(), kRounds);
  }
  if (Argc > 2) {
    const auto Shoot = [&](const std::string& Path) {
      TDecodedPicture Shot;
      Shot.Width = Width;
      Shot.Height = Height;
      Shot.PixelCount = Shown.size();
      Shot.Pixels.reset(new uint32_t[Shown.size()]);
      std::copy(Shown.begin(), Shown.end(), Shot.Pixels.get());
      WritePng(Path, Shot);
    };
    for (int I = 0; I < 30; ++I) Form->DXTimer.Tick(true);
    Shoot(Argv[2]);
    // A typo in scene.toml, to show its message over the frame.
    const std::string Scene = ReadText("scene.toml");
    WriteText("scene.toml", Scene + "[[[camera\n");
    while (Preview.Problem().empty() && !Form->Closed()) Form->DXTimer.Tick(true);
    for (int I = 0; I < 30; ++I) Form->DXTimer.Tick(true);
    const std::string Path = Argv[2];
    Shoot(Path.substr(0, Path.rfind('.')) + "-refused.png");
    WriteText("scene.toml", Scene);
  }
  Form->Close();
  Form.reset();
  if (MusicPlaying) StopMusic();
  SetPresentHook({});
  return 0;
}

// For the benches that run on the show's generated data: enters its folder
// (KELVRA_DATA, else the build's data folder) with the start menu answered
// 640x480, windowed, and goes back to where it was when done.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "shell/DemoKelvraStartMenu.h"

class TShowDataDirectory {
 public:
  // False (and State skipped) when the folder holds no Kelvra.dat.
  // Width x Height: the frame's own size instead (0: 640x480).
  bool Enter(benchmark::State& State, int32_t Width = 0, int32_t Height = 0) {
    const char* Data = std::getenv("KELVRA_DATA");
    const std::filesystem::path Dir = Data != nullptr ? Data : KELVRA_DEFAULT_DATA;
    if (!std::filesystem::exists(Dir / "Kelvra.dat")) {
      State.SkipWithError(("no Kelvra.dat in " + Dir.string()).c_str());
      return false;
    }
    Previous = std::filesystem::current_path();
    std::filesystem::current_path(Dir);
    SetStartMenuRunner([Width, Height](TfrmKelvraStartMenu& Menu) {
      Menu.rgbResolutionItemIndex = Width > 0 ? kOwnSizeIndex : 4;
      Menu.OwnWidth = Width;
      Menu.OwnHeight = Height;
      Menu.chbWindowedChecked = true;
      Menu.btnOkClick();
      return TModalResult::Ok;
    });
    return true;
  }
  ~TShowDataDirectory() {
    SetStartMenuRunner({});
    if (!Previous.empty()) std::filesystem::current_path(Previous);
  }

 private:
  std::filesystem::path Previous;
};

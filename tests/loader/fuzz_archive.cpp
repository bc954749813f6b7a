// Loads archives made from fuzz input in-process: either the input as the
// whole archive, or a sound archive with one entry replaced by the input, so
// that every entry's checks and decoders are reached. Any read or write
// outside a buffer, or any other end than the loader's own exit codes,
// fails.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "loader/ArchiveFixture.h"
#include "platform/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/LoadResources.h"

namespace {

struct THalted {
  int ExitCode;
};

struct TFuzzState {
  std::vector<std::vector<uint8_t>> Entries;
  std::unique_ptr<TfrmKelvra> Form;
};

TFuzzState& State() {
  static TFuzzState* S = [] {
    auto* New = new TFuzzState;
    const auto Dir = std::filesystem::temp_directory_path() /
                     ("kelvra-fuzz-archive-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
    std::filesystem::current_path(Dir);
    SetHaltHandler([](int Code) { throw THalted{Code}; });
    SetMessageHandler([](const std::string&, const std::string&) {});
    SetStartMenuRunner([](TfrmKelvraStartMenu& Menu) {
      Menu.rgbResolutionItemIndex = 0;
      Menu.chbWindowedChecked = true;
      Menu.btnOkClick();
      return TModalResult::Ok;
    });
    std::cerr.setstate(std::ios::failbit);  // the loader's lines, not the sanitizers'
    New->Entries = fixture::Entries();
    New->Form = std::make_unique<TfrmKelvra>();
    New->Form->SceneEngine = new Tvek3D(320, 200, 32, 0, 199, 0, 319);
    return New;
  }();
  return *S;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzState& S = State();
  std::vector<uint8_t> Archive;
  if (Size >= 2 && (Data[0] & 1) != 0) {
    auto Entries = S.Entries;
    Entries[Data[1] % kResourceCount].assign(Data + 2, Data + Size);
    Archive = WriteArchive(Entries);
  } else if (Size >= 1) {
    Archive.assign(Data + 1, Data + Size);
  }
  SaveBytes(kArchiveFileName, Archive);

  TfrmKelvra& Form = *S.Form;
  Form.SceneEngine->Clear();
  Form.Scene.ResetScene();
  ReleaseLoadedResources();
  try {
    LoadResources(Form);
  } catch (const THalted& Halted) {
    if (Halted.ExitCode != 2 && Halted.ExitCode != 254) std::abort();
  }
  return 0;
}

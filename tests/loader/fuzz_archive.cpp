// The archive loader on archives held in memory, the whole walk of its 40
// entries with their decoders, the scene and the building of its objects.
// The first byte chooses the shape of the input:
//   even: the rest is the whole archive;
//   odd:  the second byte names an entry (modulo 40) and the rest replaces
//         that entry's content in a small sound archive, so that every
//         entry's checks are reached with all the others intact.
// Any read or write outside a buffer, or any other end than the loader's own
// exit codes 2 and 254, fails.
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "loader/ArchiveFixture.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/LoadResources.h"

namespace {

struct THalted {
  int ExitCode;
};

struct TFuzzState {
  std::vector<std::vector<uint8_t>> Entries;
  std::vector<uint8_t> Archive;  // reused, so that no run allocates it anew
  std::unique_ptr<TfrmKelvra> Form;
};

TFuzzState& State() {
  static TFuzzState* S = [] {
    auto* New = new TFuzzState;
    // The loader's pictures stay in the heap from run to run instead of
    // being mapped afresh and faulted in each time (this fuzzer is built
    // without AddressSanitizer, so the C library's allocator serves them).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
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

// The base archive with entry Replaced (0-based) made of Size bytes at Data.
void ArchiveWithEntry(TFuzzState& S, size_t Replaced, const uint8_t* Data, size_t Size) {
  S.Archive.clear();
  for (size_t I = 0; I < S.Entries.size(); ++I) {
    if (I == Replaced)
      AppendArchiveEntry(S.Archive, {Data, Size});
    else
      AppendArchiveEntry(S.Archive, S.Entries[I]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  TFuzzState& S = State();
  const uint8_t* Archive = Data + 1;
  size_t ArchiveSize = Size - 1;
  if ((Data[0] & 1) != 0) {
    if (Size < 2) return 0;
    ArchiveWithEntry(S, Data[1] % kResourceCount, Data + 2, Size - 2);
    Archive = S.Archive.data();
    ArchiveSize = S.Archive.size();
  }

  TfrmKelvra& Form = *S.Form;
  try {
    LoadResourcesFromMemory(Form, Archive, ArchiveSize);
  } catch (const THalted& Halted) {
    if (Halted.ExitCode != 2 && Halted.ExitCode != 254) std::abort();
  }
  // Everything the load made goes before the run ends: every run starts
  // from the same state, and the form holds nothing of the last input.
  Form.SceneEngine->Clear();
  Form.Scene.ResetScene();
  ReleaseLoadedResources();
  return 0;
}

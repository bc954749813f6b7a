// The sprite entry: checked as the loader checks it and, when kept, drawn
// as the title draws it -- anywhere, also across the frame's edges and
// wholly outside it -- into a frame with guard zones around it. Reads past
// the entry are caught by AddressSanitizer (the entry is its own exact
// allocation); writes outside the frame fail here.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "raster/vekPolyFiller.h"
#include "shell/ResourceChecks.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr size_t kGuard = 1024;
constexpr uint32_t kGuardPixel = 0xDEADBEEFu;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static std::vector<uint32_t> Store(kGuard + size_t(kWidth) * kHeight + kGuard);
  std::unique_ptr<uint8_t[]> Entry(new uint8_t[Size]);
  if (Size > 0) std::copy(Data, Data + Size, Entry.get());

  TSpriteInfo Info;
  std::string Error;
  if (!CheckSprite(Entry.get(), Size, Info, Error)) {
    if (Error.empty()) std::abort();
    return 0;
  }
  if (Info.Width < 1 || Info.Height < 1 || 4 + 4 * uint64_t(Info.Width) * uint64_t(Info.Height) > Size)
    std::abort();

  std::fill(Store.begin(), Store.end(), kGuardPixel);
  uint32_t* Frame = Store.data() + kGuard;
  std::fill(Frame, Frame + size_t(kWidth) * kHeight, 0u);
  SetScreenGeometry(kWidth, kHeight, 32, 4 * kWidth);
  SetTargetBuffer(Frame);
  // Places relative to the frame and to the sprite's own size: inside, over
  // each edge and corner, just outside and far outside.
  const int32_t W = Info.Width, H = Info.Height;
  const int32_t Tops[] = {0, 5, -H / 2, kHeight - H / 2, kHeight - 1, -H, kHeight, INT32_MIN, INT32_MAX - 2};
  const int32_t Lefts[] = {0, 7, -W / 2, kWidth - W / 2, kWidth - 1, -W, kWidth, INT32_MIN, INT32_MAX - 2};
  for (int32_t Top : Tops)
    for (int32_t Left : Lefts) DrawSprite(Entry.get(), Top, Left);
  for (size_t I = 0; I < kGuard; ++I)
    if (Store[I] != kGuardPixel || Store[Store.size() - 1 - I] != kGuardPixel) std::abort();
  return 0;
}

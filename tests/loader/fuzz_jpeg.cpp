// One JPEG entry of the archive decoded as the loader decodes it: the same
// decoder, the same refusals of sizes, the 256 x 256 buffer of a texture and
// the covering check of an unnamed picture. The first byte chooses which of
// the 19 JPEG entries the stream stands for; the rest is the stream. A
// picture that is kept is then read whole, as the show reads it when it
// draws.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/ResourceChecks.h"
#include "shell/ResourceTable.h"

namespace {

// The JPEG entries, 1-based, in archive order.
struct TJpegEntries {
  int Entry[kResourceCount] = {};
  int Count = 0;
  constexpr TJpegEntries() {
    for (int I = 0; I < kResourceCount; ++I) {
      const TResourceKind Kind = kResourceTable[I].Kind;
      if (Kind == TResourceKind::NamedJpeg || Kind == TResourceKind::UnnamedJpeg) Entry[Count++] = I + 1;
    }
  }
};
constexpr TJpegEntries kJpegEntries;

// Pictures between a million and the loader's limit of sixteen million
// pixels are decoded by the loader like any other, but each one takes this
// target a second and reaches nothing that a smaller one does not; they are
// read up to their header only.
constexpr int64_t kDecodedPixels = int64_t(1) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const int Entry = kJpegEntries.Entry[Data[0] % kJpegEntries.Count];
  const uint8_t* Stream = Data + 1;
  const size_t Length = Size - 1;

  const TJpegResult Header = ReadJpegInfo(Stream, Length);
  const int64_t Pixels = int64_t(Header.Info.Width) * Header.Info.Height;
  if (Header.Ok && Pixels > kDecodedPixels && Pixels <= kMaxPicturePixels) return 0;

  TDecodedPicture Picture;
  std::string Error;
  if (!DecodeEntryPicture(Entry, Stream, Length, Picture, Error)) {
    if (Error.empty() || Picture.Pixels) std::abort();  // a refusal says why and keeps nothing
    return 0;
  }
  // The buffer holds what the show reads from it: at least the picture, a
  // texture at least 256 x 256, every pixel 0x00RRGGBB and the padding past
  // the picture black.
  const size_t Shown = size_t(Picture.Width) * size_t(Picture.Height);
  if (Picture.PixelCount < Shown) std::abort();
  if (kResourceTable[Entry - 1].Kind == TResourceKind::NamedJpeg && Picture.PixelCount < kTexturePixels)
    std::abort();
  for (size_t I = 0; I < Picture.PixelCount; ++I) {
    const uint32_t Pixel = Picture.Pixels[I];
    if ((Pixel >> 24) != 0 || (I >= Shown && Pixel != 0)) std::abort();
  }
  return 0;
}

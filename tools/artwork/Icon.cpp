#include "tools/artwork/Icon.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/artwork/Canvas.h"
#include "tools/artwork/Toys.h"

namespace {

void DrawIconToys(TCanvas& Canvas, double N) {
  DrawBlock(Canvas, 0.07 * N, 0.25 * N, 0.62 * N, Hex(0xD8322A), "K");
  DrawBall(Canvas, 0.78 * N, 0.77 * N, 0.15 * N, Hex(0x2F62C8));
}

uint32_t Byte(double V) { return static_cast<uint32_t>(std::lrint(std::clamp(V, 0.0, 255.0))); }

}  // namespace

// The canvas has no alpha channel. Every drawing step blends linearly over
// what is there, so the same drawing over black and over white differs by
// exactly (1 - coverage) x 255: that difference gives the alpha, and the
// drawing over black divided by the alpha gives the colour.
TIconPicture MakeIcon(int Size) {
  if (Size < 8 || Size > 1024) throw std::invalid_argument("icon sizes are 8..1024");
  TCanvas OverBlack(Size, Size, Hex(0x000000));
  TCanvas OverWhite(Size, Size, Hex(0xFFFFFF));
  DrawIconToys(OverBlack, Size);
  DrawIconToys(OverWhite, Size);
  TIconPicture Icon{Size, std::vector<uint32_t>(static_cast<size_t>(Size) * Size)};
  for (int Y = 0; Y < Size; ++Y) {
    for (int X = 0; X < Size; ++X) {
      const TRgb& B = OverBlack.At(X, Y);
      const TRgb& W = OverWhite.At(X, Y);
      const double Through = ((W.R - B.R) + (W.G - B.G) + (W.B - B.B)) / (3 * 255.0);
      const double Alpha = std::clamp(1.0 - Through, 0.0, 1.0);
      const uint32_t A = Byte(Alpha * 255);
      const double K = A == 0 ? 0.0 : 1.0 / Alpha;
      Icon.Pixels[static_cast<size_t>(Y) * Size + X] =
          A << 24 | Byte(B.R * K) << 16 | Byte(B.G * K) << 8 | Byte(B.B * K);
    }
  }
  return Icon;
}

// The unnamed pictures, the start menu's title picture and the marker sprite.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "shell/ResourceTable.h"
#include "tools/artwork/Noise.h"
#include "tools/artwork/ShowArtwork.h"
#include "tools/artwork/Text.h"
#include "tools/artwork/Toys.h"

namespace {

// EndPicture gives each of its six letters the colour at the same index.
constexpr TRgb kToyColours[6] = {Hex(0xD8322A), Hex(0x2F62C8), Hex(0x2E9E48),
                                 Hex(0xF0B020), Hex(0x8E44C0), Hex(0xF07A20)};

// "Kelvra" in gold with a dark rim and a warm glow, centred on (Cx, Cy).
void DrawTitleWord(TCanvas& Canvas, double Cx, double Cy, int Width, int Height, double MaxSize) {
  // The font shrinks until the word fits the Width x Height box.
  const TMask Word = TextMaskFit("Kelvra", TFont::SansBold, MaxSize, Width, Height);
  const double Top = Cy - Word.Height / 2.0;
  const double Bottom = Cy + Word.Height / 2.0;
  // The rim grows by at least 1.5 pixels, and by more for tall words: a 66-pixel word gets 3.
  const TMask Rim = Grow(Word, std::max(1.5, Word.Height / 22.0));
  // Layers go back to front: glow, shadow shifted 2 pixels, rim, then the gold word. Grow and Blur
  // pad symmetrically, and each layer is centred, so they line up.
  DrawCentred(Canvas, Blur(Grow(Word, 3), 4), Cx, Cy, Hex(0xFF8A20), 0.55);
  DrawCentred(Canvas, Rim, Cx + 2, Cy + 2, Hex(0x000000), 0.45);
  DrawCentred(Canvas, Rim, Cx, Cy, Hex(0x4A1606));
  // T runs from 0 at the word's top to 1 at its bottom. The top half fades cream to gold and the
  // bottom half fades gold to orange.
  DrawCentred(Canvas, Word, Cx, Cy, [&](double, double Y) {
    const double T = Clamp01((Y - Top) / (Bottom - Top));
    TRgb C = Mix(Hex(0xFFF6C0), Hex(0xFFC840), SmoothStep(0.0, 0.5, T));
    return Mix(C, Hex(0xE06A10), SmoothStep(0.5, 1.0, T));
  });
}

TPicture EndPicture() {
  TCanvas Canvas(320, 200, Hex(0xFFFFFF));
  // Six letter blocks spelling the name, stepping up and down like a child's row.
  const char* Letters[6] = {"K", "E", "L", "V", "R", "A"};
  const double Size = 38;
  for (int I = 0; I < 6; ++I) {
    // Blocks sit 45 pixels apart, and their tops alternate between 64 and 56.
    const double X = 26 + I * 45.0;
    const double Y = 58 + (I % 2 == 0 ? 6 : -2);
    DrawBlock(Canvas, X, Y, Size, kToyColours[I], Letters[I]);
  }
  DrawBall(Canvas, 24, 166, 8, Hex(0x3C8AD8));
  const TMask Thanks = TextMaskFit("Thanks for watching!", TFont::SansBold, 24, 280, 28);
  DrawCentred(Canvas, Thanks, 160, 140, Hex(0x2A2A40));
  const TMask Small = TextMaskFit("made with blocks, a ball and a song", TFont::Sans, 13, 280, 16);
  DrawCentred(Canvas, Small, 160, 168, Hex(0x6A6A80));
  return Canvas.ToPicture();
}

TPicture Logo() {
  TCanvas Canvas(220, 60, Hex(0x000000));
  DrawTitleWord(Canvas, 110, 30, 196, 48, 56);
  return Canvas.ToPicture();
}

// A small framed card: a gradient, an icon on the left and a word on the right.
TPicture Corner(int Index) {
  // Index picks from these arrays and is not checked here; MakeCornerPicture limits it to 0..2.
  const TRgb Top[3] = {Hex(0x58B8F0), Hex(0x5CCB6A), Hex(0x24307A)};
  const TRgb Bottom[3] = {Hex(0x1C64B8), Hex(0x23803A), Hex(0x0A0E30)};
  const char* Words[3] = {"PLAY", "BUILD", "DREAM"};
  TCanvas Canvas(100, 50);
  Canvas.Each([&](double, double Y, TRgb& C) { C = Mix(Top[Index], Bottom[Index], Y / 50); });
  switch (Index) {
    case 0:
      DrawBall(Canvas, 22, 23, 14, Hex(0xE83030));
      break;
    case 1:
      DrawBlock(Canvas, 6, 24, 16, kToyColours[3]);
      DrawBlock(Canvas, 23, 24, 16, kToyColours[0]);
      DrawBlock(Canvas, 14, 8, 16, kToyColours[1]);
      break;
    default: {
      // The crescent is max(inside the big circle, outside the offset circle), which keeps the
      // part of the first circle the second does not cover.
      Canvas.Fill(4, 4, 40, 46, [](double X, double Y) {
        return std::max(SdCircle(X, Y, 22, 25, 15), -SdCircle(X, Y, 29, 20, 13));
      }, Hex(0xFFE890));
      DrawStar(Canvas, 36, 12, 5, Hex(0xFFFFFF));
      DrawStar(Canvas, 10, 40, 3.5, Hex(0xFFF0B0));
      break;
    }
  }
  const TMask Word = TextMaskFit(Words[Index], TFont::SansBold, 20, 52, 22);
  // The grown word is drawn one pixel right and down in a darkened ground colour, as a shadow
  // under the white word.
  DrawCentred(Canvas, Grow(Word, 1.5), 71, 26, Scale(Bottom[Index], 0.45), 0.8);
  DrawCentred(Canvas, Word, 70, 25, Hex(0xFFFFFF));
  // Frame.
  Canvas.Fill(0, 0, 100, 50, [](double X, double Y) { return -SdBox(X, Y, 50, 25, 48, 23, 0); },
              Hex(0xFFFFFF), 0.9);
  return Canvas.ToPicture();
}

TPicture TitlePicture() {
  const int W = kTitlePictureWidth, H = kTitlePictureHeight;
  const TNoise Grain(131);
  TCanvas Canvas(W, H);
  // Evening sky over a wooden play table.
  Canvas.Each([&](double X, double Y, TRgb& C) {
    // Rows above 150 are sky and rows below are the table, whose rim is painted over the seam
    // afterwards.
    if (Y < 150) {
      const double T = Y / 150;
      C = Mix(Hex(0x141048), Hex(0x5A2C8C), SmoothStep(0.0, 0.7, T));
      C = Mix(C, Hex(0xF08A58), SmoothStep(0.6, 1.0, T));
    } else {
      // The ring count rises by 3 every 50 rows and is bent by noise. A dark grain band falls
      // where the fractional part is 0.7..0.95. The table then darkens downwards, to a factor of
      // 0.75 at row 200.
      const double Rings = (Y - 150) / 50 * 3 + 0.6 * Grain.Fractal(X, Y, 256, 2, 3);
      const double Ring = Rings - std::floor(Rings);
      C = Scale(Hex(0xB07840), 0.95 - 0.15 * SmoothStep(0.7, 0.95, Ring) + 0.05 * Grain.At(X / 4, Y / 40, 256, 256));
      C = Scale(C, 1.05 - 0.3 * (Y - 150) / 50);
    }
  });
  // This paints a band within 1.2 pixels of row 150.5, the table's front edge.
  Canvas.Fill(0, 148, W, 153, [](double, double Y) { return std::abs(Y - 150.5) - 1.2; },
              Hex(0xE8B070));
  // Stars.
  TRandom Random(132);
  // The fixed seed places the 40 stars in the same spots on every run. Each star's box, 3 pixels
  // on each side, holds its radius of at most 1.5 plus the blended edge.
  for (int I = 0; I < 40; ++I) {
    const double X = Random.Range(4, W - 4), Y = Random.Range(3, 80);
    const double R = Random.Range(0.6, 1.5);
    Canvas.Fill(X - 3, Y - 3, X + 3, Y + 3,
                [&](double Px, double Py) { return SdCircle(Px, Py, X, Y, R); }, Hex(0xFFFFFF),
                Random.Range(0.5, 1.0));
  }
  DrawStar(Canvas, 270, 26, 7, Hex(0xFFF0B0));
  DrawStar(Canvas, 34, 36, 5, Hex(0xFFF0B0));
  // Toys on the table: a stack of blocks on the left, a marble and a block on the right.
  DrawBlock(Canvas, 18, 118, 34, kToyColours[0]);
  DrawBlock(Canvas, 56, 118, 34, kToyColours[1]);
  DrawBlock(Canvas, 37, 80, 34, kToyColours[3]);
  DrawBall(Canvas, 262, 134, 16, Hex(0x2E9E48));
  DrawBlock(Canvas, 212, 124, 28, kToyColours[4]);
  DrawTitleWord(Canvas, 168, 62, 190, 64, 76);
  const TMask Line = TextMaskFit("a real-time show", TFont::SansBold, 16, 180, 18);
  DrawCentred(Canvas, Line, 168, 108, Hex(0xFFE8D0));
  return Canvas.ToPicture();
}

}  // namespace

TPicture MakeEndPicture() { return EndPicture(); }

TPicture MakeLogo() { return Logo(); }

// Only 0, 1 and 2 reach Corner, which indexes three-element arrays.
TPicture MakeCornerPicture(int Index) {
  if (Index < 0 || Index > 2) throw std::invalid_argument("corner pictures are numbered 0..2");
  return Corner(Index);
}

TPicture MakeTitlePicture() { return TitlePicture(); }

// D is the Manhattan distance from the centre (4, 4), so D <= 4 is a diamond and each ring of
// equal D gets one colour.
TPicture MakeSpritePicture() {
  // A diamond: white heart, gold body, a dark orange rim so it shows on bright
  // ground as well as dark. Corners outside the diamond stay 0 (transparent).
  constexpr uint32_t Rings[5] = {0xFFFFFF, 0xFFF6C8, 0xFFD84A, 0xFF9A1E, 0x9A3A08};
  TPicture Sprite{9, 9, std::vector<uint32_t>(81, 0)};
  for (int Y = 0; Y < 9; ++Y) {
    for (int X = 0; X < 9; ++X) {
      const int D = std::abs(X - 4) + std::abs(Y - 4);
      if (D <= 4) Sprite.Pixels[static_cast<size_t>(Y) * 9 + X] = Rings[D];
    }
  }
  return Sprite;
}

// Put writes the low Count bytes of Value, lowest first. The 9 x 9 sprite comes to 4 + 4 * 81 =
// 328 bytes.
std::vector<uint8_t> MakeSprite() {
  const TPicture Sprite = MakeSpritePicture();
  std::vector<uint8_t> Bytes;
  Bytes.reserve(4 + 4 * Sprite.Pixels.size());
  auto Put = [&](uint32_t Value, int Count) {
    for (int I = 0; I < Count; ++I) Bytes.push_back(static_cast<uint8_t>((Value >> (8 * I)) & 0xFF));
  };
  Put(static_cast<uint32_t>(Sprite.Width), 2);
  Put(static_cast<uint32_t>(Sprite.Height), 2);
  for (uint32_t P : Sprite.Pixels) Put(P, 4);
  return Bytes;
}

// The table is checked first, so an entry marked as a named JPEG there gets its texture even if
// its number also appears in the switch. Entry is 1-based, so entry N is table index N - 1.
TPicture MakeEntryPicture(int Entry) {
  if (Entry >= 1 && Entry <= kResourceCount) {
    const TResourceEntry& E = kResourceTable[Entry - 1];
    if (E.Kind == TResourceKind::NamedJpeg) return MakeTexture(E.Label);
  }
  switch (Entry) {
    case 15: return MakeEndPicture();
    case 17: return MakeLogo();
    case 18:
    case 19:
    case 20: return MakeCornerPicture(Entry - 18);
    default: break;
  }
  throw std::invalid_argument("archive entry " + std::to_string(Entry) + " is not a picture");
}

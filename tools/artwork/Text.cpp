/*
 * Rasterises a line of text with FreeType into a coverage mask cropped to its ink, taking each
 * byte of the text as one character code. One FreeType library is started on first use and kept
 * for the whole run. Each call opens the font file afresh, and TFace closes it on return or on a
 * throw. TextMaskFit calls TextMask again with smaller sizes, and DrawCentred places a finished
 * mask by its centre.
 */
#include "tools/artwork/Text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

struct TFreeType {
  FT_Library Library = nullptr;
  TFreeType() {
    if (FT_Init_FreeType(&Library) != 0) throw std::runtime_error("FreeType cannot start");
  }
  ~TFreeType() { FT_Done_FreeType(Library); }
};

struct TFace {
  FT_Face Face = nullptr;
  TFace(FT_Library Library, const char* Path) {
    if (FT_New_Face(Library, Path, 0, &Face) != 0) {
      throw std::runtime_error(std::string("cannot read the font ") + Path);
    }
  }
  ~TFace() { FT_Done_Face(Face); }
};

}  // namespace

// These are fixed system paths; a missing file makes TFace throw.
const char* FontFile(TFont Font) {
  switch (Font) {
    case TFont::Sans: return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    case TFont::SansBold: return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    case TFont::SerifBold: return "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
    case TFont::MonoBold: return "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
  }
  return "";
}

TMask TextMask(std::string_view Text, TFont Font, double PixelSize) {
  static TFreeType FreeType;
  TFace Face(FreeType.Library, FontFile(Font));
  // FreeType takes sizes in 26.6 fixed point (a 24-pixel size becomes 1536), and at 72 dpi one
  // point is one pixel.
  const auto Size26 = static_cast<FT_F26Dot6>(std::lrint(PixelSize * 64));
  if (FT_Set_Char_Size(Face.Face, 0, Size26, 72, 72) != 0) {
    throw std::runtime_error("cannot size the font");
  }
  // Lay the glyphs out on a canvas generous enough for any ink, then crop.
  const int Em = static_cast<int>(std::ceil(PixelSize));
  // The page is one em per character plus an em of margin on each side. It is three ems tall with
  // the baseline at two, so ascenders and descenders stay on it.
  const int Width = Em * (static_cast<int>(Text.size()) + 2);
  const int Height = Em * 3;
  TMask Page{Width, Height, std::vector<double>(static_cast<size_t>(Width) * Height, 0.0)};
  const int Baseline = Em * 2;
  // The pen position stays in 26.6 units and is shifted down to pixels only when a glyph is
  // placed.
  long PenX = Em * 64;  // 26.6
  FT_UInt Previous = 0;
  const bool Kerning = FT_HAS_KERNING(Face.Face);
  for (unsigned char Ch : Text) {
    const FT_UInt Glyph = FT_Get_Char_Index(Face.Face, Ch);
    // Kerning is applied only between two glyphs the font actually has.
    if (Kerning && Previous != 0 && Glyph != 0) {
      FT_Vector Delta;
      FT_Get_Kerning(Face.Face, Previous, Glyph, FT_KERNING_DEFAULT, &Delta);
      PenX += Delta.x;
    }
    if (FT_Load_Glyph(Face.Face, Glyph, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(Face.Face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      throw std::runtime_error("cannot render a glyph");
    }
    const FT_GlyphSlot Slot = Face.Face->glyph;
    const FT_Bitmap& Bitmap = Slot->bitmap;
    // bitmap_left and bitmap_top place the glyph's bitmap relative to the pen and above the
    // baseline.
    const int Left = static_cast<int>(PenX >> 6) + Slot->bitmap_left;
    const int Top = Baseline - Slot->bitmap_top;
    for (unsigned Row = 0; Row < Bitmap.rows; ++Row) {
      for (unsigned Col = 0; Col < Bitmap.width; ++Col) {
        const int X = Left + static_cast<int>(Col), Y = Top + static_cast<int>(Row);
        if (X < 0 || Y < 0 || X >= Width || Y >= Height) continue;
        double& Cell = Page.Cover[static_cast<size_t>(Y) * Width + X];
        const double Ink = Bitmap.buffer[Row * static_cast<unsigned>(Bitmap.pitch) + Col] / 255.0;
        // Where glyphs overlap, their ink adds but is capped at full coverage.
        Cell = std::min(1.0, Cell + Ink);
      }
    }
    PenX += Slot->advance.x;
    Previous = Glyph;
  }
  int X0 = INT_MAX, Y0 = INT_MAX, X1 = -1, Y1 = -1;
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      if (Page.At(X, Y) > 0) {
        X0 = std::min(X0, X);
        Y0 = std::min(Y0, Y);
        X1 = std::max(X1, X);
        Y1 = std::max(Y1, Y);
      }
    }
  }
  // Text with no ink, such as an empty string or only spaces, gives an empty 0 x 0 mask.
  if (X1 < 0) return TMask{};
  TMask Out{X1 - X0 + 1, Y1 - Y0 + 1, {}};
  Out.Cover.resize(static_cast<size_t>(Out.Width) * Out.Height);
  for (int Y = 0; Y < Out.Height; ++Y) {
    for (int X = 0; X < Out.Width; ++X) {
      Out.Cover[static_cast<size_t>(Y) * Out.Width + X] = Page.At(X0 + X, Y0 + Y);
    }
  }
  return Out;
}

// The size drops one pixel at a time, rendering afresh each time. At 4 pixels the mask is returned
// even if it is still too big. For example, a word that first fits at 70 from a maximum of 76 is
// rendered seven times.
TMask TextMaskFit(std::string_view Text, TFont Font, double MaxPixelSize, int Width, int Height) {
  double Size = MaxPixelSize;
  for (;;) {
    TMask Mask = TextMask(Text, Font, Size);
    if ((Mask.Width <= Width && Mask.Height <= Height) || Size <= 4) return Mask;
    Size -= 1;
  }
}

void DrawCentred(TCanvas& Canvas, const TMask& Mask, double Cx, double Cy, const TPaint& Paint,
                 double Opacity) {
  // The top-left corner is rounded to a whole pixel. A mask 51 wide centred on 70 has Left =
  // lrint(44.5), which is 44 under the default round-to-even mode.
  const int Left = static_cast<int>(std::lrint(Cx - Mask.Width / 2.0));
  const int Top = static_cast<int>(std::lrint(Cy - Mask.Height / 2.0));
  Canvas.Draw(Mask, Left, Top, Paint, Opacity);
}

void DrawCentred(TCanvas& Canvas, const TMask& Mask, double Cx, double Cy, TRgb Colour,
                 double Opacity) {
  DrawCentred(Canvas, Mask, Cx, Cy, [Colour](double, double) { return Colour; }, Opacity);
}

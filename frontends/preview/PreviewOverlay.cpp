/*
 * Draws the preview's overlay into a 32-bit frame and takes it off again. Draw first traces the
 * paths (lines between corners and crosses at marked corners), then wraps Lines and Alerts to the
 * frame's width and draws them in a 5x7 bitmap font on a darkened box at the top-left. Before
 * drawing, it saves the pixels it will cover: the whole frame when there are paths, otherwise only
 * the box. Undo puts those pixels back, so each Draw must be followed by Undo on the same frame
 * before the next Draw.
 */
#include "frontends/preview/PreviewOverlay.h"

#include <algorithm>
#include <cmath>
#include <cctype>

namespace {

// Five columns by seven rows; column c of a row is set when bit (0x10 >> c) is set.
struct TGlyph {
  char Char;
  uint8_t Rows[7];  // bit 4 is the left column
};

constexpr TGlyph kGlyphs[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'"', {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},
    {'\'', {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'*', {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},
    {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'|', {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
};

// Lower case is folded to upper case ('a' finds 'A'); the '?' entry is remembered during the scan
// and returned for any character not in the table.
const TGlyph& GlyphOf(char C) {
  const char Up = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  const TGlyph* Unknown = nullptr;
  for (const TGlyph& G : kGlyphs) {
    if (G.Char == Up) return G;
    if (G.Char == '?') Unknown = &G;
  }
  return *Unknown;
}

constexpr uint32_t kTextColour = 0x00F0F0F0;
constexpr uint32_t kAlertColour = 0x00FF6060;
// Frame pixels between the box edge and the text.
constexpr int kMargin = 3;

// Splits Text into lines of at most Columns characters, at spaces where it
// can; runs of spaces (the report's columns) count as one.
std::vector<std::string> Wrap(const std::string& Text, size_t Columns) {
  std::vector<std::string> Pieces;
  // Zero columns gives no pieces, so nothing is shown.
  if (Columns == 0) return Pieces;
  std::string Rest;
  // Only the first space of a run is kept, so "A   B" becomes "A B" before any cut.
  for (char C : Text)
    if (C != ' ' || Rest.empty() || Rest.back() != ' ') Rest += C;
  while (Rest.size() > Columns) {
    // The search looks for a space at an index of at most Columns. For "ab cd" with Columns 3, the
    // cut is at 2, the piece is "ab" and the rest is "cd". With no space, or only a leading one,
    // the cut is hard: "abcdef" with Columns 4 gives "abcd" and "ef".
    size_t Cut = Rest.rfind(' ', Columns);
    if (Cut == std::string::npos || Cut == 0) Cut = Columns;
    Pieces.push_back(Rest.substr(0, Cut));
    // The space at a soft cut is dropped so the next piece does not start with it; after a hard
    // cut the character at Cut is kept.
    Rest.erase(0, Rest[Cut] == ' ' ? Cut + 1 : Cut);
  }
  // The last piece is pushed even when empty, so an empty line still takes one row.
  Pieces.push_back(Rest);
  return Pieces;
}

}  // namespace

void DrawOverlayText(uint32_t* Pixels, int32_t FrameWidth, int32_t FrameHeight, int32_t X, int32_t Y,
                     const std::string& Text, uint32_t Colour, int32_t Scale) {
  for (size_t I = 0; I < Text.size(); ++I) {
    const TGlyph& G = GlyphOf(Text[I]);
    // Each character advances kGlyphWidth*Scale pixels: five font columns plus one column of gap
    // at scale 1.
    const int32_t GX = X + static_cast<int32_t>(I) * TPreviewOverlay::kGlyphWidth * Scale;
    for (int Row = 0; Row < 7 * Scale; ++Row)
      for (int Col = 0; Col < 5 * Scale; ++Col) {
        // Dividing by Scale maps a frame pixel to a font pixel. At Scale 2, frame column 3 is font
        // column 1, tested with mask 0x08.
        if ((G.Rows[Row / Scale] & (0x10 >> (Col / Scale))) == 0) continue;
        const int32_t PX = GX + Col, PY = Y + Row;
        // Clipping is per pixel, so text may start left of or above the frame, or run past it.
        if (PX < 0 || PY < 0 || PX >= FrameWidth || PY >= FrameHeight) continue;
        Pixels[static_cast<size_t>(PY) * static_cast<size_t>(FrameWidth) + static_cast<size_t>(PX)] = Colour;
      }
  }
}

namespace {

// Clips the segment to the rectangle 0..W-1 x 0..H-1 (Liang and Barsky);
// false when nothing of it is inside.
bool ClipSegment(double& X0, double& Y0, double& X1, double& Y1, double W, double H) {
  // The segment is P(t) = P0 + t*(P1-P0) with t in 0..1. The four P/Q pairs are the left, right,
  // top and bottom edges. A negative P enters across that edge and raises T0; a positive P leaves
  // and lowers T1.
  double T0 = 0, T1 = 1;
  const double Dx = X1 - X0, Dy = Y1 - Y0;
  const double P[4] = {-Dx, Dx, -Dy, Dy}, Q[4] = {X0, W - 1 - X0, Y0, H - 1 - Y0};
  for (int I = 0; I < 4; ++I) {
    // A zero P means the segment runs parallel to that edge: it is wholly outside when Q is
    // negative, otherwise that edge does not limit it.
    if (P[I] == 0) {
      if (Q[I] < 0) return false;
      continue;
    }
    // Example: x from -10 to 10 with W 5. The left edge gives T = -10/-20 = 0.5, so T0 = 0.5. The
    // right edge gives T = 14/20 = 0.7, so T1 = 0.7. The clipped segment is x 0..4.
    const double T = Q[I] / P[I];
    if (P[I] < 0)
      T0 = std::max(T0, T);
    else
      T1 = std::min(T1, T);
    if (T0 > T1) return false;
  }
  // The new end is computed before X0 moves, because both ends are measured from the original
  // start.
  X1 = X0 + T1 * Dx;
  Y1 = Y0 + T1 * Dy;
  X0 += T0 * Dx;
  Y0 += T0 * Dy;
  return true;
}

void Plot(TvekDIB& Frame, int32_t X, int32_t Y, uint32_t Colour) {
  if (X < 0 || Y < 0 || X >= Frame.Width || Y >= Frame.Height) return;
  Frame.Bits[static_cast<size_t>(Y) * static_cast<size_t>(Frame.Width) + static_cast<size_t>(X)] = Colour;
}

void Line(TvekDIB& Frame, double X0, double Y0, double X1, double Y1, uint32_t Colour) {
  if (!ClipSegment(X0, Y0, X1, Y1, Frame.Width, Frame.Height)) return;
  // Steps is the longer axis span plus one, so neighbouring samples are at most one pixel apart.
  // The loop plots Steps+1 points, both ends included. From (0,0) to (3,1), Steps is 4, giving
  // five samples.
  const int Steps = static_cast<int>(std::max(std::fabs(X1 - X0), std::fabs(Y1 - Y0))) + 1;
  for (int I = 0; I <= Steps; ++I) {
    const double T = static_cast<double>(I) / Steps;
    // Plot still bounds-checks each point after rounding.
    Plot(Frame, static_cast<int32_t>(std::lrint(X0 + T * (X1 - X0))), static_cast<int32_t>(std::lrint(Y0 + T * (Y1 - Y0))),
         Colour);
  }
}

}  // namespace

void TPreviewOverlay::DrawPaths(TvekDIB& Frame) {
  // Cleared first so that Undo after a frame without paths does not restore a stale whole frame.
  UnderPaths.clear();
  if (Paths.empty()) return;
  // The whole frame is saved because lines and crosses may touch any pixel, and the box drawn
  // later lands on top.
  UnderPaths.assign(Frame.Bits, Frame.Bits + static_cast<size_t>(Frame.Width) * static_cast<size_t>(Frame.Height));
  for (const TPath& P : Paths) {
    // A NaN x breaks the path: both segments touching that corner are skipped, leaving a gap.
    for (size_t I = 0; I + 1 < P.Corners.size(); ++I)
      if (!std::isnan(P.Corners[I].first) && !std::isnan(P.Corners[I + 1].first))
        Line(Frame, P.Corners[I].first, P.Corners[I].second, P.Corners[I + 1].first, P.Corners[I + 1].second,
             P.Colour);
    for (size_t I = 0; I < P.Corners.size(); ++I) {
      // Marked may be shorter than Corners; corners without a flag are not marked.
      if (I >= P.Marked.size() || !P.Marked[I] || std::isnan(P.Corners[I].first)) continue;
      const int32_t X = static_cast<int32_t>(std::lrint(P.Corners[I].first));
      const int32_t Y = static_cast<int32_t>(std::lrint(P.Corners[I].second));
      // Crosses are skipped when their corner lies more than 1e6 pixels away; the lines to such
      // corners were already clipped.
      if (std::fabs(P.Corners[I].first) > 1e6 || std::fabs(P.Corners[I].second) > 1e6) continue;
      // A plus sign reaching 3 pixels each way, clipped by Plot.
      for (int32_t D = -3; D <= 3; ++D) {
        Plot(Frame, X + D, Y, kTextColour);
        Plot(Frame, X, Y + D, kTextColour);
      }
    }
  }
}

void TPreviewOverlay::Draw(TvekDIB& Frame) {
  // Reset so that Undo restores no box when this Draw returns early.
  Width = Height = 0;
  if (Frame.Bits == nullptr) return;
  DrawPaths(Frame);
  // With paths only, no box is drawn; Undo then restores from UnderPaths.
  if (Lines.empty() && Alerts.empty()) return;
  // Twice the size on the larger frames, where one font pixel is hard to read.
  const int32_t Scale = Frame.Width >= 512 ? 2 : 1;
  // Characters that fit across the frame. A width of 640 gives Scale 2 and (640-6)/12 = 52
  // columns. The max with 0 keeps a frame narrower than both margins from giving a negative count.
  const size_t Columns = static_cast<size_t>(std::max(0, (Frame.Width - 2 * kMargin) / (kGlyphWidth * Scale)));
  std::vector<std::pair<std::string, uint32_t>> Shown;
  for (const std::string& L : Lines)
    for (std::string& P : Wrap(L, Columns)) Shown.emplace_back(std::move(P), kTextColour);
  for (const std::string& L : Alerts)
    for (std::string& P : Wrap(L, Columns)) Shown.emplace_back(std::move(P), kAlertColour);
  size_t Longest = 0;
  for (const auto& S : Shown) Longest = std::max(Longest, S.first.size());

  Left = 0;
  Top = 0;
  // Example: a longest piece of 20 characters at Scale 2 gives 20*12+6 = 246 pixels, capped to the
  // frame's width.
  Width = std::min<int32_t>(Frame.Width, static_cast<int32_t>(Longest) * kGlyphWidth * Scale + 2 * kMargin);
  // Each row is kGlyphHeight (7 glyph rows plus 2 gap rows) times Scale. The last row's gap is
  // taken off: 3 rows at Scale 1 give 27+6-2 = 31.
  Height = std::min<int32_t>(Frame.Height,
                             static_cast<int32_t>(Shown.size()) * kGlyphHeight * Scale + 2 * kMargin - 2 * Scale);
  uint32_t* Pixels = Frame.Bits;
  // Under holds the box row by row, with the box's own width as its stride.
  Under.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      uint32_t& P = Pixels[static_cast<size_t>(Top + Y) * static_cast<size_t>(Frame.Width) + static_cast<size_t>(Left + X)];
      Under[static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X)] = P;
      // A quarter of the picture shows through the box.
      P = (P >> 2) & 0x003F3F3Fu;
    }
  // The box's Height is passed as the frame height, so glyphs are clipped at the box's bottom and
  // stay within what Undo restores.
  for (size_t I = 0; I < Shown.size(); ++I)
    DrawOverlayText(Pixels, Frame.Width, Height, kMargin, kMargin + static_cast<int32_t>(I) * kGlyphHeight * Scale,
                    Shown[I].first, Shown[I].second, Scale);
}

void TPreviewOverlay::Undo(TvekDIB& Frame) {
  // The whole-frame copy was taken before the box was drawn, so it also covers the box.
  if (!UnderPaths.empty()) {
    // The box was drawn over the paths: the whole frame comes back at once.
    std::copy(UnderPaths.begin(), UnderPaths.end(), Frame.Bits);
    UnderPaths.clear();
    Width = Height = 0;
    return;
  }
  if (Width == 0 || Height == 0) return;
  uint32_t* Pixels = Frame.Bits;
  // The box's rows are not contiguous in the frame, whose stride is Frame.Width, so they are
  // copied back one at a time.
  for (int32_t Y = 0; Y < Height; ++Y)
    std::copy_n(&Under[static_cast<size_t>(Y) * static_cast<size_t>(Width)], Width,
                &Pixels[static_cast<size_t>(Top + Y) * static_cast<size_t>(Frame.Width) + static_cast<size_t>(Left)]);
  // Reset so that a second Undo does nothing.
  Width = Height = 0;
}

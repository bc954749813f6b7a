// PreviewOverlay: the preview's lines of text over the frame (where the song
// is, the show clock, the frame rate, and the message of a refused save),
// drawn in a small built-in font on a dark box at the top-left corner, and
// taken off again after the frame is presented.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/DemoKelvraMain.h"

class TPreviewOverlay final : public TFrameOverlay {
 public:
  static constexpr int kGlyphWidth = 6, kGlyphHeight = 9;  // with spacing, at scale 1

  // The lines shown by the next Draw.
  std::vector<std::string> Lines;
  // Lines shown in red (a refused save), after Lines.
  std::vector<std::string> Alerts;
  // Paths drawn over the picture (frame pixels), each corner marked.
  struct TPath {
    std::vector<std::pair<double, double>> Corners;
    std::vector<bool> Marked;  // a key's mark at that corner
    uint32_t Colour = 0;
  };
  std::vector<TPath> Paths;

  void Draw(TvekDIB& Frame) override;
  void Undo(TvekDIB& Frame) override;

 private:
  void DrawPaths(TvekDIB& Frame);
  // The pixels under the box, kept for Undo; the whole frame under paths.
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<uint32_t> Under;
  std::vector<uint32_t> UnderPaths;
};

// Draws Text at X, Y (top-left of the first glyph) in Colour into a 32-bit
// frame of FrameWidth x FrameHeight, clipped to it, each font pixel Scale x
// Scale frame pixels. Lower case is drawn as upper case; characters the font
// lacks are drawn as '?'.
void DrawOverlayText(uint32_t* Pixels, int32_t FrameWidth, int32_t FrameHeight, int32_t X, int32_t Y,
                     const std::string& Text, uint32_t Colour, int32_t Scale = 1);

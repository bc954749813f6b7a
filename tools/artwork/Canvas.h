// Drawing surface for the show's pictures: colours as real numbers 0..255,
// shapes given by signed distance (negative inside) and painted with one
// pixel of anti-aliasing, masks from the text rasteriser, and the conversion
// to packed 0x00RRGGBB pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB, top row first
};

struct TRgb {
  double R = 0;
  double G = 0;
  double B = 0;
};

constexpr TRgb Hex(uint32_t Value) {
  return {static_cast<double>((Value >> 16) & 0xFF), static_cast<double>((Value >> 8) & 0xFF),
          static_cast<double>(Value & 0xFF)};
}
TRgb Mix(TRgb A, TRgb B, double T);
TRgb Scale(TRgb C, double Factor);
double Clamp01(double V);
double SmoothStep(double Edge0, double Edge1, double V);

// A coverage mask, 0..1 per pixel.
struct TMask {
  int Width = 0;
  int Height = 0;
  std::vector<double> Cover;
  double At(int X, int Y) const;
};

// The mask grown by Radius pixels (a round brush), for outlines and glows.
TMask Grow(const TMask& Mask, double Radius);
// The mask softened by a box blur of the given radius applied three times.
TMask Blur(const TMask& Mask, int Radius);

using TDistance = std::function<double(double X, double Y)>;
using TPaint = std::function<TRgb(double X, double Y)>;

class TCanvas {
 public:
  TCanvas(int Width, int Height, TRgb Fill = {});
  int Width() const { return Width_; }
  int Height() const { return Height_; }
  TRgb& At(int X, int Y) { return Pixels_[static_cast<size_t>(Y) * Width_ + X]; }
  const TRgb& At(int X, int Y) const { return Pixels_[static_cast<size_t>(Y) * Width_ + X]; }

  // Blends C over the pixel with opacity A (0..1); pixels outside are ignored.
  void Blend(int X, int Y, TRgb C, double A);
  // Calls Shade for every pixel with its centre coordinates.
  void Each(const std::function<void(double X, double Y, TRgb& C)>& Shade);
  // Paints the shape whose signed distance is Distance, looked at only inside
  // the box X0..X1, Y0..Y1.
  void Fill(double X0, double Y0, double X1, double Y1, const TDistance& Distance,
            const TPaint& Paint, double Opacity = 1.0);
  void Fill(double X0, double Y0, double X1, double Y1, const TDistance& Distance, TRgb Colour,
            double Opacity = 1.0);
  // Paints through a mask whose top-left corner lands at (Left, Top).
  void Draw(const TMask& Mask, int Left, int Top, const TPaint& Paint, double Opacity = 1.0);
  void Draw(const TMask& Mask, int Left, int Top, TRgb Colour, double Opacity = 1.0);

  TPicture ToPicture() const;

 private:
  int Width_;
  int Height_;
  std::vector<TRgb> Pixels_;
};

// Signed distances, negative inside.
double SdCircle(double X, double Y, double Cx, double Cy, double R);
// A box centred at (Cx, Cy) with half sizes Hw, Hh and rounded corners of radius Round.
double SdBox(double X, double Y, double Cx, double Cy, double Hw, double Hh, double Round = 0);
// A stroke of half width Hw from A to B with round ends.
double SdSegment(double X, double Y, double Ax, double Ay, double Bx, double By, double Hw);
// An ellipse with radii Rx, Ry (a close approximation near the edge).
double SdEllipse(double X, double Y, double Cx, double Cy, double Rx, double Ry);
// A simple polygon (either winding).
double SdPolygon(double X, double Y, std::span<const std::pair<double, double>> Points);

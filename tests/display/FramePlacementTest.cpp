#include "display/FramePlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr TScaling S = TScaling::Sharp;
constexpr TScaling W = TScaling::Whole;
constexpr TAspect A43 = TAspect::FourThree;
constexpr TAspect Sq = TAspect::Square;
constexpr TFilter Lin = TFilter::Linear;
constexpr TFilter Near = TFilter::Nearest;

struct Case {
  int32_t frameW, frameH, outW, outH;
  TScaling scaling;
  TAspect aspect;
  int32_t x, y, w, h, factor;
  TFilter filter;
};

// Frame size x output size x scaling x aspect -> rectangle, intermediate
// factor and last filter, on today's screens, a portrait phone and outputs
// smaller than the frame.
TEST(FramePlacement, Table) {
  const Case cases[] = {
      // 640x480 has square pixels whatever the aspect asked.
      {640, 480, 1920, 1080, S, A43, 240, 0, 1440, 1080, 3, Lin},
      {640, 480, 1920, 1080, W, A43, 320, 60, 1280, 960, 1, Near},
      {640, 480, 2560, 1440, S, Sq, 320, 0, 1920, 1440, 1, Near},  // a whole multiple: no intermediate
      {640, 480, 3840, 2160, S, Sq, 480, 0, 2880, 2160, 5, Lin},
      {640, 480, 3840, 2160, W, Sq, 640, 120, 2560, 1920, 1, Near},
      {640, 480, 1366, 768, S, A43, 171, 0, 1024, 768, 2, Lin},
      {640, 480, 1080, 2340, S, A43, 0, 765, 1080, 810, 2, Lin},  // portrait phone: fills the width
      {640, 480, 400, 300, S, Sq, 0, 0, 400, 300, 1, Lin},        // smaller: linear from the frame
      {640, 480, 320, 240, W, Sq, 0, 0, 320, 240, 1, Lin},        // too small for whole steps
      {640, 480, 6, 100, S, Sq, 0, 48, 6, 4, 1, Lin},             // 4.5 rows: halves to even
      // 320x200: 4:3 pixels 1.2 times taller, or square.
      {320, 200, 1920, 1080, S, A43, 240, 0, 1440, 1080, 6, Lin},
      {320, 200, 1920, 1080, S, Sq, 96, 0, 1728, 1080, 6, Lin},
      {320, 200, 1920, 1080, W, Sq, 160, 40, 1600, 1000, 1, Near},
      {320, 200, 1920, 1080, W, A43, 320, 40, 1280, 1000, 1, Near},  // 4 x 5 blocks
      {320, 200, 2560, 1440, S, A43, 320, 0, 1920, 1440, 8, Lin},
      {320, 200, 3840, 2160, S, A43, 480, 0, 2880, 2160, 11, Lin},
      {320, 200, 3840, 2160, W, A43, 640, 80, 2560, 2000, 1, Near},   // 8 x 10 blocks
      {320, 200, 1366, 768, S, A43, 171, 0, 1024, 768, 4, Lin},
      {320, 200, 1080, 2340, S, A43, 0, 765, 1080, 810, 5, Lin},
      {320, 200, 320, 240, S, A43, 0, 0, 320, 240, 2, Lin},      // a window at --scale 1
      {320, 200, 1600, 1200, W, A43, 0, 0, 1600, 1200, 1, Near},  // 5 x 6: exactly 1.2
      {320, 200, 300, 200, S, A43, 16, 0, 267, 200, 1, Lin},
      {640, 400, 1920, 1080, S, A43, 240, 0, 1440, 1080, 3, Lin},
      {320, 240, 1920, 1080, S, A43, 240, 0, 1440, 1080, 5, Lin},
      {512, 384, 1920, 1080, S, A43, 240, 0, 1440, 1080, 3, Lin},
      // Frames of any size.
      {1920, 1080, 1920, 1080, S, A43, 0, 0, 1920, 1080, 1, Near},
      {7680, 4320, 1920, 1080, S, A43, 0, 0, 1920, 1080, 1, Lin},
      {1920, 1080, 1080, 2340, S, Sq, 0, 866, 1080, 608, 1, Lin},
      // Nothing to show into.
      {640, 480, 0, 1080, S, Sq, 0, 0, 0, 0, 1, Near},
  };
  for (const Case& c : cases) {
    const TPlacement p = PlaceFrame(c.frameW, c.frameH, c.outW, c.outH, c.scaling, c.aspect);
    EXPECT_EQ((std::array<int32_t, 5>{p.X, p.Y, p.Width, p.Height, p.Factor}),
              (std::array<int32_t, 5>{c.x, c.y, c.w, c.h, c.factor}))
        << c.frameW << "x" << c.frameH << " in " << c.outW << "x" << c.outH << " " << ScalingName(c.scaling) << " "
        << AspectName(c.aspect);
    EXPECT_EQ(p.Filter, c.filter) << c.frameW << "x" << c.frameH << " in " << c.outW << "x" << c.outH;
  }
}

// Over a sweep of outputs: the sharp picture lies inside the output, touches
// two opposite sides, keeps its shape within a pixel, and its intermediate
// is the smallest whole enlargement that reaches it.
TEST(FramePlacement, SharpFillsWithTheSmallestIntermediate) {
  const int32_t frames[][2] = {{320, 200}, {320, 240}, {512, 384}, {640, 400}, {640, 480}};
  for (const auto& f : frames)
    for (TAspect aspect : {A43, Sq})
      for (int32_t outW = 97; outW <= 4000; outW += 131)
        for (int32_t outH = 61; outH <= 4400; outH += 157) {
          const TPlacement p = PlaceFrame(f[0], f[1], outW, outH, S, aspect);
          SCOPED_TRACE(testing::Message() << f[0] << "x" << f[1] << " in " << outW << "x" << outH << " "
                                          << AspectName(aspect));
          ASSERT_GE(p.X, 0);
          ASSERT_GE(p.Y, 0);
          ASSERT_LE(p.X + p.Width, outW);
          ASSERT_LE(p.Y + p.Height, outH);
          ASSERT_TRUE(p.Width == outW || p.Height == outH);
          const bool tall = aspect == A43 && HasTallPixels(f[0], f[1]);
          const double shape = tall ? f[0] / (f[1] * 1.2) : static_cast<double>(f[0]) / f[1];
          ASSERT_LE(std::abs(p.Width - p.Height * shape), shape + 1.0);
          if (p.Filter == Near) {
            ASSERT_EQ(p.Factor, 1);
            ASSERT_EQ(p.Width % f[0], 0);
            ASSERT_EQ(p.Width / f[0], p.Height / f[1]);
            continue;
          }
          ASSERT_GE(p.Factor * f[0], p.Width);
          ASSERT_GE(p.Factor * f[1], p.Height);
          if (p.Factor > 1) {
            ASSERT_TRUE((p.Factor - 1) * f[0] < p.Width || (p.Factor - 1) * f[1] < p.Height);
          }
        }
}

TEST(FramePlacement, PictureSizeOfAWindow) {
  struct {
    int32_t frameW, frameH;
    TAspect aspect;
    int32_t scale, w, h;
  } cases[] = {{320, 200, A43, 1, 320, 240}, {320, 200, Sq, 2, 640, 400}, {640, 400, A43, 2, 1280, 960},
               {640, 480, A43, 3, 1920, 1440}, {512, 384, A43, 1, 512, 384}};
  for (const auto& c : cases) {
    int32_t w = 0, h = 0;
    PictureSize(c.frameW, c.frameH, c.aspect, c.scale, w, h);
    EXPECT_EQ(w, c.w) << c.frameW << "x" << c.frameH << " x" << c.scale;
    EXPECT_EQ(h, c.h) << c.frameW << "x" << c.frameH << " x" << c.scale;
  }
}

TEST(FramePlacement, OptionSpellings) {
  TScaling scaling = W;
  TAspect aspect = Sq;
  EXPECT_TRUE(ParseScaling("sharp", scaling));
  EXPECT_EQ(scaling, S);
  EXPECT_TRUE(ParseAspect("4:3", aspect));
  EXPECT_EQ(aspect, A43);
  for (const char* bad : {"", "Sharp", "4/3", "bilinear"}) {
    EXPECT_FALSE(ParseScaling(bad, scaling)) << bad;
    EXPECT_FALSE(ParseAspect(bad, aspect)) << bad;
  }
}

}  // namespace

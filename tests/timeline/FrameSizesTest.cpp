// The show at frame sizes of its own: the five sizes of the start menu and
// larger, wider and taller ones. At each, a title frame and scene frames
// are checked for the layout of 640x480 kept: the 2D parts whole, enlarged
// by a whole factor and where the layout puts them, and the same view as
// 640x480 in the frame's central 4:3 part.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "timeline/ShowHarness.h"

using harness::TShowData;
using harness::TShowHarness;

namespace {

struct TSize {
  int32_t Width, Height;
  int32_t Scale;  // the 2D parts' enlargement
};

std::string Name(const TSize& S) { return std::to_string(S.Width) + "x" + std::to_string(S.Height); }

const TSize kSizes[] = {
    {320, 200, 1},   {320, 240, 1},   {512, 384, 1},   {640, 400, 1},    {640, 480, 1},
    {1280, 720, 2},  {1920, 1080, 2}, {2560, 1080, 2}, {1080, 1920, 2},  {3840, 2160, 5},
};

std::unique_ptr<TShowHarness> ShowAt(const TSize& S) {
  return std::make_unique<TShowHarness>(kOwnSizeIndex, TShowData(), nullptr, S.Width, S.Height);
}

// True when every pixel of the rectangle has colour Expect(x, y), and the
// pixels just outside it (inside the frame) do not.
template <typename F>
::testing::AssertionResult RectangleIs(const TShowHarness& H, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                                       F Expect) {
  const int32_t w = H.Form->FrameWidth, h = H.Form->FrameHeight;
  if (Left < 0 || Top < 0 || Left + Width > w || Top + Height > h)
    return ::testing::AssertionFailure() << "the rectangle leaves the frame";
  for (int32_t y = Top; y < Top + Height; ++y)
    for (int32_t x = Left; x < Left + Width; ++x)
      if (H.Colour(x, y) != Expect(x - Left, y - Top))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << H.Colour(x, y);
  auto outside = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < w && y < h && H.Colour(x, y) == Expect(0, 0);
  };
  if (outside(Left - 1, Top) || outside(Left, Top - 1) || outside(Left + Width, Top + Height - 1) ||
      outside(Left + Width - 1, Top + Height))
    return ::testing::AssertionFailure() << "the colour goes on past the rectangle";
  return ::testing::AssertionSuccess();
}

class FrameSizes : public ::testing::TestWithParam<TSize> {};

TEST_P(FrameSizes, TheLogoAndTheCornerPicturesAreWholeEnlargedAndInPlace) {
  const TSize s = GetParam();
  auto h = ShowAt(s);
  ASSERT_EQ(h->Form->FrameWidth, s.Width);
  ASSERT_EQ(h->Form->FrameHeight, s.Height);
  ASSERT_EQ(h->Form->OverlayScale, s.Scale);
  const int32_t k = s.Scale;
  const int32_t top = LayoutTopFor(s.Width, s.Height);
  EXPECT_EQ(top, s.Width * 3 >= s.Height * 4 ? 0 : (s.Height - s.Width * 3 / 4) / 2);

  // The logo, faded in all the way, centred across row 30 of the 4:3 part.
  h->Run(0, 0, 0);
  h->Run(3, 11, 30000);
  h->Run(3, 40, 35000);
  EXPECT_TRUE(RectangleIs(*h, (s.Width - 220 * k) / 2, top + 30 * k, 220 * k, 60 * k,
                          [](int32_t, int32_t) { return harness::kLogoColour; }));
  // A corner picture at the frame's top-left corner.
  h->Run(10, 20, 40000);
  EXPECT_TRUE(RectangleIs(*h, 0, 0, 100 * k, 50 * k, [](int32_t, int32_t) { return harness::kCornerColours[0]; }));
  // The logo at the corner at the end of position 12.
  h->Run(12, 51, 50000);
  h->Run(12, 60, 52000);
  EXPECT_TRUE(RectangleIs(*h, 0, 0, 220 * k, 60 * k, [](int32_t, int32_t) { return harness::kLogoColour; }));
}

TEST_P(FrameSizes, TheEndPictureIsCentredOnWhiteWithEveryPixelAKByKBlock) {
  const TSize s = GetParam();
  auto h = ShowAt(s);
  const int32_t k = s.Scale;
  h->Run(13, 3, 60000);
  h->Run(13, 6, 60000);
  ASSERT_EQ(h->Form->Level, 128);
  const int32_t left = (s.Width - 320 * k) / 2, top = (s.Height - 200 * k) / 2;
  EXPECT_TRUE(RectangleIs(*h, left, top, 320 * k, 200 * k,
                          [k](int32_t x, int32_t y) { return harness::EndPicturePixel(x / k, y / k); }));
  if (left > 0) {
    EXPECT_EQ(h->Colour(0, s.Height / 2), 0x00FFFFFFu);
  }
  if (top > 0) {
    EXPECT_EQ(h->Colour(s.Width / 2, s.Height - 1), 0x00FFFFFFu);
  }
}

// The part of the frame that shows what 640x480 shows: its largest centred
// 4:3 rectangle.
struct TPart {
  int32_t Left, Top, Width, Height;
};
TPart Central4By3(const TSize& S) {
  const int32_t w = std::min(S.Width, S.Height * 4 / 3), h = std::min(S.Height, S.Width * 3 / 4);
  return {(S.Width - w) / 2, (S.Height - h) / 2, w, h};
}

TEST_P(FrameSizes, TheTitleFillsThe4By3PartAndEverySpotCarriesAWholeEnlargedSprite) {
  const TSize s = GetParam();
  auto h = ShowAt(s);
  const int32_t k = s.Scale;
  h->Run(0, 0, 0);
  h->Run(0, 30, 5000);
  for (uint32_t row = 3; row <= 45; ++row) h->Run(1, row, 10000 + row * 20);
  // Every sprite wholly inside the frame is the 8 x 8 block of its colour
  // enlarged k times, drawn from the point it marks.
  int inside = 0;
  for (int i = 1; i <= 44; ++i) {
    ASSERT_NE(h->Form->Objects[i]->Visible, 0);
    const TTriple& at = h->Form->Objects[0]->ScreenVertices[h->Form->SpotTable[i - 1].Vertex - 1];
    const int32_t left = at.x - 3 * k, top = at.y - 3 * k;
    if (left < 1 || top < 1 || left + 8 * k >= s.Width || top + 8 * k >= s.Height) continue;
    ++inside;
    for (int32_t y = top; y < top + 8 * k; ++y)
      for (int32_t x = left; x < left + 8 * k; ++x)
        ASSERT_EQ(h->Colour(x, y), harness::kSpriteColour) << i << " at " << x << "," << y;
  }
  EXPECT_GE(inside, 20);
  // The backdrop, which covers 640x480, leaves no black in the 4:3 part
  // (but for a pixel or two where the edges of two faces leave a crack).
  const TPart part = Central4By3(s);
  int black = 0;
  for (int32_t y = part.Top; y < part.Top + part.Height; ++y)
    for (int32_t x = part.Left; x < part.Left + part.Width; ++x) black += h->Colour(x, y) == 0;
  EXPECT_LE(black, part.Width * part.Height / 100000);
}

// The scene at its four children: a frame of the given size with the
// central 4:3 part brought to 640 x 480 by taking the nearest pixel.
std::vector<uint32_t> SceneSeenAs640x480(const TSize& S) {
  auto h = ShowAt(S);
  h->Run(0, 0, 0);
  h->Run(2, 63, 1000);
  h->Run(12, 16, 32100);
  h->Run(12, 17, 32150);
  const TPart part = Central4By3(S);
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x)
      out.push_back(h->Colour(part.Left + (2 * x + 1) * part.Width / 1280, part.Top + (2 * y + 1) * part.Height / 960));
  return out;
}

// The start menu's sizes keep their own focal lengths: the sizes beyond them.
class BeyondTheTable : public ::testing::TestWithParam<TSize> {};

TEST_P(BeyondTheTable, TheCentral4By3PartShowsTheViewOf640x480) {
  const TSize s = GetParam();
  // One show at a time: the rasterizer's state belongs to the last one made.
  const std::vector<uint32_t> reference = SceneSeenAs640x480({640, 480, 1});
  const std::vector<uint32_t> seen = SceneSeenAs640x480(s);
  int64_t same = 0, children = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    same += reference[i] == seen[i];
    for (uint32_t c : harness::kChildColours) children += reference[i] == c;
  }
  ASSERT_GT(children, 1600) << "the reference frame shows too little to compare";
  // Only the edges of the faces may fall a pixel to one side or the other.
  EXPECT_GT(same, 640 * 480 * 99 / 100) << same;
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameSizes, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<TSize>& I) { return Name(I.param); });
INSTANTIATE_TEST_SUITE_P(Sizes, BeyondTheTable, ::testing::ValuesIn(std::begin(kSizes) + 5, std::end(kSizes)),
                         [](const ::testing::TestParamInfo<TSize>& I) { return Name(I.param); });

TEST(FrameSizeRules, FocalLengthsKeepTheVerticalViewAndTheTableKeepsItsOwn) {
  struct TCase {
    int32_t Width, Height, SceneFocal, TitleFocal;
  };
  for (const TCase& c : {
           TCase{320, 200, 160, 200}, TCase{512, 384, 350, 390}, TCase{640, 480, 400, 480},  // the table's rows
           TCase{1280, 720, 600, 720}, TCase{3840, 2160, 1800, 2160},  // 16:9: by the height
           TCase{2560, 1080, 900, 1408},   // the title comes nearer to fill the width
           TCase{1080, 1920, 675, 1134},   // narrower than 4:3: by the width, the title nearer
           TCase{800, 600, 500, 600}, TCase{7680, 4320, 3600, 4320},
       }) {
    const TResolution r = ResolutionFor(c.Width, c.Height);
    EXPECT_EQ(r.SceneFocal, c.SceneFocal) << c.Width << "x" << c.Height;
    EXPECT_EQ(r.TitleFocal, c.TitleFocal) << c.Width << "x" << c.Height;
  }
}

}  // namespace

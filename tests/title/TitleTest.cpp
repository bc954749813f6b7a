// The title frame by frame: the backdrop's ripple, the spots' appearance and
// swing, their sprites and the fades, with a scripted clock and song.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "timeline/ShowHarness.h"

using harness::TShowHarness;

namespace {

// The backdrop's vertices the ripple never moves.
constexpr int32_t kFixed[] = {2, 3, 5, 6, 10, 11, 12, 13, 17, 28, 29, 37, 39, 46, 51, 53, 54, 55, 57, 59, 61, 66, 67};

bool IsFixed(int32_t Vertex) { return std::find(std::begin(kFixed), std::end(kFixed), Vertex) != std::end(kFixed); }

uint32_t AtLevel(uint32_t C, uint8_t Level) {
  auto channel = [&](int Shift) { return uint32_t(LevelTable[((C >> Shift) & 0xFF) * 256 + Level]) << Shift; };
  return channel(16) | channel(8) | channel(0);
}

const TTriple& BackdropScreenVertex(const TShowHarness& H, int32_t Vertex) {
  return H.Form->Objects[0]->ScreenVertices[Vertex - 1];
}

// Whether spot i (1..44) marks a point well inside the frame.
bool Inside(const TShowHarness& H, int Spot) {
  const TTriple& p = BackdropScreenVertex(H, H.Form->SpotTable[Spot - 1].Vertex);
  return p.x >= 4 && p.y >= 4 && p.x + 4 < H.Form->FrameWidth && p.y + 4 < H.Form->FrameHeight;
}

// Whether spot i (inside the frame) has its sprite there: the sprite's
// opaque part starts at the point it marks.
bool SpriteAt(const TShowHarness& H, int Spot) {
  const TTriple& p = BackdropScreenVertex(H, H.Form->SpotTable[Spot - 1].Vertex);
  return H.Colour(p.x, p.y) == harness::kSpriteColour && H.Colour(p.x + 4, p.y + 4) == harness::kSpriteColour;
}

TEST(TitleSetUp, BuildsTheBackdropAndFortyFourHiddenSpotsFromTheTable) {
  TShowHarness h;
  TfrmKelvra& f = *h.Form;
  EXPECT_EQ(f.TitleEngine->NodeCount, 45);
  EXPECT_EQ(f.TitleEngine->View.Focal, 480);
  EXPECT_FALSE(f.TitleEngine->UseZBuffer);
  EXPECT_NE(f.TitleEngine->SortList, nullptr);
  EXPECT_EQ(f.Objects[0]->VertexCount, 67);
  EXPECT_EQ(f.Objects[0]->Visible, 1);
  EXPECT_EQ(f.Objects[0]->Texture, h.BackdropTexture.data());
  for (int i = 1; i <= 44; ++i) {
    EXPECT_EQ(f.Objects[i]->Visible, 0) << i;
    EXPECT_EQ(f.Objects[i]->Texture, h.SpotTexture.data());
    EXPECT_EQ(f.Objects[i]->DrawRoutine, &DrawTexturedFade);
  }

  struct TEntry {
    int Spot;
    TSpotEntry Values;
  };
  for (const TEntry& e : {TEntry{1, {0, 1, 70, 20}}, TEntry{4, {0, 8, 70, 355}}, TEntry{10, {0, 25, 130, 5}},
                          TEntry{27, {0, 41, 120, 345}}, TEntry{32, {0, 34, 60, 355}}, TEntry{44, {0, 62, 90, 0}}}) {
    const TSpotEntry& s = f.SpotTable[e.Spot - 1];
    EXPECT_EQ(s.Spare, 0);
    EXPECT_EQ(s.Vertex, e.Values.Vertex) << e.Spot;
    EXPECT_EQ(s.Tilt, e.Values.Tilt) << e.Spot;
    EXPECT_EQ(s.Turn, e.Values.Turn) << e.Spot;
  }
  // The spots and the fixed vertices share out 1..67, each vertex once.
  std::set<int32_t> vertices(std::begin(kFixed), std::end(kFixed));
  for (const TSpotEntry& s : f.SpotTable) {
    EXPECT_FALSE(IsFixed(s.Vertex)) << s.Vertex;
    vertices.insert(s.Vertex);
  }
  EXPECT_EQ(vertices.size(), 67u);
  EXPECT_EQ(*vertices.begin(), 1);
  EXPECT_EQ(*vertices.rbegin(), 67);
  for (int i = 0; i < 44; ++i) {
    EXPECT_EQ(f.SavedSpots[i].Vertex, f.SpotTable[i].Vertex);
    EXPECT_EQ(f.SavedSpots[i].Tilt, f.SpotTable[i].Tilt);
  }
}

TEST(TitleBrightness, ComesUpFromBlackInPosition0) {
  TShowHarness h;
  struct TStep {
    uint32_t At;
    int32_t Level;
  };
  for (const TStep& s : {TStep{0, 0}, TStep{29, 0}, TStep{1920, 64}, TStep{3839, 127}, TStep{3840, 128}}) {
    h.Run(0, 0, s.At);
    EXPECT_EQ(h.Form->Level, s.Level) << s.At;
    EXPECT_EQ(h.Colour(320, 240), AtLevel(harness::kBackdropColour, uint8_t(s.Level))) << s.At;
  }
  // The backdrop covers the whole frame, which the title never clears.
  EXPECT_EQ(h.CountColour(harness::kBackdropColour), 640 * 480);
  h.Run(0, 30, 9000);
  EXPECT_EQ(h.Form->Level, 128);
  EXPECT_EQ(h.CountColour(harness::kBackdropColour), 640 * 480);
}

TEST(TitleBrightness, GoesDownToBlackFromPosition2Row11) {
  TShowHarness h;
  h.Run(0, 0, 4000);
  h.Run(2, 10, 20000);
  EXPECT_EQ(h.Form->FadeOutMark, 20000);
  EXPECT_EQ(h.Form->Level, 128);
  struct TStep {
    uint32_t At;
    int32_t Level;
  };
  for (const TStep& s : {TStep{20000, 128}, TStep{23200, 64}, TStep{26399, 1}, TStep{26400, 0}, TStep{30000, 0}}) {
    h.Run(2, 11 + s.At / 1000, s.At);
    EXPECT_EQ(h.Form->Level, s.Level) << s.At;
    EXPECT_EQ(h.Colour(320, 240) & 0xFF, AtLevel(harness::kBackdropColour, uint8_t(s.Level)) & 0xFF) << s.At;
  }
  EXPECT_EQ(h.CountColour(0), 640 * 480);
}

TEST(TitleSpots, AppearByRowOfPosition1) {
  TShowHarness h;
  h.Run(0, 0, 4000);
  uint32_t at = 8000;
  int shown = 0;  // spots 1..shown were visible when this frame was drawn
  struct TCase {
    uint32_t Row;
    int LastVisible;  // spots 1..LastVisible are visible, the rest hidden
  };
  for (const TCase& c : {TCase{0, 0}, TCase{2, 0}, TCase{3, 1}, TCase{4, 3}, TCase{5, 5}, TCase{6, 6}, TCase{20, 20},
                         TCase{44, 44}, TCase{47, 44}}) {
    h.Run(1, c.Row, at += 120);
    for (int i = 1; i <= 44; ++i) EXPECT_EQ(h.Form->Objects[i]->Visible, i <= c.LastVisible ? 1 : 0) << c.Row << " " << i;
    // A spot made visible in a frame has its sprite from the next one on,
    // at its vertex as drawn in that frame; a hidden one has none.
    for (int i = 1; i <= 44; ++i) {
      if (Inside(h, i)) {
        EXPECT_EQ(SpriteAt(h, i), i <= shown) << c.Row << " " << i;
      }
    }
    shown = c.LastVisible;
  }
  h.Run(1, 50, at += 120);
  int inside = 0;
  for (int i = 1; i <= 44; ++i) {
    if (!Inside(h, i)) continue;
    ++inside;
    EXPECT_TRUE(SpriteAt(h, i)) << i;
  }
  EXPECT_GE(inside, 20);
}

TEST(TitleSpots, RowsPassedOverLeaveTheFirstFiveHidden) {
  TShowHarness h;
  h.Run(1, 2, 8000);
  h.Run(1, 6, 8500);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(h.Form->Objects[i]->Visible, 0) << i;
  EXPECT_EQ(h.Form->Objects[6]->Visible, 1);
  h.Run(1, 63, 14000);
  h.Run(2, 5, 16000);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(h.Form->Objects[i]->Visible, 0) << i;
  for (int i = 1; i <= 6; ++i) {
    if (Inside(h, i)) {
      EXPECT_EQ(SpriteAt(h, i), i == 6) << i;
    }
  }
}

TEST(TitleSpots, SitWhereTheirVertexWasDrawnInThePreviousFrame) {
  TShowHarness h;
  h.Run(1, 10, 8000);
  std::vector<TTriple> before;
  for (const TSpotEntry& s : h.Form->SpotTable) before.push_back(BackdropScreenVertex(h, s.Vertex));
  h.Run(1, 11, 8123);
  int moved = 0;
  for (int i = 1; i <= 44; ++i) {
    EXPECT_EQ(h.Form->Objects[i]->CenterX, before[size_t(i - 1)].x) << i;
    EXPECT_EQ(h.Form->Objects[i]->CenterY, before[size_t(i - 1)].y) << i;
    const TTriple& now = BackdropScreenVertex(h, h.Form->SpotTable[i - 1].Vertex);
    moved += now.x != before[size_t(i - 1)].x || now.y != before[size_t(i - 1)].y;
  }
  EXPECT_GT(moved, 0);  // the ripple moved the vertices in between
}

TEST(TitleSwing, UpwardPhaseRisesToTwentyAndBackInTwoPointEightSeconds) {
  TShowHarness h;
  h.Run(1, 40, 8000);
  // The last waiting frame sets the mark 1400 ms back; with the phase's
  // first frame in the same millisecond, the swing starts at 0.
  const uint32_t start = 9100;
  h.Run(1, 47, start);
  EXPECT_EQ(h.Form->SwingUpMark, int32_t(start) - 1400);
  for (int i = 0; i < 44; ++i) EXPECT_EQ(h.Form->SpotTable[i].Tilt, h.Form->SavedSpots[i].Tilt);

  struct TStep {
    uint32_t After;
    int32_t S;
  };
  for (const TStep& s : {TStep{0, 0}, TStep{69, 0}, TStep{70, 1}, TStep{700, 10}, TStep{1400, 20}, TStep{2100, 10},
                         TStep{2800, 0}, TStep{3500, 10}}) {
    h.Run(1, 48 + s.After / 200, start + s.After);
    EXPECT_TRUE(h.Form->SwingUpSaved);
    EXPECT_FALSE(h.Form->SwingDownSaved);
    EXPECT_EQ(h.Form->SwingDownMark, int32_t(start + s.After) - 1400);
    for (int i = 1; i <= 44; ++i) {
      const TSpotEntry& spot = h.Form->SpotTable[i - 1];
      // The phase adds to the tilts the table had when it began.
      EXPECT_EQ(spot.Tilt, h.Form->SavedSpots[i - 1].Tilt + s.S) << s.After << " " << i;
      EXPECT_EQ(h.Form->Objects[i]->AngleY, spot.Tilt * 100);
      EXPECT_EQ(h.Form->Objects[i]->AngleX, spot.Turn * 100);
    }
  }
}

TEST(TitleSwing, EachPhaseStartsFromTheTiltsThePreviousOneLeft) {
  TShowHarness h;
  // Each phase's first frame comes in the same millisecond as the last frame
  // of the phase before, so each starts with s = 0.
  h.Run(1, 47, 9000);
  h.Run(1, 48, 9000);
  h.Run(1, 63, 9000 + 1050);  // s = 15
  EXPECT_EQ(h.Form->SpotTable[0].Tilt, 70 + 15);

  // Down from there in position 2's first rows; the first spot is brought
  // near 0 to see the wrap.
  h.Form->SpotTable[0].Tilt = 10;
  const uint32_t down = 10050;
  h.Run(2, 0, down);
  EXPECT_TRUE(h.Form->SwingDownSaved);
  EXPECT_FALSE(h.Form->SwingUpSaved);
  EXPECT_EQ(h.Form->SavedSpots[0].Tilt, 10);
  EXPECT_EQ(h.Form->SavedSpots[1].Tilt, 70 + 15);
  EXPECT_EQ(h.Form->SpotTable[1].Tilt, 85);
  EXPECT_EQ(h.Form->SwingUpMark, int32_t(down) - 1400);
  h.Run(2, 8, down + 700);  // s = 10
  EXPECT_EQ(h.Form->SpotTable[0].Tilt, 0);
  EXPECT_EQ(h.Form->SpotTable[1].Tilt, 75);
  h.Run(2, 9, down + 1050);  // s = 15: -5 wraps to 355
  EXPECT_EQ(h.Form->SpotTable[0].Tilt, 355);
  EXPECT_EQ(h.Form->Objects[1]->AngleY, 35500);
  EXPECT_EQ(h.Form->SpotTable[1].Tilt, 70);

  // Up again at row 16, from what the downward phase left.
  h.Run(2, 16, down + 1050);
  EXPECT_EQ(h.Form->SavedSpots[0].Tilt, 355);
  EXPECT_EQ(h.Form->SavedSpots[1].Tilt, 70);
  h.Run(2, 20, down + 1050 + 700);
  EXPECT_EQ(h.Form->SpotTable[0].Tilt, 365);
  EXPECT_EQ(h.Form->SpotTable[1].Tilt, 80);
}

TEST(TitleBackdrop, RipplesEveryMovingVertexAndKeepsTheFixedOnes) {
  TShowHarness h;
  const T3DObject& back = *h.Form->Objects[0];
  for (uint32_t at : {0u, 7u, 1000u, 2519u, 2520u, 60000u}) {
    h.Run(at < 5000 ? 0 : 2, 0, at);
    int32_t a = int32_t(at / 7) % 360;
    for (int32_t j = 1; j <= 67; ++j) {
      if (IsFixed(j)) {
        EXPECT_EQ(back.Vertices[j - 1].z, 0) << at << " " << j;
        continue;
      }
      a = (a + 20) % 360;
      EXPECT_EQ(back.Vertices[j - 1].z, h.Form->TitleEngine->SinTable[a] * 30 / 128) << at << " " << j;
    }
  }
  // Vertex 1 moves: a quarter turn of phase apart, it is at two different heights.
  h.Run(2, 0, 70000);
  const int32_t z1 = back.Vertices[0].z;
  h.Run(2, 0, 70000 + 7 * 90);
  EXPECT_NE(back.Vertices[0].z, z1);
}

}  // namespace

// The timeline driven frame by frame: a scripted clock and a scripted song
// position and row, with the cues checked by the frame's pixels and the
// form's fields.
#include <gtest/gtest.h>

#include <stdexcept>

#include "timeline/ShowHarness.h"

using harness::TShowData;
using harness::TShowHarness;

namespace {

// Where the logo's rectangle at LogoOffset starts.
int32_t LogoLeft(const TShowHarness& H) { return (H.Form->FrameWidth - 220) / 2; }

// Colour bytes (red, green, blue) each the smaller of Step and the logo's.
uint32_t LogoAtStep(uint32_t Step) {
  auto channel = [Step](int Shift) { return std::min<uint32_t>(Step, (harness::kLogoColour >> Shift) & 0xFF) << Shift; };
  return channel(16) | channel(8) | channel(0);
}

uint32_t AtLevel(uint32_t C, uint8_t Level) {
  auto channel = [&](int Shift) { return uint32_t(LevelTable[((C >> Shift) & 0xFF) * 256 + Level]) << Shift; };
  return channel(16) | channel(8) | channel(0);
}

// Two frames of the title, leaving it at its last position.
void RunTitle(TShowHarness& H) {
  H.Run(0, 0, 0);
  H.Run(2, 63, 1000);
}

TEST(TimelineFrame, ElapsedAddsTheClockDifferenceAcrossTheWrap) {
  TShowHarness h;
  h.Run(0, 0, 100);
  EXPECT_EQ(h.Form->Elapsed, 100);
  h.Run(0, 0, 4096 + 50);  // the clock has wrapped past 0
  EXPECT_LT(h.Clock, TShowHarness::kStartTick);
  EXPECT_EQ(h.Form->Elapsed, 4146);
  EXPECT_EQ(h.Form->LastTick, h.Clock);
  EXPECT_EQ(h.Form->ThisTick, h.Clock);
  EXPECT_EQ(h.Presents, 2);
}

TEST(TimelineFrame, AReenteredFrameDoesNothingAndTheNextCatchesUp) {
  TShowHarness h;
  RunTitle(h);
  h.Run(5, 0, 2000);
  int inner = -1;
  // The window's presentation lets messages run, and the timer fires again.
  h.OnPresent = [&] {
    h.OnPresent = nullptr;
    h.Clock += 40;
    const int32_t elapsed = h.Form->Elapsed;
    const int presents = h.Presents;
    SongPosition = 13;  // would draw the white end picture
    SongRow = 10;
    h.Form->DXTimerTimer(h.Form->DXTimer, 0);
    inner = (h.Form->Elapsed == elapsed && h.Presents == presents) ? 1 : 0;
    EXPECT_TRUE(h.Form->Busy);
  };
  h.Run(5, 1, 2030);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(h.Form->Elapsed, 2030);
  EXPECT_FALSE(h.Form->Busy);
  EXPECT_EQ(h.CountColour(0x00FFFFFF), 0);
  // The next frame adds everything since the last one that ran.
  h.Run(5, 2, 2100);
  EXPECT_EQ(h.Form->Elapsed, 2100);
}

TEST(TimelineFrame, AnErrorInsideAFrameLeavesTheHandlerFree) {
  TShowHarness h;
  h.OnPresent = [] { throw std::runtime_error("window gone"); };
  EXPECT_THROW(h.Run(0, 0, 10), std::runtime_error);
  EXPECT_FALSE(h.Form->Busy);
  h.OnPresent = nullptr;
  h.Run(0, 0, 20);
  EXPECT_EQ(h.Form->Elapsed, 20);
}

TEST(TimelineScene, StartsTheAnimationAndPreparesTheEngineOnlyAtTheFirstSceneFrame) {
  struct TCase {
    const char* Name;
    uint32_t FirstPosition;  // the song comes into the scene here
  };
  for (const TCase& c : {TCase{"at position 3", 3}, TCase{"after skipping 3 and 4", 5}, TCase{"at position 12", 12}}) {
    SCOPED_TRACE(c.Name);
    TShowHarness h;
    RunTitle(h);
    EXPECT_FALSE(h.Form->SceneStarted);
    EXPECT_EQ(h.Form->SceneEngine->ZBuffer, nullptr);
    h.Run(c.FirstPosition, 7, 33000);
    EXPECT_TRUE(h.Form->SceneStarted);
    EXPECT_EQ(h.Form->Scene.CameraTrack.TurnStart, 33000);
    const int16_t* zbuffer = h.Form->SceneEngine->ZBuffer;
    const TSortEntry* sortList = h.Form->SceneEngine->SortList;
    ASSERT_NE(zbuffer, nullptr);
    for (uint32_t p = c.FirstPosition + 1; p <= 12; ++p) h.Run(p, 0, 33000 + 500 * p);
    h.Run(3, 0, 50000);  // even when the song goes back to the start of the scene
    EXPECT_EQ(h.Form->Scene.CameraTrack.TurnStart, 33000);
    EXPECT_EQ(h.Form->SceneEngine->ZBuffer, zbuffer);
    EXPECT_EQ(h.Form->SceneEngine->SortList, sortList);
  }
}

TEST(TimelineScene, DrawsTheSceneOverAClearedFrameWithTheCameraViewWhole) {
  TShowHarness h;
  RunTitle(h);
  // The camera's height and the scene's focal go into the engine's view.
  h.Form->Scene.FirstCamera->Y = -30;
  h.Form->Scene.SetFocal(321);
  h.Run(5, 0, 30000);
  const TCameraView& view = h.Form->SceneEngine->View;
  const TCameraView& cam = h.Form->Scene.CameraView;
  EXPECT_EQ(view.Focal, 321);
  EXPECT_EQ(view.CamY, -30);
  EXPECT_EQ(view.CamX, cam.CamX);
  EXPECT_EQ(view.CamZ, cam.CamZ);
  EXPECT_EQ(view.CamAngleZ, cam.CamAngleZ);
  EXPECT_EQ(view.CamAngleY, cam.CamAngleY);
  EXPECT_EQ(view.CamAngleX, cam.CamAngleX);
  // The floor is under the middle; the title's picture has been cleared away.
  EXPECT_EQ(h.Colour(320, 400), harness::kFloorColour);
  EXPECT_EQ(h.Colour(320, 20), 0u);
  EXPECT_EQ(h.Colour(5, 5), 0u);
  EXPECT_EQ(h.CountColour(harness::kBackdropColour), 0);
}

TEST(TimelineScene, LogoFadesInAtPosition3Row12AndOutAtPosition4) {
  TShowHarness h;
  RunTitle(h);
  const int32_t x = LogoLeft(h) + 110, y = 60;  // middle of the logo's rectangle
  h.Run(3, 0, 30000);
  h.Run(3, 11, 31000);
  EXPECT_EQ(h.Colour(x, y), 0u);
  EXPECT_EQ(h.Form->FadeInMark, 31000);

  struct TStep {
    uint32_t At;
    int32_t Step;
  };
  // The cue at row 12 counts from the last frame of row 11.
  for (const TStep& s : {TStep{31002, 0}, TStep{31400, 100}, TStep{32019, 254}, TStep{32020, 255}, TStep{36000, 255}}) {
    h.Run(3, 12, s.At);
    EXPECT_EQ(h.Form->LogoStep, s.Step) << s.At;
    EXPECT_EQ(h.Colour(x, y), LogoAtStep(uint32_t(s.Step))) << s.At;
    EXPECT_EQ(h.Form->FadeOutMark, int32_t(s.At));
  }
  // The logo covers exactly its rectangle at LogoOffset.
  EXPECT_EQ(h.Colour(LogoLeft(h), 30), harness::kLogoColour);
  EXPECT_EQ(h.Colour(LogoLeft(h) + 219, 89), harness::kLogoColour);
  EXPECT_EQ(h.Colour(LogoLeft(h) - 1, 30), 0u);
  EXPECT_EQ(h.Colour(LogoLeft(h), 29), 0u);
  EXPECT_EQ(h.Colour(LogoLeft(h) + 220, 89), 0u);
  EXPECT_EQ(h.Colour(LogoLeft(h), 90), 0u);

  // Position 4 takes it down in 510 ms from the last frame of position 3.
  for (const TStep& s : {TStep{36000, 255}, TStep{36100, 205}, TStep{36509, 1}, TStep{36510, 0}, TStep{37000, 0}}) {
    h.Run(4, 7, s.At);
    EXPECT_EQ(h.Form->LogoStep, s.Step) << s.At;
    EXPECT_EQ(h.Colour(x, y), LogoAtStep(uint32_t(s.Step))) << s.At;
  }
}

TEST(TimelineScene, NoLogoFromPosition4Row8) {
  TShowHarness h;
  RunTitle(h);
  h.Run(3, 11, 30000);
  h.Run(3, 40, 35000);
  EXPECT_EQ(h.Colour(LogoLeft(h) + 110, 60), harness::kLogoColour);
  // The song comes to row 8 of position 4 before the fade-out is over.
  h.Run(4, 8, 35001);
  EXPECT_EQ(h.Colour(LogoLeft(h) + 110, 60), 0u);
  EXPECT_EQ(h.CountColour(harness::kLogoColour), 0);
  for (uint32_t p = 5; p <= 9; ++p) {
    h.Run(p, 0, 35000 + 1000 * p);
    EXPECT_EQ(h.CountColour(harness::kLogoColour), 0) << p;
  }
}

TEST(TimelineScene, LogoAtTheTopLeftCornerFromPosition12Row52AtEveryFrameSize) {
  for (int32_t index = 0; index < 5; ++index) {
    SCOPED_TRACE(index);
    TShowHarness h(index);
    RunTitle(h);
    h.Run(12, 40, 30000);
    h.Run(12, 51, 31000);
    EXPECT_EQ(h.Form->LogoMark, 31000);
    EXPECT_EQ(h.Colour(0, 0), 0u);
    h.Run(12, 52, 31400);
    EXPECT_EQ(h.Form->LogoStep, 100);
    EXPECT_EQ(h.Colour(0, 0), LogoAtStep(100));
    h.Run(12, 60, 32020);
    EXPECT_EQ(h.Form->LogoStep, 255);
    EXPECT_EQ(h.Colour(0, 0), harness::kLogoColour);
    EXPECT_EQ(h.Colour(219, 59), harness::kLogoColour);
    EXPECT_EQ(h.Colour(220, 0), 0u);
    EXPECT_EQ(h.Colour(0, 60), 0u);
    // Nothing of it at LogoOffset below the corner's rows.
    EXPECT_EQ(h.Colour(LogoLeft(h) + 110, 75), 0u);
    EXPECT_EQ(h.CountColour(harness::kLogoColour), 220 * 60);
  }
}

TEST(TimelineScene, CornerPicturesOfPositions10And11) {
  TShowHarness h;
  RunTitle(h);
  struct TCase {
    uint32_t Position, Row;
    uint32_t Colour;
  };
  uint32_t at = 30000;
  // Rows outside the fade windows, where the frame is shown unchanged.
  for (const TCase& c : {TCase{10, 20, harness::kCornerColours[0]}, TCase{10, 40, harness::kCornerColours[0]},
                         TCase{11, 20, harness::kCornerColours[1]}, TCase{11, 31, harness::kCornerColours[1]},
                         TCase{11, 50, harness::kCornerColours[2]}}) {
    h.Run(c.Position, c.Row, at += 100);
    EXPECT_EQ(h.Colour(0, 0), c.Colour) << c.Position << " " << c.Row;
    EXPECT_EQ(h.Colour(99, 49), c.Colour);
    EXPECT_EQ(h.Colour(100, 0), 0u);
    EXPECT_EQ(h.Colour(0, 50), 0u);
    EXPECT_EQ(h.CountColour(c.Colour), 100 * 50);
  }
  EXPECT_EQ(h.Form->LogoMark, int32_t(at));
}

TEST(TimelineScene, FadeInsOfPositions10To12StartFromBlackAndAreCutShortByTheirWindow) {
  TShowHarness h;
  RunTitle(h);
  const uint32_t floor = harness::kFloorColour;
  const int32_t fx = 320, fy = 400;
  uint32_t t = 30000;
  h.Run(9, 0, t);
  h.Run(9, 63, t += 1000);
  EXPECT_EQ(h.Form->FadeInMark, int32_t(t));

  struct TWindow {
    uint32_t Position, FirstRow;
  };
  // Each window: the song has spent a whole pattern (7680 ms) since the last
  // one; 16 rows last 1920 ms, less than the 2048 ms of a whole fade.
  for (const TWindow& w : {TWindow{10, 0}, TWindow{11, 0}, TWindow{11, 32}, TWindow{12, 0}}) {
    SCOPED_TRACE(testing::Message() << "position " << w.Position << " row " << w.FirstRow);
    const uint32_t start = t;
    h.Run(w.Position, w.FirstRow, start);
    EXPECT_EQ(h.Form->Level, 0);
    EXPECT_EQ(h.Colour(fx, fy), 0u);
    EXPECT_EQ(h.Colour(0, 0), 0u);
    h.Run(w.Position, w.FirstRow + 8, start + 1024);
    EXPECT_EQ(h.Form->Level, 64);
    EXPECT_EQ(h.Colour(fx, fy), AtLevel(floor, 64));
    h.Run(w.Position, w.FirstRow + 15, start + 1919);
    EXPECT_EQ(h.Form->Level, 119);
    // The window's end shows the frame at full brightness.
    h.Run(w.Position, w.FirstRow + 16, start + 1920);
    EXPECT_EQ(h.Form->Level, 0);
    EXPECT_EQ(h.Colour(fx, fy), floor);
    // The rest of the pattern.
    h.Run(w.Position, w.FirstRow == 0 && w.Position == 11 ? 31 : 63, t = start + 7680);
    EXPECT_EQ(h.Colour(fx, fy), floor);
  }
}

TEST(TimelineScene, AFadeInThatRunsItsCourseStaysAtFullBrightness) {
  TShowHarness h;
  RunTitle(h);
  h.Run(9, 0, 30000);
  h.Run(10, 0, 30000);
  h.Run(10, 5, 32048);
  EXPECT_EQ(h.Form->Level, 128);
  EXPECT_EQ(h.Colour(320, 400), harness::kFloorColour);
  h.Run(10, 6, 32100);
  EXPECT_EQ(h.Form->Level, 128);
  EXPECT_EQ(h.Form->FadeInMark, 32100);
  EXPECT_EQ(h.Colour(320, 400), harness::kFloorColour);
}

TEST(TimelineScene, ChildrenBecomeVisibleFromPosition12Row16) {
  TShowHarness h;
  for (int i = 45; i <= 48; ++i) {
    ASSERT_NE(h.Form->Objects[i], nullptr);
    EXPECT_EQ(h.Form->Objects[i]->Visible, 0);
  }
  RunTitle(h);
  h.Run(11, 20, 30000);  // shown at full brightness, without the children
  for (uint32_t c : harness::kChildColours) EXPECT_EQ(h.CountColour(c), 0);
  h.Run(12, 15, 30100);
  EXPECT_FALSE(h.Form->ChildrenShown);
  for (int i = 45; i <= 48; ++i) EXPECT_EQ(h.Form->Objects[i]->Visible, 0);
  // Made visible after the 3D drawing: they are in the picture from the
  // next frame on.
  h.Run(12, 16, 32100);
  EXPECT_TRUE(h.Form->ChildrenShown);
  for (int i = 45; i <= 48; ++i) EXPECT_EQ(h.Form->Objects[i]->Visible, 1);
  for (uint32_t c : harness::kChildColours) EXPECT_EQ(h.CountColour(c), 0);
  h.Run(12, 17, 32150);
  for (uint32_t c : harness::kChildColours) EXPECT_GT(h.CountColour(c), 400) << std::hex << c;
  // Once only: what hides a child afterwards is left alone.
  h.Form->Objects[45]->Visible = 0;
  h.Run(12, 20, 32200);
  EXPECT_EQ(h.Form->Objects[45]->Visible, 0);
  EXPECT_EQ(h.CountColour(harness::kChildColours[0]), 0);
}

TEST(TimelineScene, ChildrenSkippedToPosition12Row40StillAppear) {
  TShowHarness h;
  RunTitle(h);
  h.Run(12, 40, 30000);
  EXPECT_TRUE(h.Form->ChildrenShown);
  h.Run(12, 41, 30100);
  for (uint32_t c : harness::kChildColours) EXPECT_GT(h.CountColour(c), 400);
}

TEST(TimelineChildren, FoundByUpperCasedNameTheLastOneOfANameWinning) {
  TShowData data;
  data.ChildNames = {"child body", "Child Head", "CHILD SHORT", "child short"};
  TShowHarness h(4, data);
  const TSceneObject* objects[5] = {};
  int n = 0;
  for (const TSceneObject* o = h.Form->Scene.FirstObject; o != nullptr; o = o->Next) objects[n++] = o;
  ASSERT_EQ(n, 5);  // the floor, then the four
  EXPECT_EQ(h.Form->Objects[45], objects[1]->Model);
  EXPECT_EQ(h.Form->Objects[46], objects[2]->Model);
  EXPECT_EQ(h.Form->Objects[47], objects[4]->Model);
  EXPECT_EQ(h.Form->Objects[48], nullptr);
  // The earlier "CHILD SHORT" is not one of the four: it stays as the data has it.
  EXPECT_EQ(objects[3]->Model->Visible, 1);
  EXPECT_EQ(objects[4]->Model->Visible, 0);
}

TEST(TimelineChildren, AMissingChildIsReportedOnceAndTheShowGoesOnWithoutIt) {
  TShowData data;
  data.ChildNames = {"CHILD BODY", "", "CHILD SHORT", ""};
  testing::internal::CaptureStderr();
  TShowHarness h(4, data);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "kelvra: the scene has no object named \"CHILD HEAD\"; the show goes on without it\n"
            "kelvra: the scene has no object named \"CHILD CUBE\"; the show goes on without it\n");
  EXPECT_EQ(h.Form->Objects[46], nullptr);
  EXPECT_EQ(h.Form->Objects[48], nullptr);
  RunTitle(h);
  h.Run(12, 16, 30000);
  EXPECT_TRUE(h.Form->ChildrenShown);
  h.Run(12, 17, 30100);
  EXPECT_GT(h.CountColour(harness::kChildColours[0]), 400);
  EXPECT_GT(h.CountColour(harness::kChildColours[2]), 400);
  h.Run(13, 10, 31000);
  h.Run(14, 0, 32000);
  EXPECT_TRUE(h.Form->Closed());
}

TEST(TimelineEnd, LastFrameThenTheEndPictureOnWhiteFadingToBlackAtEveryFrameSize) {
  for (int32_t index = 0; index < 5; ++index) {
    SCOPED_TRACE(index);
    TShowHarness h(index);
    RunTitle(h);
    h.Run(12, 63, 30000);
    const auto last = h.Snapshot();
    for (uint32_t row = 0; row < 4; ++row) {
      h.Run(13, row, 30100 + 100 * row);
      EXPECT_EQ(h.Snapshot(), last) << row;
    }
    EXPECT_EQ(h.Form->FadeOutMark, 30400);
    EXPECT_EQ(h.Presents, 2 + 1 + 4);

    const int32_t w = h.Form->FrameWidth, hh = h.Form->FrameHeight;
    const int32_t left = (w - 320) / 2, top = (hh - 200) / 2;
    ASSERT_EQ(h.Form->CentredOffset, (top * w + left) * 4);
    h.Run(13, 4, 30400);
    EXPECT_EQ(h.Form->Level, 128);
    EXPECT_EQ(h.Colour(left, top), harness::EndPicturePixel(0, 0));
    EXPECT_EQ(h.Colour(left + 319, top + 199), harness::EndPicturePixel(319, 199));
    EXPECT_EQ(h.Colour(left + 100, top + 50), harness::EndPicturePixel(100, 50));
    if (left > 0) {
      EXPECT_EQ(h.Colour(left - 1, top), 0x00FFFFFFu);
      EXPECT_EQ(h.Colour(left + 320, top + 199), 0x00FFFFFFu);
    }
    if (top > 0) {
      EXPECT_EQ(h.Colour(left, top - 1), 0x00FFFFFFu);
      EXPECT_EQ(h.Colour(left + 319, top + 200), 0x00FFFFFFu);
    }
    EXPECT_EQ(h.CountColour(0x00FFFFFF), w * hh - 320 * 200);

    h.Run(13, 10, 30400 + 896);
    EXPECT_EQ(h.Form->Level, 64);
    EXPECT_EQ(h.Colour(left + 100, top + 50), AtLevel(harness::EndPicturePixel(100, 50), 64));
    if (left > 0) {
      EXPECT_EQ(h.Colour(0, 0), AtLevel(0x00FFFFFF, 64));
    }
    h.Run(13, 20, 30400 + 1791);
    EXPECT_EQ(h.Form->Level, 1);
    h.Run(13, 21, 30400 + 1792);
    EXPECT_EQ(h.Form->Level, 0);
    EXPECT_EQ(h.CountColour(0), w * hh);
    h.Run(13, 63, 40000);
    EXPECT_EQ(h.CountColour(0), w * hh);
  }
}

TEST(TimelineEnd, Position14ClosesTheFormAtItsFirstFrameAndLaterPositionsPresentTheLastFrame) {
  TShowHarness h;
  RunTitle(h);
  h.Run(13, 10, 30000);
  const auto last = h.Snapshot();
  const int presents = h.Presents;
  h.Run(15, 0, 30100);  // nothing drawn, presented again
  EXPECT_EQ(h.Presents, presents + 1);
  EXPECT_EQ(h.Snapshot(), last);
  EXPECT_FALSE(h.Form->Closed());
  h.Form->DXTimer.Enabled = true;
  h.Run(14, 0, 30200);
  EXPECT_TRUE(h.Form->Closed());
  EXPECT_FALSE(h.Form->DXTimer.Enabled);
  EXPECT_EQ(h.Presents, presents + 2);
  EXPECT_EQ(h.Snapshot(), last);
  h.Run(200, 0, 30300);
  EXPECT_EQ(h.Snapshot(), last);
}

}  // namespace

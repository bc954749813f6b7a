// The generated scene played through the real scene and engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scene/vekCamera.h"
#include "tools/models/ShowModels.h"
#include "tools/models/ShowScene.h"
#include "tools/models/check/SceneFlight.h"

namespace {

// No frame of the flight hands the rasterizer a face beyond its range or
// loses a visible face to the depth window, at any frame size, at a steady
// and at an uneven pace.
TEST(SceneFlight, EveryFrameSizeStaysInTheRasterizersRange) {
  const auto Data = MakeSceneData();
  for (const auto& R : ShowResolutions()) {
    for (int Pace : {17, 0}) {
      TFlightOptions O;
      O.Resolution = R;
      O.Step = [Pace](int F) {
        if (Pace) return Pace;
        uint32_t X = static_cast<uint32_t>(F) * 2246822519u + 7u;
        X ^= X >> 15;
        return static_cast<int32_t>(3 + X % 50);
      };
      const auto Rep = PlayFlight(Data, GridTexture, O);
      SCOPED_TRACE(testing::Message() << R.Width << "x" << R.Height << " pace " << Pace);
      EXPECT_TRUE(Rep.Ok()) << Rep.FirstProblem;
      EXPECT_EQ(Rep.BuildErrors, 0);
      EXPECT_GT(Rep.Frames, kSceneLengthMs / 60);
      EXPECT_GT(Rep.FacesDrawn, 100 * Rep.Frames) << "the set fills the view";
    }
  }
}

// The checker itself notices a broken flight: a camera that sinks to the
// table lets the floor sweep past the eye.
TEST(SceneFlight, NoticesAFlightThroughTheTable) {
  auto Scene = MakeScene();
  for (auto& O : Scene.Objects) {
    for (auto& K : O.Keys) {
      K.Y -= 260;  // lift the whole set up to the eye
      K.TurnY -= 260;
    }
    O.BaseY -= 260;
  }
  TFlightOptions O;
  O.Resolution = {640, 480, 400};
  O.Step = [](int) { return 9; };
  const auto Rep = PlayFlight(WriteSceneData(Scene), GridTexture, O);
  EXPECT_FALSE(Rep.Ok());
  EXPECT_GT(Rep.RangeFaults + Rep.VisibleDepthDrops, 0);
}

// Every object's keys follow the cameras one to one, so that the set moves
// as one body while the view flies: the same count and the same times.
TEST(SceneFlight, ObjectKeysFollowTheCameras) {
  const auto Scene = MakeScene();
  ASSERT_GE(Scene.Cameras.size(), 6u);
  uint32_t Total = 0;
  for (const auto& C : Scene.Cameras) {
    EXPECT_EQ(C.Motion.X, 0);
    EXPECT_EQ(C.Motion.Y, 0);
    EXPECT_EQ(C.Motion.Z, 0);
    EXPECT_EQ(C.Motion.TurnY, 0);
    EXPECT_GT(C.Motion.TurnTime, 0u) << "every camera turns";
    Total += C.Motion.TurnTime + C.Motion.TravelTime;
  }
  EXPECT_GE(Total, static_cast<uint32_t>(kSceneLengthMs)) << "the view keeps flying to the end";
  for (const auto& O : Scene.Objects) {
    SCOPED_TRACE(O.Name);
    ASSERT_EQ(O.Keys.size(), Scene.Cameras.size());
    for (size_t I = 0; I < O.Keys.size(); ++I) {
      // A key entered from the one before starts its turn phase at its turn
      // height; objects only change height while travelling.
      EXPECT_EQ(O.Keys[I].TurnY, O.Keys[I].Y);
      EXPECT_EQ(O.Keys[I].TurnTime, Scene.Cameras[I].Motion.TurnTime);
      EXPECT_EQ(O.Keys[I].TravelTime, Scene.Cameras[I].Motion.TravelTime);
    }
    EXPECT_EQ(O.BaseX, O.Keys[0].X);
    EXPECT_EQ(O.BaseY, O.Keys[0].Y);
    EXPECT_EQ(O.BaseZ, O.Keys[0].Z);
    // Angle accumulators start at 0: the first key must start unturned.
    EXPECT_EQ(O.Keys[0].AngleY, 0);
    EXPECT_EQ(O.Keys[0].AngleX, 0);
    EXPECT_EQ(O.Keys[0].AngleZ, 0);
    EXPECT_EQ(O.RenderType, 1);
  }
}

// Once the child is shown it stands in the middle part of the frame, whole.
TEST(SceneFlight, TheChildIsInViewWhenItAppears) {
  const auto Data = MakeSceneData();
  for (const auto& R : ShowResolutions()) {
    SCOPED_TRACE(testing::Message() << R.Width << "x" << R.Height);
    int Seen = 0, Checked = 0;
    const uint32_t Skin = GridTexture("child_skin.jpg")[1 + 256];
    TFlightOptions O;
    O.Resolution = R;
    O.Draw = true;
    O.Step = [](int) { return 40; };
    O.StartTime = 0;
    O.OnFrame = [&](int32_t Since, const std::vector<uint32_t>& Frame) {
      if (Since < kChildRevealMs + 40 || Since >= kSceneLengthMs || Since % 200 >= 40) return;
      ++Checked;
      // The skin and the shorts cover a good share of the middle of the frame.
      int Coloured = 0;
      for (int Y = R.Height / 4; Y < 3 * R.Height / 4; ++Y) {
        for (int X = R.Width / 4; X < 3 * R.Width / 4; ++X) {
          if (Frame[Y * R.Width + X] == Skin) ++Coloured;
        }
      }
      if (Coloured > R.Width * R.Height / 100) {
        ++Seen;
      } else {
        ADD_FAILURE() << "the child is not in view at " << Since << " ms";
      }
    };
    PlayFlight(Data, GridTexture, O);
    EXPECT_GT(Checked, 10);
    EXPECT_EQ(Seen, Checked);
  }
}

}  // namespace

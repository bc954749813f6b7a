// Edits of a scene.toml's text: the values changed and the camera added are
// the only bytes that differ, whatever the author's layout, and the result
// reads as the scene meant.
#include <gtest/gtest.h>

#include <string>

#include "tools/archive/SceneTextEdit.h"
#include "tools/archive/SceneToml.h"

namespace {

// An author's file: comments, uneven spacing, a note on a camera, keys out
// of the usual order, a comment that heads the next table.
const char kScene[] =
    "# my flight\n"
    "[[camera]]\n"
    "name = \"Start\"   # the way in\n"
    "position = {x=1,  y = -2, z = 3}\n"
    "angles = { z = 0, y = 350, x = 10 }\n"
    "approach = { z = \"none\", y = \"none\", x = \"none\" }\n"
    "turn_angles = { z = 0, y = 20, x = 10 }\n"
    "turn_direction = { z = \"none\", y = \"increasing\", x = \"none\" }\n"
    "turn_y = -2\n"
    "travel_time_ms = 6000\n"
    "turn_time_ms = 1000\n"
    "# a note on the first camera\n"
    "\n"
    "# the second one heads for the table\n"
    "[[camera]]\n"
    "name = \"Table\"\n"
    "position = { x = 100, y = 0, z = 200 }\n"
    "angles = { z = 0, y = 90, x = 0 }\n"
    "approach = { z = \"none\", y = 1, x = \"none\" }\n"
    "turn_angles = { z = 0, y = 90, x = 0 }\n"
    "turn_direction = { z = \"none\", y = \"none\", x = \"none\" }\n"
    "turn_y = 0\n"
    "turn_time_ms = 0\n"
    "travel_time_ms = 500\n";

// Position x -7, y 8, z 9, with angles that the edits below write as z = 1, y = 45, x = 355.
const TCameraPlace kPlace{-7, 8, 9, 1, 45, 355};

// The text InsertCameraInTravel should add when camera 0 is cut at 3000 ms. Position and angles
// come from kPlace, and turn_angles repeats the angles. turn_y is the place's y (8).
// travel_time_ms is what is left of the cut camera's 6000 after 3000. Each approach is the shorter
// turn from the first camera's turn angles: z 0 to 1 and y 20 to 45 increase, and x 10 to 355
// decreases by 15. It starts with a blank line that separates it from the table before.
const char kInserted[] =
    "\n"
    "[[camera]]\n"
    "name = \"Camera at 4000 ms\"\n"
    "position = { x = -7, y = 8, z = 9 }\n"
    "angles = { z = 1, y = 45, x = 355 }\n"
    "approach = { z = \"increasing\", y = \"increasing\", x = \"decreasing\" }\n"
    "turn_angles = { z = 1, y = 45, x = 355 }\n"
    "turn_direction = { z = \"none\", y = \"none\", x = \"none\" }\n"
    "turn_y = 8\n"
    "turn_time_ms = 0\n"
    "travel_time_ms = 3000\n";

// Replaces only the first occurrence. A missing From fails the current test and returns Text
// unchanged, so a mistyped expectation cannot pass silently.
std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  const size_t At = Text.find(From);
  EXPECT_NE(At, std::string::npos) << From;
  if (At != std::string::npos) Text.replace(At, From.size(), To);
  return Text;
}

// Turns every "\n" into "\r\n", so the same scene can be checked with Windows line ends.
std::string WithCrLf(const std::string& Text) {
  std::string Out;
  for (const char C : Text) Out += C == '\n' ? std::string("\r\n") : std::string(1, C);
  return Out;
}

}  // namespace

// Only the numbers inside position and angles may change. The first camera's cramped "{x=1,  y =
// -2, z = 3}" keeps its own spacing, and comments and key order stay as written.
TEST(SceneTextEdit, ACameraTakesAPlaceAndNothingElseChanges) {
  std::string Text = kScene, Error;
  ASSERT_TRUE(SetCameraPlace(Text, 0, kPlace, Error)) << Error;
  std::string Expected = Replaced(kScene, "position = {x=1,  y = -2, z = 3}", "position = {x=-7,  y = 8, z = 9}");
  Expected = Replaced(Expected, "angles = { z = 0, y = 350, x = 10 }", "angles = { z = 1, y = 45, x = 355 }");
  EXPECT_EQ(Text, Expected);

  // Line ends and the second camera.
  Text = WithCrLf(kScene);
  // Index 1 is the second [[camera]] table. Every "\r\n" must survive the edit.
  ASSERT_TRUE(SetCameraPlace(Text, 1, kPlace, Error)) << Error;
  Expected = Replaced(WithCrLf(kScene), "position = { x = 100, y = 0, z = 200 }", "position = { x = -7, y = 8, z = 9 }");
  Expected = Replaced(Expected, "angles = { z = 0, y = 90, x = 0 }", "angles = { z = 1, y = 45, x = 355 }");
  EXPECT_EQ(Text, Expected);
}

TEST(SceneTextEdit, ACameraInsertedInATravelKeepsEveryLaterTime) {
  std::string Text = kScene, Error;
  // Cuts camera 0's 6000 ms travel at 3000 ms and places the new camera at kPlace.
  ASSERT_TRUE(InsertCameraInTravel(Text, 0, 3000, kPlace, "Camera at 4000 ms", Error)) << Error;
  // After the first camera's own note, before the comment that heads the
  // second camera; the approach starts from the first camera's turn angles.
  std::string Expected = Replaced(kScene, "travel_time_ms = 6000", "travel_time_ms = 3000");
  // The new table goes after the note that ends camera 0's lines. It comes before the blank line
  // and the comment that heads the second camera.
  Expected = Replaced(Expected, "# a note on the first camera\n", std::string("# a note on the first camera\n") + kInserted);
  EXPECT_EQ(Text, Expected);

  // Both predicates accept every name, so the result depends only on the text being a valid scene.
  const auto Any = [](const std::string&) { return true; };
  const TTextForm Packed = TomlToScene(Text, "scene.toml", Any, Any);
  ASSERT_TRUE(Packed.Ok()) << Packed.Error;

  // The last camera, at the end of a file with and without a last line end.
  for (const std::string& Ending : {std::string("\n"), std::string()}) {
    // sizeof counts the terminating NUL, so subtracting 2 also drops kScene's final "\n"; Ending
    // then puts it back or leaves it off.
    std::string Tail = std::string(kScene, sizeof kScene - 2) + Ending;
    ASSERT_TRUE(InsertCameraInTravel(Tail, 1, 200, kPlace, "Late", Error)) << Error;
    // Everything up to the cut camera's travel_time_ms line must be untouched.
    EXPECT_EQ(Tail.substr(0, Tail.find("travel_time_ms = 200")), std::string(kScene).substr(0, std::string(kScene).rfind("travel_time_ms")));
    // The new camera follows after a blank line even when the file had no final line end.
    EXPECT_NE(Tail.find("travel_time_ms = 200\n\n[[camera]]\nname = \"Late\""), std::string::npos) << Tail;
    // The second camera travelled 500 ms; cut at 200, the new camera travels the remaining 300.
    EXPECT_NE(Tail.find("travel_time_ms = 300\n"), std::string::npos) << Tail;
    EXPECT_TRUE(TomlToScene(Tail, "scene.toml", Any, Any).Ok());
  }
}

// Each refusal must name the problem in Error and leave Text byte for byte as it was.
TEST(SceneTextEdit, WhatCannotBeEditedIsRefusedAndLeftAlone) {
  const struct {
    const char* Case;
    std::string Text;
    size_t Index;
    uint32_t Travel;
    const char* Said;
  } kCases[] = {
      {"not TOML", std::string(kScene) + "[[[camera\n", 0, 100, "line 25"},
      {"no such camera", kScene, 2, 100, "no camera 3"},
      {"a travel shorter than the cut", kScene, 1, 501, "travels 500 ms"},
      {"a position that is not a number", Replaced(kScene, "x=1,", "x=\"1\","), 0, 100, "position.x"},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Case);
    std::string Text = C.Text, Error;
    const bool Ok = C.Travel > 500 ? InsertCameraInTravel(Text, C.Index, C.Travel, kPlace, "N", Error)
                                   : SetCameraPlace(Text, C.Index, kPlace, Error);
    EXPECT_FALSE(Ok);
    EXPECT_NE(Error.find(C.Said), std::string::npos) << Error;
    EXPECT_EQ(Text, C.Text);
  }
}

// Key -1 moves the object's base, and 0 or 1 moves that [[object.key]]'s position. Only x and z
// are set; y and the author's spacing stay.
TEST(SceneTextEdit, AnObjectMovesOnTheGroundByItsBaseOrItsKey) {
  const std::string Scene =
      "[[object]]\nname = \"Cube\"\nbase = { x = 1, y = 2, z = 3 }   # on the table\n"
      "\n[[object.key]]\nposition = { x = 10, y = 20, z = 30 }\n"
      "\n[[object.key]]\nposition = {x=11,y=21,z=31}\n";
  const struct {
    int Key;
    const char* From;
    const char* To;
  } kCases[] = {{-1, "base = { x = 1, y = 2, z = 3 }", "base = { x = -5, y = 2, z = 7 }"},
                {0, "position = { x = 10, y = 20, z = 30 }", "position = { x = -5, y = 20, z = 7 }"},
                {1, "position = {x=11,y=21,z=31}", "position = {x=-5,y=21,z=7}"}};
  for (const auto& C : kCases) {
    std::string Text = Scene, Error;
    ASSERT_TRUE(SetObjectGroundPlace(Text, 0, C.Key, -5, 7, Error)) << Error;
    EXPECT_EQ(Text, Replaced(Scene, C.From, C.To));
  }
  std::string Text = Scene, Error;
  // There is no key 2 and no object 1, so both calls fail and the text stays as it was.
  EXPECT_FALSE(SetObjectGroundPlace(Text, 0, 2, 0, 0, Error));
  EXPECT_FALSE(SetObjectGroundPlace(Text, 1, -1, 0, 0, Error));
  EXPECT_EQ(Text, Scene);
}

// Angles are compared modulo 360. 10 to 370 is the same angle, so it is "none". 350 to 10 is +20,
// so it increases. An exact half turn, 0 to 180, counts as increasing, while 0 to 181 goes the
// other way. -30 to 20 is +50.
TEST(SceneTextEdit, AnglesTurnTheShorterWay) {
  const struct {
    int32_t From, To;
    const char* Way;
  } kCases[] = {{10, 10, "none"}, {10, 370, "none"}, {350, 10, "increasing"}, {10, 350, "decreasing"},
                {0, 180, "increasing"}, {0, 181, "decreasing"}, {-30, 20, "increasing"}};
  for (const auto& C : kCases) EXPECT_STREQ(ShorterTurn(C.From, C.To), C.Way) << C.From << " to " << C.To;
}

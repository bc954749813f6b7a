/*
 * Checks ParseCommandLine against its defaults, each accepted option form, the mapping of
 * --resolution to a menu row or to an own frame size, and the one-line errors that name the
 * offending argument, and checks that UsageText mentions every option. Each case is parsed into a
 * fresh TCommandLine, so nothing carries over between cases.
 */
#include "shell/DemoKelvraArgs.h"

#include "shell/DemoKelvraStartMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ParseCommandLine takes a full argv, so "kelvra" is put in front as the program name; the vector
// is taken by value, so the caller's list is not changed.
TParseResult Parse(std::vector<const char*> args, TCommandLine& out) {
  args.insert(args.begin(), "kelvra");
  return ParseCommandLine(static_cast<int>(args.size()), args.data(), out);
}

// With no arguments, Resolution stays -1 and Window stays Ask, leaving both choices to the start
// menu; Scale defaults to 1.
TEST(CommandLine, NoArgumentsAsksTheMenu) {
  TCommandLine c;
  ASSERT_TRUE(Parse({}, c).Ok);
  EXPECT_EQ(c.Resolution, -1);
  EXPECT_EQ(c.Window, TWindowChoice::Ask);
  EXPECT_EQ(c.Scale, 1);
  EXPECT_TRUE(c.DataDirectory.empty());
  EXPECT_FALSE(c.NoDialogs || c.Help || c.Version || c.FullScreenDesktop || c.NoVsync);
}

// A resolution may be a menu index or a size that matches a menu row, which becomes that row's
// index: 320x240 gives 1, 512x384 gives 2, 640x400 gives 3. Values work both as "--opt=value" and
// as a separate argument.
TEST(CommandLine, AcceptedArguments) {
  struct Case {
    std::vector<const char*> args;
    int32_t resolution;
    TWindowChoice window;
    int32_t scale;
  } cases[] = {
      {{"--resolution", "0"}, 0, TWindowChoice::Ask, 1},
      {{"--resolution", "4", "--windowed"}, 4, TWindowChoice::Windowed, 1},
      {{"--resolution=640x400"}, 3, TWindowChoice::Ask, 1},
      {{"--resolution", "512x384", "--fullscreen"}, 2, TWindowChoice::FullScreen, 1},
      {{"--windowed", "--scale", "3"}, -1, TWindowChoice::Windowed, 3},
      {{"--scale=16", "--resolution", "320x240"}, 1, TWindowChoice::Ask, 16},
  };
  TCommandLine threads;
  ASSERT_TRUE(Parse({"--threads", "3"}, threads).Ok);
  EXPECT_EQ(threads.Threads, 3);
  for (const auto& c : cases) {
    TCommandLine out;
    const TParseResult r = Parse(c.args, out);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(out.Resolution, c.resolution);
    EXPECT_EQ(out.Window, c.window);
    EXPECT_EQ(out.Scale, c.scale);
  }
  TCommandLine out;
  ASSERT_TRUE(Parse({"--data", "some/dir", "--no-dialogs", "--no-vsync", "--fullscreen-desktop", "--help",
                     "--version", "--watch"},
                    out)
                  .Ok);
  EXPECT_EQ(out.DataDirectory, "some/dir");
  EXPECT_TRUE(out.NoDialogs && out.NoVsync && out.FullScreenDesktop && out.Help && out.Version && out.Watch);
  // --fullscreen-desktop also sets Window to FullScreen.
  EXPECT_EQ(out.Window, TWindowChoice::FullScreen);

  // The picture's fill and shape: sharp and by the mode unless asked.
  EXPECT_EQ(out.Scaling, TScaling::Sharp);
  EXPECT_FALSE(out.Aspect.has_value());
  TCommandLine shaped;
  ASSERT_TRUE(Parse({"--scaling", "whole", "--aspect=4:3", "--windowed"}, shaped).Ok);
  EXPECT_EQ(shaped.Scaling, TScaling::Whole);
  EXPECT_EQ(shaped.Aspect, TAspect::FourThree);
}

// A size that matches a menu row becomes that row's index with zero own size. Any other size from
// 320 to 7680 wide and 200 to 4320 high gives kOwnSizeIndex and keeps its width and height:
// 320x201 is one pixel taller than row 0, and portrait sizes such as 1080x1920 are allowed.
TEST(CommandLine, AnyFrameSizeWithinTheBoundsBeyondTheMenusFive) {
  struct Case {
    const char* arg;
    int32_t resolution, width, height;
  } cases[] = {
      {"640x480", 4, 0, 0},  // a size of the menu stays its row
      {"320x200", 0, 0, 0},
      {"800x600", kOwnSizeIndex, 800, 600},
      {"1080x1920", kOwnSizeIndex, 1080, 1920},
      {"320x201", kOwnSizeIndex, 320, 201},
      {"7680x4320", kOwnSizeIndex, 7680, 4320},
  };
  for (const Case& c : cases) {
    TCommandLine out;
    const TParseResult r = Parse({"--resolution", c.arg}, out);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(out.Resolution, c.resolution) << c.arg;
    EXPECT_EQ(out.FrameWidth, c.width) << c.arg;
    EXPECT_EQ(out.FrameHeight, c.height) << c.arg;
  }
  TCommandLine out;
  // 8000 exceeds the 7680 width limit, and the error states both ranges.
  const TParseResult r = Parse({"--resolution", "8000x600"}, out);
  EXPECT_NE(r.Error.find("320 to 7680 pixels wide and 200 to 4320 high"), std::string::npos) << r.Error;
}

// Each case must fail with a single-line error that contains the named token. A missing value
// names the option itself, and of two conflicting window options the later one is named. --threads
// accepts 3 but not 0 or 65, and --scale accepts 16 but not 0 or 17. --lossless is refused even
// after --capture, --watch is refused with --capture, and --scaling and --aspect are refused after
// --capture.
TEST(CommandLine, BadArgumentsAreNamed) {
  struct Case {
    std::vector<const char*> args;
    const char* named;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"-x"}, "-x"},
      {{"level"}, "level"},
      {{"--resolution", "5"}, "5"},
      {{"--resolution", "319x200"}, "319x200"},
      {{"--resolution", "320x199"}, "320x199"},
      {{"--resolution", "7681x4320"}, "7681x4320"},
      {{"--resolution", "7680x4321"}, "7680x4321"},
      {{"--resolution", "1920x"}, "1920x"},
      {{"--resolution", "x1080"}, "x1080"},
      {{"--resolution", "1920X1080"}, "1920X1080"},
      {{"--resolution", "1920x1080x2"}, "1920x1080x2"},
      {{"--resolution", "-1920x1080"}, "-1920x1080"},
      {{"--resolution", "-1"}, "-1"},
      {{"--resolution"}, "--resolution"},
      {{"--threads", "0"}, "0"},
      {{"--lossless"}, "--lossless"},
      {{"--capture", "show.mp4", "--lossless"}, "--lossless"},
      {{"--threads", "65"}, "65"},
      {{"--threads", "two"}, "two"},
      {{"--scale", "0"}, "0"},
      {{"--scale", "17"}, "17"},
      {{"--scale", "2x"}, "2x"},
      {{"--data"}, "--data"},
      {{"--data="}, "--data"},
      {{"--windowed=yes"}, "--windowed"},
      {{"--windowed", "--fullscreen"}, "--fullscreen"},
      {{"--fullscreen", "--windowed"}, "--windowed"},
      {{"--windowed", "--fullscreen-desktop"}, "--fullscreen-desktop"},
      {{"--watch", "--capture", "out"}, "--watch"},
      {{"--watch=yes"}, "--watch"},
      {{"--scaling", "smooth"}, "smooth"},
      {{"--aspect", "16:9"}, "16:9"},
      {{"--capture", "out", "--aspect", "square"}, "--aspect"},
      {{"--capture", "out", "--scaling", "whole"}, "--scaling"},
  };
  for (const auto& c : cases) {
    TCommandLine out;
    const TParseResult r = Parse(c.args, out);
    EXPECT_FALSE(r.Ok) << c.named;
    // Only containment is checked, so the error may wrap the token in any wording.
    EXPECT_NE(r.Error.find(c.named), std::string::npos) << r.Error;
    EXPECT_EQ(r.Error.find('\n'), std::string::npos) << "one line: " << r.Error;
  }
}

// Searches the usage text for each option's spelling; the order in the text is not checked.
TEST(CommandLine, UsageListsEveryOption) {
  const std::string usage = UsageText();
  for (const char* o : {"--resolution", "--windowed", "--fullscreen", "--fullscreen-desktop", "--scale", "--data",
                        "--no-vsync", "--no-dialogs", "--help", "--version", "--watch", "--scaling", "--aspect",
                        "--threads"})
    EXPECT_NE(usage.find(o), std::string::npos) << o;
}

}  // namespace

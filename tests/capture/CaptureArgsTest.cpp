// The command line of a capture and of a show that starts mid-way.
#include <gtest/gtest.h>

#include <vector>

#include "shell/DemoKelvraArgs.h"

namespace {

// Puts the program name in front as argv[0], so the listed arguments start at argv[1] as they
// would on a real command line; the parsed options land in Out and the returned result carries Ok
// and Error.
TParseResult Parse(std::vector<const char*> Args, TCommandLine& Out) {
  Args.insert(Args.begin(), "kelvra");
  return ParseCommandLine(static_cast<int>(Args.size()), Args.data(), Out);
}

}  // namespace

// A bare capture takes all its defaults. Resolution is an index rather than a size: "320x200"
// below becomes 0, and the default here is 4.
TEST(CaptureCommandLine, CaptureIsWindowedWithoutDialogsAt640x480) {
  TCommandLine c;
  ASSERT_TRUE(Parse({"--capture", "out"}, c).Ok);
  EXPECT_EQ(c.CapturePath, "out");
  EXPECT_EQ(c.Window, TWindowChoice::Windowed);
  EXPECT_TRUE(c.NoDialogs);
  EXPECT_EQ(c.Resolution, 4);
  EXPECT_EQ(c.Fps, 60);
  EXPECT_EQ(c.MaxSeconds, 600);
  EXPECT_EQ(c.StartPosition, 0);
  EXPECT_TRUE(c.CaptureFrames.empty());

  TCommandLine d;
  // Both "--name value" and "--name=value" are accepted, options may come in any order, and
  // --frames keeps its list in the order given (0, 12, 7) rather than sorted.
  ASSERT_TRUE(Parse({"--resolution", "320x200", "--capture=show.mp4", "--fps", "20", "--max-seconds=60",
                     "--start-position", "13", "--frames", "0,12,7"},
                    d)
                  .Ok);
  EXPECT_EQ(d.Resolution, 0);
  EXPECT_EQ(d.Fps, 20);
  EXPECT_EQ(d.MaxSeconds, 60);
  EXPECT_EQ(d.StartPosition, 13);
  EXPECT_EQ(d.CaptureFrames, (std::vector<int32_t>{0, 12, 7}));
}

// Either full-screen option is refused with a capture, whether it comes before or after --capture.
// The error names --capture.
TEST(CaptureCommandLine, FullScreenDoesNotGoWithACapture) {
  TCommandLine c;
  const TParseResult r = Parse({"--fullscreen", "--capture", "out"}, c);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Error.find("--capture"), std::string::npos) << r.Error;
  TCommandLine d;
  EXPECT_FALSE(Parse({"--capture", "out", "--fullscreen-desktop"}, d).Ok);
}

// Each capture-only setting given alone must fail, and its error must name that setting, found
// through args[0].
TEST(CaptureCommandLine, CaptureSettingsNeedACapture) {
  for (auto args : {std::vector<const char*>{"--fps", "30"}, std::vector<const char*>{"--max-seconds", "10"},
                    std::vector<const char*>{"--frames", "1"}}) {
    TCommandLine c;
    const TParseResult r = Parse(args, c);
    EXPECT_FALSE(r.Ok) << args[0];
    EXPECT_NE(r.Error.find(args[0]), std::string::npos) << r.Error;
  }
  // The start position also serves the real-time show.
  TCommandLine c;
  ASSERT_TRUE(Parse({"--start-position", "5"}, c).Ok);
  EXPECT_EQ(c.StartPosition, 5);
  EXPECT_TRUE(c.CapturePath.empty());
}

// Every case here must fail with a message. Start positions 14 and -1 are refused, while 13 was
// accepted above. An empty item in a --frames list, an empty capture path and a missing one are
// refused too.
TEST(CaptureCommandLine, ValuesOutOfRangeAreRefused) {
  for (auto args : {std::vector<const char*>{"--capture", "o", "--fps", "0"},
                    std::vector<const char*>{"--capture", "o", "--fps", "1001"},
                    std::vector<const char*>{"--capture", "o", "--fps", "abc"},
                    std::vector<const char*>{"--capture", "o", "--max-seconds", "0"},
                    std::vector<const char*>{"--start-position", "14"},
                    std::vector<const char*>{"--start-position", "-1"},
                    std::vector<const char*>{"--capture", "o", "--frames", "1,,2"},
                    std::vector<const char*>{"--capture", "o", "--frames", "x"},
                    std::vector<const char*>{"--capture", ""},
                    std::vector<const char*>{"--capture"}}) {
    TCommandLine c;
    const TParseResult r = Parse(args, c);
    // Prints the option and the last argument, so a failing case can be told apart.
    EXPECT_FALSE(r.Ok) << args[0] << " " << (args.size() > 1 ? args[args.size() - 1] : "");
    EXPECT_FALSE(r.Error.empty());
  }
}

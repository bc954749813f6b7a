// The whole show captured by the program itself, headless, from the data the
// build makes: at 320 x 200 and 20 frames per second, twice, with the
// timeline, the sound and a few reviewed frames checked.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/capture/CaptureFiles.h"
#include "frontends/capture/CaptureSinks.h"
#include "capture/CaptureTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 200, kFps = 20;

// Frames looked at by a person and found right: the title with its spots,
// the scene, and the end picture. A change anywhere in the show's making
// changes them; the test then writes the new frames beside the build for a
// person to look at before the hashes here are replaced.
struct TGolden {
  int64_t Frame;
  const char* Hash;
};
constexpr TGolden kGolden[] = {
    {230, "8a2f38b80c63407b"},
    {1000, "2995ff859971be6e"},
    {2030, "b7fc231e7584cda9"},
};

struct TLine {
  int64_t Frame = 0;
  int32_t Elapsed = 0;
  uint32_t Position = 0, Row = 0;
  std::string Part, Hash;
  bool operator==(const TLine& o) const {
    return Elapsed == o.Elapsed && Position == o.Position && Row == o.Row && Part == o.Part && Hash == o.Hash;
  }
};

struct TRun {
  int ExitCode = -1;
  std::string Log;  // standard error
};

// Runs the program on the built data; Env is put before the command.
TRun Kelvra(const std::vector<std::string>& Args, const std::string& Log, const std::string& Env = "") {
  std::string command = Env + " " + Quote(KELVRA_PROGRAM) + " --data " + Quote(KELVRA_DATA_DIR);
  for (const std::string& a : Args) command += " " + Quote(a);
  command += " 2>" + Quote(Log) + " >/dev/null";
  TRun run;
  const int status = std::system(command.c_str());
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream log(Log);
  run.Log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  return run;
}

std::vector<TLine> ReadTimeline(const std::string& Path) {
  std::vector<TLine> lines;
  std::ifstream file(Path);
  std::string text;
  std::getline(file, text);  // the header
  while (std::getline(file, text)) {
    std::istringstream in(text);
    TLine l;
    in >> l.Frame >> l.Elapsed >> l.Position >> l.Row >> l.Part >> l.Hash;
    lines.push_back(l);
  }
  return lines;
}

std::vector<uint8_t> Bytes(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string BlackHash() {
  const std::vector<uint32_t> black(static_cast<size_t>(kWidth * kHeight), 0);
  return HashText(FrameHash(black.data(), black.size()));
}

// The first line at Position with a row of at least Row.
const TLine* FirstAt(const std::vector<TLine>& Lines, uint32_t Position, uint32_t Row = 0) {
  for (const TLine& l : Lines)
    if (l.Position == Position && l.Row >= Row) return &l;
  return nullptr;
}

struct TLook {
  double Brightness = 0;  // mean of the three channels, 0..255
  size_t Colours = 0;     // distinct colours
};

TLook Look(const std::string& Png) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  std::string error;
  TLook look;
  if (!ReadPng(Png, pixels, w, h, error)) {
    ADD_FAILURE() << error;
    return look;
  }
  std::map<uint32_t, int> colours;
  double sum = 0;
  for (uint32_t p : pixels) {
    sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    colours[p]++;
  }
  look.Brightness = sum / 3.0 / static_cast<double>(pixels.size());
  look.Colours = colours.size();
  return look;
}

std::string FramesList(const std::vector<int64_t>& Frames) {
  std::string list;
  for (int64_t f : Frames) list += (list.empty() ? "" : ",") + std::to_string(f);
  return list;
}

std::string Png(const std::string& Dir, int64_t Frame) { return Dir + "/" + TDirectorySink::FrameName(Frame); }

}  // namespace

TEST(ShowCapture, WholeShowTwiceTheSameWithItsPartsWhereTheTimelineSaysAndReviewedFrames) {
  TempDir tmp;
  const std::string first = tmp.Path + "/first", second = tmp.Path + "/second";
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  const TRun a = Kelvra({"--capture", first, "--resolution", size, "--fps", std::to_string(kFps), "--frames", "0"},
                        tmp.Path + "/first.log");
  ASSERT_EQ(a.ExitCode, 0) << a.Log;
  const std::vector<TLine> lines = ReadTimeline(first + "/timeline.tsv");
  ASSERT_GT(lines.size(), 100u);

  // The clock: frame k at k * 1000 / 20 ms; the sound exactly as long.
  for (size_t k = 0; k < lines.size(); ++k) {
    ASSERT_EQ(lines[k].Frame, static_cast<int64_t>(k));
    ASSERT_EQ(lines[k].Elapsed, static_cast<int32_t>(k * 1000 / kFps)) << k;
  }
  EXPECT_EQ(Bytes(first + "/audio.wav").size(), 44 + lines.size() * (48000 / kFps) * 4);

  // Positions 0 to 14 in order, each one seen, the show closing at 14.
  std::vector<bool> seen(15, false);
  for (size_t k = 0; k < lines.size(); ++k) {
    ASSERT_LE(lines[k].Position, 14u) << k;
    if (k > 0) {
      ASSERT_GE(lines[k].Position, lines[k - 1].Position) << k;
    }
    seen[lines[k].Position] = true;
    const uint32_t p = lines[k].Position;
    const char* part = p < 3 ? "title" : p <= 12 ? "scene" : p == 13 ? "end" : "close";
    ASSERT_EQ(lines[k].Part, part) << k;
  }
  for (uint32_t p = 0; p <= 14; ++p) EXPECT_TRUE(seen[p]) << "position " << p << " never seen";
  EXPECT_EQ(lines.back().Position, 14u);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const TLine& l) { return l.Position == 14; }), 1);

  // Fades: the first frame is black, and so is the last before the close.
  const std::string black = BlackHash();
  EXPECT_EQ(lines.front().Hash, black);
  EXPECT_EQ(Look(Png(first, 0)).Brightness, 0.0);
  EXPECT_EQ(lines[lines.size() - 2].Hash, black);
  // Position 13 rows 0..3 show the last scene frame again.
  const TLine* endStart = FirstAt(lines, 13);
  ASSERT_NE(endStart, nullptr);
  const TLine& lastScene = lines[static_cast<size_t>(endStart->Frame - 1)];
  ASSERT_EQ(lastScene.Position, 12u);
  for (const TLine& l : lines) {
    if (l.Position == 13 && l.Row < 4) {
      EXPECT_EQ(l.Hash, lastScene.Hash) << l.Frame;
    }
  }

  // The frames to look at: the title once it has faded in, the scene, the
  // end picture at its brightest, and the reviewed ones.
  const TLine* title = FirstAt(lines, 1);
  const TLine* scene = FirstAt(lines, 6);
  const TLine* end = FirstAt(lines, 13, 4);
  ASSERT_TRUE(title && scene && end);
  std::vector<int64_t> wanted = {title->Frame, scene->Frame, end->Frame};
  for (const TGolden& g : kGolden) wanted.push_back(g.Frame);

  const TRun b = Kelvra({"--capture", second, "--resolution", size, "--fps", std::to_string(kFps), "--frames",
                         FramesList(wanted)},
                        tmp.Path + "/second.log");
  ASSERT_EQ(b.ExitCode, 0) << b.Log;
  // Same arguments, same frames and sound.
  EXPECT_EQ(Bytes(first + "/timeline.tsv"), Bytes(second + "/timeline.tsv"));
  EXPECT_TRUE(Bytes(first + "/audio.wav") == Bytes(second + "/audio.wav")) << "the sound differs between runs";
  const std::vector<uint8_t> sound = Bytes(second + "/audio.wav");
  EXPECT_NE(std::count(sound.begin() + 44, sound.end(), uint8_t{0}), static_cast<long>(sound.size() - 44))
      << "the sound is silent";

  const TLook titleLook = Look(Png(second, title->Frame));
  const TLook sceneLook = Look(Png(second, scene->Frame));
  const TLook endLook = Look(Png(second, end->Frame));
  // The title's backdrop and spots, the scene's textured world: many colours
  // and no black screen; the end picture is light.
  EXPECT_GT(titleLook.Colours, 200u);
  EXPECT_GT(titleLook.Brightness, 20.0);
  EXPECT_GT(sceneLook.Colours, 200u);
  EXPECT_GT(sceneLook.Brightness, 20.0);
  EXPECT_GT(endLook.Brightness, 120.0);
  EXPECT_NE(title->Hash, scene->Hash);
  EXPECT_NE(scene->Hash, end->Hash);

  for (const TGolden& g : kGolden) {
    ASSERT_LT(static_cast<size_t>(g.Frame), lines.size());
    const std::string& hash = lines[static_cast<size_t>(g.Frame)].Hash;
    if (hash == g.Hash) continue;
    fs::create_directories(KELVRA_GOLDEN_DIR);
    const std::string kept = std::string(KELVRA_GOLDEN_DIR) + "/" + TDirectorySink::FrameName(g.Frame);
    fs::copy_file(Png(second, g.Frame), kept, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << "frame " << g.Frame << " (position " << lines[static_cast<size_t>(g.Frame)].Position << " row "
                  << lines[static_cast<size_t>(g.Frame)].Row << ") is no longer the reviewed one: look at " << kept
                  << " and, if it is right, make its hash " << hash;
  }
}

TEST(ShowCapture, StartPositionGoesOnAsTheWholeShowDoes) {
  TempDir tmp;
  const std::string whole = tmp.Path + "/whole", part = tmp.Path + "/part";
  const TRun w = Kelvra({"--capture", whole, "--resolution", "0", "--fps", "20", "--max-seconds", "100", "--frames",
                         "0"},
                        tmp.Path + "/whole.log");
  ASSERT_EQ(w.ExitCode, 0) << w.Log;
  const TRun p = Kelvra({"--capture", part, "--resolution", "0", "--fps", "20", "--max-seconds", "4",
                         "--start-position", "12", "--frames", "0"},
                        tmp.Path + "/part.log");
  ASSERT_EQ(p.ExitCode, 0) << p.Log;
  EXPECT_NE(p.Log.find("stopped after 4 seconds of show time (--max-seconds 4)"), std::string::npos) << p.Log;

  const std::vector<TLine> all = ReadTimeline(whole + "/timeline.tsv");
  const std::vector<TLine> from = ReadTimeline(part + "/timeline.tsv");
  ASSERT_EQ(all.size(), 100u * 20);
  ASSERT_EQ(from.size(), 4u * 20);
  const TLine* start = FirstAt(all, 12);
  ASSERT_NE(start, nullptr);
  ASSERT_LE(static_cast<size_t>(start->Frame) + from.size(), all.size());
  EXPECT_EQ(from.front().Position, 12u);
  EXPECT_EQ(from.front().Frame, 0);
  // The same frames at the same clock, and the same sound, as if the show had
  // been playing all along.
  for (size_t i = 0; i < from.size(); ++i) {
    ASSERT_TRUE(from[i] == all[static_cast<size_t>(start->Frame) + i]) << "frame " << i;
  }
  const std::vector<uint8_t> a = Bytes(whole + "/audio.wav"), b = Bytes(part + "/audio.wav");
  const size_t perFrame = 48000 / 20 * 4;
  ASSERT_EQ(b.size(), 44 + from.size() * perFrame);
  EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), a.begin() + 44 + static_cast<long>(start->Frame * perFrame)));
}

TEST(ShowCapture, UserErrorsEndWithAMessageAndTheirCode) {
  TempDir tmp;
  // A capture path under a file: refused before the show is loaded.
  std::ofstream(tmp.Path + "/file") << "x";
  TRun r = Kelvra({"--capture", tmp.Path + "/file/frames"}, tmp.Path + "/a.log");
  EXPECT_EQ(r.ExitCode, 73) << r.Log;
  EXPECT_NE(r.Log.find("cannot write the capture"), std::string::npos) << r.Log;

  // A video without ffmpeg on the path: the message gives the command that
  // installs it (the show's own set-up does not).
  r = Kelvra({"--capture", tmp.Path + "/show.mp4"}, tmp.Path + "/b.log", "PATH=" + Quote(tmp.Path));
  EXPECT_EQ(r.ExitCode, 69) << r.Log;
  EXPECT_NE(r.Log.find("sudo apt-get install ffmpeg"), std::string::npos) << r.Log;
  EXPECT_FALSE(fs::exists(tmp.Path + "/show.mp4"));

  // No show data where it is looked for: the show's own message and code.
  fs::create_directories(tmp.Path + "/empty");
  r = Kelvra({"--data", tmp.Path + "/empty", "--capture", tmp.Path + "/frames"}, tmp.Path + "/d.log");
  EXPECT_EQ(r.ExitCode, 2) << r.Log;
  EXPECT_NE(r.Log.find("Kelvra.dat"), std::string::npos) << r.Log;

  // Bad values.
  r = Kelvra({"--capture", tmp.Path + "/x", "--fps", "0"}, tmp.Path + "/c.log");
  EXPECT_EQ(r.ExitCode, 64) << r.Log;
  EXPECT_NE(r.Log.find("frame rate"), std::string::npos) << r.Log;
}

TEST(ShowCapture, VideoWithItsSoundWhileTheShowIsMade) {
  if (FindProgram("ffmpeg").empty() || FindProgram("ffprobe").empty()) GTEST_SKIP() << "no ffmpeg";
  TempDir tmp;
  const std::string video = tmp.Path + "/show.mkv";
  const TRun r = Kelvra({"--capture", video, "--resolution", "0", "--fps", "20", "--max-seconds", "3"},
                        tmp.Path + "/v.log");
  ASSERT_EQ(r.ExitCode, 0) << r.Log;
  const std::string probe = tmp.Path + "/probe.txt";
  ASSERT_EQ(std::system(("ffprobe -v error -count_frames -show_entries "
                         "stream=codec_type,width,height,nb_read_frames,sample_rate -of compact " +
                         Quote(video) + " > " + Quote(probe))
                            .c_str()),
            0);
  std::ifstream in(probe);
  const std::string streams((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(streams.find("codec_type=video|width=320|height=200"), std::string::npos) << streams;
  EXPECT_NE(streams.find("nb_read_frames=60"), std::string::npos) << streams;
  EXPECT_NE(streams.find("codec_type=audio|sample_rate=48000"), std::string::npos) << streams;
}

TEST(ShowStart, RealTimeShowFromPosition13ClosesAtTheEndOnItsOwn) {
  // Without a display or a sound card (SDL's offscreen and dummy drivers) the
  // show runs forward to position 13 unseen, then plays the end in real time
  // and closes at position 14: seconds, not the whole show.
  TempDir tmp;
  const auto begun = std::chrono::steady_clock::now();
  const TRun r = Kelvra({"--no-dialogs", "--resolution", "0", "--windowed", "--start-position", "13"},
                        tmp.Path + "/start.log",
                        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KELVRA_TEST_REPORT=1 timeout 90");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  ASSERT_EQ(r.ExitCode, 0) << r.Log;
  EXPECT_NE(r.Log.find("frames running"), std::string::npos) << r.Log;
  EXPECT_LT(seconds, 60.0) << "the show seems to have started from its beginning";
  EXPECT_GT(seconds, 5.0) << "position 13 lasts about eight seconds";
}

// Where captures go: the directory of frames and the video made by ffmpeg,
// fed with made-up frames and sound.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontends/capture/CaptureSinks.h"
#include "capture/CaptureTestSupport.h"

namespace {

namespace fs = std::filesystem;

// A small moving picture and a tone, frame by frame.
struct Feed {
  int32_t Width = 64, Height = 48, Fps = 10;
  std::vector<uint32_t> Pixels;
  std::vector<int16_t> Sound;
  // Fills the reused Pixels and Sound buffers, so each returned frame points into them and stays
  // valid only until the next Make; the red channel moves 4 columns a frame, green follows the row
  // and blue is fixed at 0x40.
  TCaptureFrame Make(int64_t Index) {
    Pixels.assign(static_cast<size_t>(Width * Height), 0);
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t x = 0; x < Width; ++x)
        Pixels[static_cast<size_t>(y * Width + x)] =
            static_cast<uint32_t>(((x + Index * 4) & 0xFF) << 16 | (y * 5) << 8 | 0x40);
    // The sound span for this frame runs from frame Index's sample start to the next one's; at 10
    // fps the directory tests expect 4800 stereo frames each, as 48000 / 10.
    const int64_t from = CaptureSoundFrames(Index, Fps), to = CaptureSoundFrames(Index + 1, Fps);
    // Two interleaved int16 samples per stereo frame, left and right alike.
    Sound.assign(static_cast<size_t>(2 * (to - from)), 0);
    // A sawtooth keyed to the absolute sample number, so it runs on across frame boundaries, from
    // -10000 up to 9800.
    for (int64_t i = 0; i < to - from; ++i)
      Sound[static_cast<size_t>(2 * i)] = Sound[static_cast<size_t>(2 * i + 1)] =
          static_cast<int16_t>(((from + i) % 100) * 200 - 10000);
    TCaptureFrame f;
    f.Index = Index;
    f.Elapsed = static_cast<int32_t>(CaptureFrameMs(Index, Fps));
    // Four frames per position: frame 2 gives position 0, row 2, which the timeline check below
    // expects.
    f.Position = static_cast<uint32_t>(Index / 4);
    f.Row = static_cast<uint32_t>(Index % 4);
    f.Pixels = Pixels.data();
    f.Width = Width;
    f.Height = Height;
    f.Sound = Sound.data();
    f.SoundFrames = static_cast<size_t>(to - from);
    return f;
  }
};

// Runs Command through the shell and gathers its standard output in 256-byte reads; a failed popen
// gives an empty string.
std::string Output(const std::string& Command) {
  std::string out;
  FILE* pipe = popen(Command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 256> buffer;
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) out += buffer.data();
  pclose(pipe);
  return out;
}

bool Exists(const std::string& Path) { return access(Path.c_str(), F_OK) == 0; }

}  // namespace

// Only an extension after a dot in the last path component counts: a bare name, a name without a
// dot or a trailing slash gives an empty string.
TEST(CaptureOutputs, VideoPathsAreKnownByTheirEnding) {
  EXPECT_EQ(VideoContainer("show.mp4"), "mp4");
  EXPECT_EQ(VideoContainer("/a/b/show.mkv"), "mkv");
  EXPECT_EQ(VideoContainer("x.webm"), "webm");
  EXPECT_EQ(VideoContainer("frames"), "");
  EXPECT_EQ(VideoContainer("mp4"), "");
  EXPECT_EQ(VideoContainer("show.mp4/"), "");
}

// A bare name is looked up along PATH, while a path with a slash comes back unchanged.
TEST(CaptureOutputs, ProgramsAreFoundAlongPath) {
  EXPECT_FALSE(FindProgram("sh").empty());
  EXPECT_TRUE(FindProgram("kelvra-no-such-program").empty());
  EXPECT_EQ(FindProgram("/bin/sh"), "/bin/sh");
}

TEST(DirectoryCapture, WritesFramesSoundAndTimeline) {
  TempDir dir;
  const std::string out = dir.Path + "/one/two";
  // The trailing slash and the two missing directory levels must be handled by Prepare.
  TDirectorySink sink(out + "/");
  std::string error;
  // The sink is driven in order: Prepare, Begin, Frame per picture, then End.
  ASSERT_TRUE(sink.Prepare(error)) << error;
  ASSERT_TRUE(sink.Begin(64, 48, 10, error)) << error;
  Feed feed;
  for (int64_t i = 0; i < 3; ++i) ASSERT_TRUE(sink.Frame(feed.Make(i), error)) << error;
  ASSERT_TRUE(sink.End(error)) << error;

  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Exists(out + "/" + TDirectorySink::FrameName(i))) << i;
    // No temporary .part file may remain beside a finished frame.
    EXPECT_FALSE(Exists(out + "/" + TDirectorySink::FrameName(i) + ".part")) << i;
  }
  EXPECT_EQ(TDirectorySink::FrameName(7), "frame_000007.png");
  // A 44-byte WAV header plus 3 frames of 4800 stereo frames at 4 bytes each: 44 + 57600 = 57644
  // bytes.
  EXPECT_EQ(fs::file_size(out + "/audio.wav"), 44u + 3 * 4800 * 4);
  std::ifstream timeline(out + "/timeline.tsv");
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(timeline, line)) lines.push_back(line);
  // One header line and one line per frame.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "frame\telapsed_ms\tposition\trow\tpart\tframe_hash");
  const TCaptureFrame last = feed.Make(2);
  // TimelineLine ends with a newline that getline strips, hence the added "\n"; frame 2 at 10 fps
  // is 200 ms.
  EXPECT_EQ(lines[3] + "\n", TimelineLine(2, 200, 0, 2, "title", FrameHash(last.Pixels, 64 * 48)));

  // The frame as written is the frame as made.
  std::vector<uint32_t> back;
  int32_t w = 0, h = 0;
  // Reading the PNG back and comparing hashes checks that the pixels survive the round trip.
  ASSERT_TRUE(ReadPng(out + "/frame_000002.png", back, w, h, error)) << error;
  EXPECT_EQ(FrameHash(back.data(), back.size()), FrameHash(last.Pixels, 64 * 48));
}

TEST(DirectoryCapture, OnlyTheChosenFramesAndNoStaleOnes) {
  TempDir dir;
  // An earlier capture left frames, a frame half-written when it was
  // killed, and a note of the user's.
  std::ofstream(dir.Path + "/frame_000000.png") << "old";
  std::ofstream(dir.Path + "/frame_000009.png") << "old";
  std::ofstream(dir.Path + "/frame_000010.png.part") << "half";
  std::ofstream(dir.Path + "/notes.txt") << "mine";
  std::ofstream(dir.Path + "/notes.png.part") << "mine";
  TDirectorySink sink(dir.Path);
  // The chosen frames are given out of order; only frames 1 and 3 of the five fed should be
  // written.
  sink.OnlyFrames({3, 1});
  std::string error;
  ASSERT_TRUE(sink.Prepare(error)) << error;
  // Prepare removes leftover frames and half-written frame parts but leaves files that do not
  // follow the frame naming, even ones ending in .png.part.
  EXPECT_FALSE(Exists(dir.Path + "/frame_000009.png"));
  EXPECT_FALSE(Exists(dir.Path + "/frame_000010.png.part"));
  EXPECT_TRUE(Exists(dir.Path + "/notes.txt"));
  EXPECT_TRUE(Exists(dir.Path + "/notes.png.part"));
  ASSERT_TRUE(sink.Begin(64, 48, 10, error)) << error;
  Feed feed;
  for (int64_t i = 0; i < 5; ++i) ASSERT_TRUE(sink.Frame(feed.Make(i), error)) << error;
  ASSERT_TRUE(sink.End(error)) << error;
  EXPECT_FALSE(Exists(dir.Path + "/frame_000000.png"));
  EXPECT_TRUE(Exists(dir.Path + "/frame_000001.png"));
  EXPECT_FALSE(Exists(dir.Path + "/frame_000002.png"));
  EXPECT_TRUE(Exists(dir.Path + "/frame_000003.png"));
  EXPECT_FALSE(Exists(dir.Path + "/frame_000004.png"));
  // The sound and the timeline are whole.
  EXPECT_EQ(fs::file_size(dir.Path + "/audio.wav"), 44u + 5 * 4800 * 4);
}

TEST(DirectoryCapture, UnwritablePlacesAreRefusedBeforeTheShow) {
  TempDir dir;
  std::ofstream(dir.Path + "/file") << "x";
  std::string error;
  // A parent that is a regular file must be refused by Prepare, before any frame is made.
  TDirectorySink underFile(dir.Path + "/file/frames");
  EXPECT_FALSE(underFile.Prepare(error));
  EXPECT_NE(error.find("is not a directory"), std::string::npos) << error;

  // Mode 0500 denies writing only to non-root users, so the check is skipped as root.
  if (geteuid() != 0) {  // the superuser writes anywhere
    ASSERT_EQ(mkdir((dir.Path + "/locked").c_str(), 0500), 0);
    TDirectorySink locked(dir.Path + "/locked");
    error.clear();
    EXPECT_FALSE(locked.Prepare(error));
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
  }

  // A video path that is a directory, and one whose folder is missing, are both refused by
  // Prepare.
  TVideoSink intoDirectory(dir.Path, "/bin/true");
  error.clear();
  EXPECT_FALSE(intoDirectory.Prepare(error));
  TVideoSink missingFolder(dir.Path + "/none/show.mp4", "/bin/true");
  error.clear();
  EXPECT_FALSE(missingFolder.Prepare(error));
  EXPECT_NE(error.find("none"), std::string::npos) << error;
}

TEST(VideoCapture, ArgumentsDescribeTheRawInputs) {
  const std::vector<std::string> a = TVideoSink::Arguments("out.mp4", 640, 480, 60);
  auto has = [&a](const std::string& x, const std::string& y) {
    // Stopping at i + 1 keeps a[i + 1] in range and makes an empty list match nothing.
    for (size_t i = 0; i + 1 < a.size(); ++i)
      if (a[i] == x && a[i + 1] == y) return true;
    return false;
  };
  // Raw pixels arrive as bgr0 at the given size and rate, and one input is read from pipe 3 at
  // 48000 Hz; the output path comes last.
  EXPECT_TRUE(has("-pix_fmt", "bgr0"));
  EXPECT_TRUE(has("-video_size", "640x480"));
  EXPECT_TRUE(has("-framerate", "60"));
  EXPECT_TRUE(has("-ar", "48000"));
  EXPECT_TRUE(has("-i", "pipe:3"));
  EXPECT_TRUE(has("-c:v", "libx264"));
  EXPECT_EQ(a.back(), "out.mp4");
  // A .webm ending selects VP9 video and Opus sound.
  const std::vector<std::string> w = TVideoSink::Arguments("out.webm", 320, 200, 20);
  EXPECT_NE(std::find(w.begin(), w.end(), "libvpx-vp9"), w.end());
  EXPECT_NE(std::find(w.begin(), w.end(), "libopus"), w.end());
}

TEST(VideoCapture, FfmpegMakesAVideoWithItsSound) {
  const std::string ffmpeg = FindProgram("ffmpeg");
  // Skipped rather than failed where ffmpeg or ffprobe is not installed.
  if (ffmpeg.empty() || FindProgram("ffprobe").empty()) GTEST_SKIP() << "no ffmpeg";
  TempDir dir;
  const std::string path = dir.Path + "/small.mkv";
  TVideoSink sink(path, ffmpeg);
  std::string error;
  ASSERT_TRUE(sink.Prepare(error)) << error;
  ASSERT_TRUE(sink.Begin(64, 48, 10, error)) << error;
  Feed feed;
  for (int64_t i = 0; i < 20; ++i) ASSERT_TRUE(sink.Frame(feed.Make(i), error)) << error;
  ASSERT_TRUE(sink.End(error)) << error;

  const std::string streams =
      Output("ffprobe -v error -show_entries stream=codec_type,width,height,sample_rate,channels -of compact '" + path +
          "'");
  // ffprobe's compact format prints each stream as "key=value" pairs joined by "|", in the order
  // asked.
  EXPECT_NE(streams.find("codec_type=video|width=64|height=48"), std::string::npos) << streams;
  EXPECT_NE(streams.find("codec_type=audio|sample_rate=48000|channels=2"), std::string::npos) << streams;
  const std::string frames =
      Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
          path + "'");
  // Counting decoded frames must give exactly the 20 fed, 2 seconds at 10 fps.
  EXPECT_EQ(std::atoi(frames.c_str()), 20) << frames;
}

TEST(VideoCapture, ALosslessVideoDecodesToTheCapturedPixels) {
  const std::string ffmpeg = FindProgram("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "no ffmpeg";
  TempDir dir;
  const std::string path = dir.Path + "/master.mkv";
  // The third argument asks for the lossless encoding, which the argument checks below show as
  // FFV1 with FLAC.
  TVideoSink sink(path, ffmpeg, true);
  std::string error;
  ASSERT_TRUE(sink.Prepare(error)) << error;
  ASSERT_TRUE(sink.Begin(64, 48, 10, error)) << error;
  Feed feed;
  std::vector<uint32_t> sent;
  for (int64_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(sink.Frame(feed.Make(i), error)) << error;
    // Copied out each time because the next Make overwrites Feed's buffer.
    sent.insert(sent.end(), feed.Pixels.begin(), feed.Pixels.end());
  }
  ASSERT_TRUE(sink.End(error)) << error;
  const std::string raw = dir.Path + "/frames.raw";
  ASSERT_EQ(std::system(("'" + ffmpeg + "' -v error -i '" + path + "' -f rawvideo -pix_fmt bgr0 '" + raw + "'").c_str()), 0);
  std::ifstream in(raw, std::ios::binary);
  // One pixel more than was sent is requested, so a read count equal to the sent size shows the
  // decoded video holds no extra frames.
  std::vector<uint32_t> decoded(sent.size() + 1);
  in.read(reinterpret_cast<char*>(decoded.data()), static_cast<std::streamsize>(decoded.size() * 4));
  ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(sent.size() * 4));
  decoded.pop_back();
  // The fourth bgr0 byte is padding; Feed's pixels always have it zero, so it is cleared before
  // comparing.
  for (uint32_t& p : decoded) p &= 0x00FFFFFFu;
  EXPECT_EQ(decoded, sent);
  const std::vector<std::string> a = TVideoSink::Arguments("master.mkv", 64, 48, 10, true);
  EXPECT_NE(std::find(a.begin(), a.end(), "ffv1"), a.end());
  EXPECT_NE(std::find(a.begin(), a.end(), "flac"), a.end());
}

// Begin succeeds because the program starts; it fails only once writes reach the exited process,
// and 320x200 frames fill the pipes quickly.
TEST(VideoCapture, AnEncoderThatGivesUpIsAnErrorNotAHang) {
  TempDir dir;
  TVideoSink sink(dir.Path + "/x.mp4", "/bin/false");
  std::string error;
  ASSERT_TRUE(sink.Begin(320, 200, 60, error)) << error;
  Feed feed;
  feed.Width = 320;
  feed.Height = 200;
  bool failed = false;
  // The pipes fill up and then break once /bin/false has gone.
  for (int64_t i = 0; i < 200 && !failed; ++i) failed = !sink.Frame(feed.Make(i), error);
  std::string endError;
  EXPECT_FALSE(sink.End(endError));
  // The error naming ffmpeg may come from whichever call failed first, and End reports the exit
  // code either way.
  EXPECT_NE((failed ? error : endError).find("ffmpeg"), std::string::npos) << error << " / " << endError;
  EXPECT_NE(endError.find("exit code 1"), std::string::npos) << endError;
}

TEST(VideoCapture, AProgramThatCannotStartIsReported) {
  TempDir dir;
  TVideoSink sink(dir.Path + "/x.mp4", dir.Path + "/no-such-ffmpeg");
  std::string error;
  // A program that cannot be run makes Begin fail with an error naming its path.
  EXPECT_FALSE(sink.Begin(64, 48, 10, error));
  EXPECT_NE(error.find("no-such-ffmpeg"), std::string::npos) << error;
  // End after a failed Begin has nothing to finish and succeeds.
  EXPECT_TRUE(sink.End(error));
}

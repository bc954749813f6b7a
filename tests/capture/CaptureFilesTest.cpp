// The capture's files: PNG frames, the WAV sound, the frame hash and the
// timeline's lines; and the virtual clock's arithmetic.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontends/capture/CaptureFiles.h"
#include "shell/Capture.h"
#include "capture/CaptureTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file. A file that cannot be opened yields an empty vector, which then fails the
// size checks.
std::vector<uint8_t> Bytes(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Builds the value from the highest byte down, shifting 8 bits each time. For example, bytes 34 12
// at At with Count 2 give 0x1234.
uint32_t Le(const std::vector<uint8_t>& B, size_t At, int Count) {
  uint32_t v = 0;
  for (int i = Count - 1; i >= 0; --i) v = (v << 8) | B[At + static_cast<size_t>(i)];
  return v;
}

}  // namespace

// Each frame's time is computed from k and not by adding steps, so no error builds up. At 7 fps,
// frame 1 is 1000/7 = 142.86, kept as 142, yet frame 7 lands on exactly 1000.
TEST(CaptureClock, FramesAdvanceByThousandOverFpsWithoutDrift) {
  // At 60 frames per second the steps are 16 or 17 ms and every 60th frame
  // lands on a whole second.
  for (int64_t k = 1; k <= 6000; ++k) {
    const int64_t step = CaptureFrameMs(k, 60) - CaptureFrameMs(k - 1, 60);
    ASSERT_TRUE(step == 16 || step == 17) << k;
  }
  EXPECT_EQ(CaptureFrameMs(0, 60), 0);
  EXPECT_EQ(CaptureFrameMs(60, 60), 1000);
  EXPECT_EQ(CaptureFrameMs(6000, 60), 100000);
  // A rate that does not divide a second: 7 frames a second.
  EXPECT_EQ(CaptureFrameMs(1, 7), 142);
  EXPECT_EQ(CaptureFrameMs(7, 7), 1000);
  EXPECT_EQ(CaptureFrameMs(7 * 3600, 7), 3600000);
}

// For every rate, one second's worth of steps must add up to kCaptureSoundRate exactly. Each step
// is the whole rate over fps or one frame more, so a rate like 7 fps, which does not divide
// evenly, spreads the remainder over its steps.
TEST(CaptureClock, SoundSpansAddUpToTheRate) {
  for (int fps : {1, 7, 20, 24, 30, 60, 144, 1000}) {
    SCOPED_TRACE(fps);
    int64_t total = 0;
    for (int64_t k = 0; k < fps; ++k) {
      const int64_t span = CaptureSoundFrames(k + 1, fps) - CaptureSoundFrames(k, fps);
      EXPECT_GE(span, kCaptureSoundRate / fps);
      EXPECT_LE(span, kCaptureSoundRate / fps + 1);
      total += span;
    }
    EXPECT_EQ(total, kCaptureSoundRate);
  }
  EXPECT_EQ(CaptureSoundFrames(1, 60), 800);
  EXPECT_EQ(CaptureSoundFrames(1, 20), 2400);
}

// Positions 0 to 2 are the title, 3 to 12 the scene, 13 the end and 14 the close; 15 is reported
// as after.
TEST(CaptureClock, PartNamesFollowThePositionTable) {
  EXPECT_STREQ(CapturePartName(0), "title");
  EXPECT_STREQ(CapturePartName(2), "title");
  EXPECT_STREQ(CapturePartName(3), "scene");
  EXPECT_STREQ(CapturePartName(12), "scene");
  EXPECT_STREQ(CapturePartName(13), "end");
  EXPECT_STREQ(CapturePartName(14), "close");
  EXPECT_STREQ(CapturePartName(15), "after");
}

// Only the low 24 bits of a pixel enter the hash. a and b differ only in the top byte and hash
// alike, while one bit of colour in c changes the hash.
TEST(CaptureFiles, FrameHashSeesColoursAndNotTheUnusedByte) {
  std::vector<uint32_t> a = {0x00102030, 0x00FFFFFF, 0x00000000};
  std::vector<uint32_t> b = {0xAB102030, 0x12FFFFFF, 0xFF000000};
  EXPECT_EQ(FrameHash(a.data(), a.size()), FrameHash(b.data(), b.size()));
  std::vector<uint32_t> c = a;
  c[1] = 0x00FFFFFE;
  EXPECT_NE(FrameHash(a.data(), a.size()), FrameHash(c.data(), c.size()));
  // Order matters: the same pixels elsewhere are another frame.
  std::vector<uint32_t> d = {a[1], a[0], a[2]};
  EXPECT_NE(FrameHash(a.data(), a.size()), FrameHash(d.data(), d.size()));
  // FNV-1a's offset basis for no pixels; written as 16 digits.
  EXPECT_EQ(HashText(FrameHash(nullptr, 0)), "cbf29ce484222325");
  // HashText pads to 16 lowercase hex digits, so 0x1f becomes fourteen zeros followed by 1f.
  EXPECT_EQ(HashText(0x1f), "000000000000001f");
}

TEST(CaptureFiles, TimelineLinesAreTabSeparated) {
  EXPECT_EQ(TimelineHeader(), "frame\telapsed_ms\tposition\trow\tpart\tframe_hash\n");
  // Fields come in header order, the hash goes through HashText and is padded to 16 digits, and
  // every line ends in a newline.
  EXPECT_EQ(TimelineLine(12, 200, 3, 45, "scene", 0xabc), "12\t200\t3\t45\tscene\t0000000000000abc\n");
}

TEST(CaptureFiles, PngKeepsTheColoursAndIsTheSameEveryTime) {
  TempDir dir;
  const int32_t w = 5, h = 3;
  std::vector<uint32_t> pixels(w * h);
  // The largest value, 14 * 0x0F1E2D = 13885046, stays below 2^24, so each colour fits the low
  // three bytes and the top byte stays 0xEE.
  for (int i = 0; i < w * h; ++i) pixels[i] = 0xEE000000u | static_cast<uint32_t>(i * 0x0F1E2D);
  std::string error;
  ASSERT_TRUE(WritePng(dir.Path + "/a.png", pixels.data(), w, h, 3, error)) << error;
  ASSERT_TRUE(WritePng(dir.Path + "/b.png", pixels.data(), w, h, 3, error)) << error;
  // Writing the same pixels twice must give byte-for-byte identical files.
  EXPECT_EQ(Bytes(dir.Path + "/a.png"), Bytes(dir.Path + "/b.png"));

  std::vector<uint32_t> back;
  int32_t bw = 0, bh = 0;
  ASSERT_TRUE(ReadPng(dir.Path + "/a.png", back, bw, bh, error)) << error;
  EXPECT_EQ(bw, w);
  EXPECT_EQ(bh, h);
  ASSERT_EQ(back.size(), pixels.size());
  // ReadPng gives the top byte back as zero, so the written pixels are compared with their alpha
  // masked off.
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(back[i], pixels[i] & 0x00FFFFFFu) << i;

  // Every compression level gives the same picture.
  for (int level : {0, 1, 9}) {
    ASSERT_TRUE(WritePng(dir.Path + "/c.png", pixels.data(), w, h, level, error)) << error;
    ASSERT_TRUE(ReadPng(dir.Path + "/c.png", back, bw, bh, error)) << error;
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(back[i], pixels[i] & 0x00FFFFFFu) << level;
  }
}

// A write into a folder that does not exist and a read of plain text both fail, and each message
// contains the path.
TEST(CaptureFiles, PngErrorsNameTheFile) {
  TempDir dir;
  uint32_t pixel = 0;
  std::string error;
  EXPECT_FALSE(WritePng(dir.Path + "/missing/a.png", &pixel, 1, 1, 3, error));
  EXPECT_NE(error.find("missing/a.png"), std::string::npos) << error;
  std::ofstream(dir.Path + "/not.png") << "not a picture";
  std::vector<uint32_t> back;
  int32_t w = 0, h = 0;
  error.clear();
  EXPECT_FALSE(ReadPng(dir.Path + "/not.png", back, w, h, error));
  EXPECT_NE(error.find("not.png"), std::string::npos) << error;
}

// Write counts stereo frames, not samples: six samples make 3 frames and four make 2, so 5 frames
// of 4 bytes give 20 data bytes.
TEST(CaptureFiles, WavHeaderCountsWhatWasWritten) {
  TempDir dir;
  const std::string path = dir.Path + "/s.wav";
  TWavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.Open(path, 48000, error)) << error;
  const int16_t first[] = {1, -1, 0x1234, -32768, 32767, 0};
  const int16_t second[] = {-2, 2, 7, 8};
  ASSERT_TRUE(wav.Write(first, 3, error)) << error;
  ASSERT_TRUE(wav.Write(second, 2, error)) << error;
  EXPECT_EQ(wav.FramesWritten(), 5u);
  ASSERT_TRUE(wav.Close(error)) << error;

  const std::vector<uint8_t> b = Bytes(path);
  ASSERT_EQ(b.size(), 44u + 5 * 4);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size is the 36 header bytes after this field plus the 20 data bytes.
  EXPECT_EQ(Le(b, 4, 4), 36u + 20);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le(b, 20, 2), 1u);       // PCM
  EXPECT_EQ(Le(b, 22, 2), 2u);       // stereo
  EXPECT_EQ(Le(b, 24, 4), 48000u);   // rate
  // 48000 frames a second times 4 bytes a frame is 192000.
  EXPECT_EQ(Le(b, 28, 4), 192000u);  // bytes per second
  EXPECT_EQ(Le(b, 32, 2), 4u);
  EXPECT_EQ(Le(b, 34, 2), 16u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(Le(b, 40, 4), 20u);
  // Little-endian samples in order, negative ones in two's complement.
  EXPECT_EQ(Le(b, 44, 2), 1u);
  EXPECT_EQ(Le(b, 46, 2), 0xFFFFu);
  EXPECT_EQ(Le(b, 48, 2), 0x1234u);
  EXPECT_EQ(Le(b, 50, 2), 0x8000u);
  EXPECT_EQ(Le(b, 52, 2), 0x7FFFu);
  // The second write begins after six 2-byte samples, at 44 + 12 = 56, where -2 reads as 0xFFFE;
  // its last sample, 8, sits at 44 + 18 = 62.
  EXPECT_EQ(Le(b, 56, 2), 0xFFFEu);
  EXPECT_EQ(Le(b, 62, 2), 8u);
}

// A capture may be killed at any moment: the file on disk, read while it is
// still being written, is a whole WAV file whose sizes count no more sound
// than it holds and lag the sound written by less than a quarter second.
TEST(CaptureFiles, WavOnDiskIsWholeWhileItIsWritten) {
  TempDir dir;
  const std::string path = dir.Path + "/s.wav";
  TWavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.Open(path, 48000, error)) << error;
  std::vector<uint8_t> b = Bytes(path);
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(Le(b, 4, 4), 36u);
  EXPECT_EQ(Le(b, 40, 4), 0u);

  // At 48000 frames a second, 960 frames last 20 ms.
  const std::vector<int16_t> span(2 * 960, 5);  // 20 ms
  for (int k = 1; k <= 100; ++k) {
    ASSERT_TRUE(wav.Write(span.data(), 960, error)) << error;
    b = Bytes(path);
    ASSERT_GE(b.size(), 44u);
    const uint32_t data = Le(b, 40, 4);
    // The RIFF size must always equal 36 plus the data size it states.
    ASSERT_EQ(Le(b, 4, 4), 36 + data) << k;
    ASSERT_LE(44 + size_t{data}, b.size()) << k;
    // data / 4 is the number of frames the header counts; adding 12000, a quarter of 48000, must
    // exceed the 960 * k frames written. At k = 100 the header must count more than 84000 of the
    // 96000 frames.
    ASSERT_GT(size_t{data} / 4 + 48000 / 4, size_t{960} * static_cast<size_t>(k)) << k;
  }
  ASSERT_TRUE(wav.Close(error)) << error;
  // After Close the header counts every byte: 100 * 960 * 4 = 384000.
  EXPECT_EQ(Le(Bytes(path), 40, 4), 100u * 960 * 4);
}

// Open fails and names the path. A later Write then fails too, while Close with nothing open still
// returns true.
TEST(CaptureFiles, WavThatCannotBeMadeSaysWhere) {
  TWavWriter wav;
  std::string error;
  EXPECT_FALSE(wav.Open("/nonexistent-kelvra-folder/audio.wav", 48000, error));
  EXPECT_NE(error.find("/nonexistent-kelvra-folder/audio.wav"), std::string::npos) << error;
  const int16_t s[2] = {0, 0};
  EXPECT_FALSE(wav.Write(s, 1, error));
  EXPECT_TRUE(wav.Close(error));
}

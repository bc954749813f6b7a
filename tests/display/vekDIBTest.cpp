/*
 * Tests the 32-bit frame TvekDIB: its sizes, the global ScreenBuffer, WorkBuffer and FrameBuffer
 * that all alias its Bits, and how a refused frame reports its code through the message handler.
 * Most tests write through WorkBuffer and compare per channel with the helpers below. ApplyLevel
 * is checked against LevelTable, and FadeRectToward against a per-channel rule written out in the
 * test. CopyRect is checked for its byte offsets and margins, and Present for what it hands to the
 * present hook.
 */
#include "display/vekDIB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/system/SystemCalls.h"

namespace {

// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, with the top byte zero;
// for example Pixel(1, 2, 3) is 0x010203.
uint32_t Pixel(int r, int g, int b) {
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}
int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }
int Green(uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
int Red(uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }

// For its lifetime it collects the second argument of every message, and it uninstalls the handler
// on destruction, so each loop iteration below starts with an empty log.
struct MessageLog {
  std::vector<std::string> texts;
  MessageLog() {
    SetMessageHandler([this](const std::string&, const std::string& t) { texts.push_back(t); });
  }
  ~MessageLog() { SetMessageHandler(nullptr); }
};

// LevelTable is indexed value * 256 + level. These entries fix its behaviour at level 0, at level
// 128, at the ends of the range and next to them.
TEST(LevelTable, TellingEntries) {
  struct Case {
    int v, k, expected;
  } cases[] = {{200, 0, 0},   {200, 128, 200}, {100, 64, 50},  {100, 192, 177},
               {255, 127, 253}, {0, 255, 253},  {255, 255, 255}, {0, 0, 0}, {1, 127, 0}, {254, 129, 254}};
  for (const auto& c : cases)
    EXPECT_EQ(LevelTable[c.v * 256 + c.k], c.expected) << "v " << c.v << " k " << c.k;
}

// At level 128 every value maps to itself, and for any one value raising the level never lowers
// the result.
TEST(LevelTable, Level128IsIdentityAndLevelsAreMonotonic) {
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(LevelTable[v * 256 + 128], v);
    for (int k = 1; k < 256; ++k) ASSERT_LE(LevelTable[v * 256 + k - 1], LevelTable[v * 256 + k]);
  }
}

// 320 pixels of 4 bytes give 1280 bytes a line, times 200 lines gives 256000 bytes, in 64000
// pixels. A new frame starts all zero.
TEST(vekDIB, SizesAndSharedBuffers) {
  TvekDIB frame(nullptr, 320, 200, 32);
  ASSERT_EQ(frame.ErrorCode, 0);
  EXPECT_EQ(frame.BytesPerLine, 1280);
  EXPECT_EQ(frame.SizeInBytes, 256000);
  EXPECT_EQ(frame.PixelCount, 64000);
  EXPECT_EQ(ScreenBuffer, frame.Bits);
  EXPECT_EQ(WorkBuffer, frame.Bits);
  EXPECT_EQ(FrameBuffer, frame.Bits);
  for (int i = 0; i < frame.PixelCount; ++i) ASSERT_EQ(frame.Bits[i], 0u);
}

// Zero width, negative height, 24 or 8 bits per pixel and a 65536 x 65536 size are all refused.
// Each refusal leaves Bits null and logs exactly one message that carries the same ErrorCode.
TEST(vekDIB, RefusedFrameReportsItsCode) {
  struct Case {
    int w, h, bpp;
  } cases[] = {{0, 200, 32}, {320, -1, 32}, {320, 200, 24}, {320, 200, 8}, {65536, 65536, 32}};
  for (const auto& c : cases) {
    MessageLog log;
    TvekDIB frame(nullptr, c.w, c.h, c.bpp);
    EXPECT_NE(frame.ErrorCode, 0);
    EXPECT_EQ(frame.Bits, nullptr);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], "Error on creating DIB screen! Error code: " + std::to_string(frame.ErrorCode));
  }
}

// 21 pixels, an odd count, so any wide fill must also handle the leftover pixels.
TEST(vekDIB, ClearAndFillWriteEveryByte) {
  TvekDIB frame(nullptr, 7, 3, 32);
  frame.FillBuffer(0xA1B2C3D4u);
  for (int i = 0; i < frame.PixelCount; ++i) ASSERT_EQ(WorkBuffer[i], 0xA1B2C3D4u);
  frame.ClearBuffer();
  for (int i = 0; i < frame.PixelCount; ++i) ASSERT_EQ(WorkBuffer[i], 0u);
}

// Each channel of WorkBuffer comes from the table at the source channel and the level. Level 128
// leaves the low 24 bits unchanged, and level 0 zeroes them.
TEST(vekDIB, ApplyLevelMapsEachChannel) {
  TvekDIB frame(nullptr, 4, 2, 32);
  const uint32_t source[8] = {Pixel(255, 40, 120), Pixel(0, 0, 0),       Pixel(200, 100, 1), Pixel(255, 255, 255),
                              Pixel(1, 2, 3),      Pixel(128, 64, 32), Pixel(0, 255, 0),   0xFF000000u};
  struct Case {
    uint8_t level;
  } levels[] = {{0}, {64}, {127}, {128}, {192}, {255}};
  for (const auto& c : levels) {
    frame.ApplyLevel(c.level, source);
    for (int i = 0; i < 8; ++i) {
      const uint32_t s = source[i], d = WorkBuffer[i];
      EXPECT_EQ(Blue(d), LevelTable[Blue(s) * 256 + c.level]);
      EXPECT_EQ(Green(d), LevelTable[Green(s) * 256 + c.level]);
      EXPECT_EQ(Red(d), LevelTable[Red(s) * 256 + c.level]);
      if (c.level == 128) {
        EXPECT_EQ(d & 0xFFFFFFu, s & 0xFFFFFFu);
      }
      if (c.level == 0) {
        EXPECT_EQ(d & 0xFFFFFFu, 0u);
      }
    }
  }
  frame.ClearBuffer();
  // FrameBuffer is WorkBuffer, cleared to zero here; the table maps 0 at level 255 to 253, hence
  // Pixel(253, 253, 253).
  frame.ApplyLevel(255, FrameBuffer);  // in place, as the show uses it
  EXPECT_EQ(WorkBuffer[0] & 0xFFFFFFu, Pixel(253, 253, 253));
}

// Every channel value at every level, in runs long enough for any vector path.
TEST(vekDIB, ApplyLevelAgreesWithTheTableEverywhere) {
  // 775 pixels: eight at a time, then four, then the last three one by one.
  TvekDIB frame(nullptr, 25, 31, 32);
  // Blue runs 0 to 255 and green runs the other way, while red also shifts every 256 pixels. The
  // 0xEE top byte must come out as zero, since the expected values are built with Pixel.
  std::vector<uint32_t> source(static_cast<size_t>(frame.PixelCount));
  for (int i = 0; i < frame.PixelCount; ++i) {
    const int v = i % 256;
    source[static_cast<size_t>(i)] = 0xEE000000u | Pixel((v * 7 + i / 256) & 255, 255 - v, v);
  }
  for (int level = 0; level < 256; ++level) {
    frame.ApplyLevel(static_cast<uint8_t>(level), source.data());
    for (int i = 0; i < frame.PixelCount; ++i) {
      const uint32_t s = source[static_cast<size_t>(i)];
      const uint32_t expected = Pixel(LevelTable[Red(s) * 256 + level], LevelTable[Green(s) * 256 + level],
                                      LevelTable[Blue(s) * 256 + level]);
      ASSERT_EQ(WorkBuffer[i], expected) << "level " << level << " pixel " << i;
    }
  }
}

// Every pair of destination and source values, for telling steps: the
// destination byte runs along the rows, the source byte down the columns.
TEST(vekDIB, FadeRectTowardAgreesWithTheRuleEverywhere) {
  // The rectangle's top-left corner lies 4 * (W * 1 + 2) bytes in, at row 1, column 2, so the
  // columns 0, 1, 258 and 259 and the rows 0 and 257 must stay unchanged.
  constexpr int W = 260, H = 258;  // a one-pixel and two-pixel margin around 256 x 256
  TvekDIB frame(nullptr, W, H, 32);
  std::vector<uint32_t> source(256 * 256);
  for (int t = 0; t < 256; ++t)
    for (int i = 0; i < 256; ++i) source[static_cast<size_t>(t * 256 + i)] = 0x77000000u | Pixel(t, 255 - t, t);
  // Column x holds red and green x and blue 255 - x under a 0x3C top byte, so the columns cover
  // every destination value against every source row.
  auto before = [](int x) { return 0x3C000000u | Pixel(x & 255, x & 255, 255 - (x & 255)); };
  // Moves d toward t by step and stops at t, never past it or outside 0..255. For example step 50
  // takes 10 toward 200 to 60, and 230 toward 200 to 200.
  auto toward = [](int step, int d, int t) {
    if (d < t) return d + step > 255 || d + step > t ? t : d + step;
    return step > d || d - step < t ? t : d - step;
  };
  for (int step : {0, 1, 7, 50, 128, 254, 255}) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) WorkBuffer[y * W + x] = before(x - 2);
    frame.FadeRectToward(static_cast<uint8_t>(step), 256, 256, 4 * (W * 1 + 2), 0, source.data());
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const uint32_t got = WorkBuffer[y * W + x];
        if (y < 1 || y > 256 || x < 2 || x > 257) {
          ASSERT_EQ(got, before(x - 2)) << "outside the rectangle " << x << "," << y;
          continue;
        }
        const int d = x - 2, t = y - 1;
        // The top byte stays the destination's 0x3C, not the source's 0x77.
        const uint32_t expected =
            0x3C000000u | Pixel(toward(step, d, t), toward(step, d, 255 - t), toward(step, 255 - d, t));
        ASSERT_EQ(got, expected) << "step " << step << " d " << d << " t " << t;
      }
    }
  }
}

// A 640 x 480 frame with a recognisable pattern, and a packed source image.
struct PatternFrame : ::testing::Test {
  // SetUp gives each pixel its index plus a top byte from the index mod 5, then keeps a copy, so
  // any stray write shows up against before.
  TvekDIB frame{nullptr, 640, 480, 32};
  std::vector<uint32_t> before;
  void SetUp() override {
    for (int i = 0; i < frame.PixelCount; ++i) WorkBuffer[i] = 0x01000000u * static_cast<uint32_t>(i % 5) + static_cast<uint32_t>(i);
    before.assign(WorkBuffer, WorkBuffer + frame.PixelCount);
  }
};

TEST_F(PatternFrame, CopyRectAtCentredOffsetLeavesTheMargins) {
  std::vector<uint32_t> image(320 * 200);
  for (size_t i = 0; i < image.size(); ++i) image[i] = 0xC0000000u + static_cast<uint32_t>(i);
  // A byte offset: 140 rows of 2560 bytes plus 160 pixels of 4 bytes, placing the 320 x 200 image
  // at row 140, column 160.
  const int centred = ((480 - 200) / 2) * 640 * 4 + ((640 - 320) / 2) * 4;
  // Arguments are rows, columns, destination byte offset, source byte offset and source. Source
  // rows lie packed, one image width apart, while destination rows lie one frame line apart.
  frame.CopyRect(200, 320, centred, 0, image.data());
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint32_t got = WorkBuffer[y * 640 + x];
      if (y >= 140 && y < 340 && x >= 160 && x < 480)
        ASSERT_EQ(got, image[(y - 140) * 320 + (x - 160)]) << x << "," << y;
      else
        ASSERT_EQ(got, before[y * 640 + x]) << x << "," << y;
    }
  }
}

TEST_F(PatternFrame, CopyRectHonoursSourceOffset) {
  const uint32_t image[4 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The destination is row 10, column 3. The source offset of 16 bytes skips one 4-pixel image
  // row, so row 10 gets 5 to 8 and row 11 gets 9 to 12, while column 2, column 7 and row 12 keep
  // their old values.
  frame.CopyRect(2, 4, 4 * (640 * 10 + 3), 4 * 4, image);  // rows 1..2 of the image
  EXPECT_EQ(WorkBuffer[640 * 10 + 2], before[640 * 10 + 2]);
  EXPECT_EQ(WorkBuffer[640 * 10 + 3], 5u);
  EXPECT_EQ(WorkBuffer[640 * 10 + 6], 8u);
  EXPECT_EQ(WorkBuffer[640 * 10 + 7], before[640 * 10 + 7]);
  EXPECT_EQ(WorkBuffer[640 * 11 + 3], 9u);
  EXPECT_EQ(WorkBuffer[640 * 12 + 3], before[640 * 12 + 3]);
}

// Each case is run on blue, green and red in turn, with the other channels 0x33 in both
// destination and source so they must stay put. For example step 200 takes 100 toward 250 to 250,
// since 300 is past 255.
TEST(vekDIB, FadeRectTowardChannelRule) {
  struct Case {
    uint8_t step, d, t, expected;
  } cases[] = {{50, 10, 200, 60},  {50, 230, 200, 200}, {50, 180, 200, 200}, {50, 220, 200, 200},
               {0, 10, 200, 10},   {0, 230, 200, 230},  {255, 0, 255, 255},  {255, 255, 0, 0},
               {255, 7, 9, 9},     {1, 254, 255, 255},  {3, 2, 0, 0},        {10, 100, 100, 100},
               {200, 100, 250, 250}, {200, 250, 100, 100}};
  TvekDIB frame(nullptr, 1, 1, 32);
  for (const auto& c : cases) {
    for (int channel = 0; channel < 3; ++channel) {
      const int shift = channel * 8;
      // Sets the tested channel to d and the other two to 0x33, under a 0x5A top byte that must
      // survive.
      WorkBuffer[0] = 0x5A000000u | (0x333333u & ~(0xFFu << shift)) | (static_cast<uint32_t>(c.d) << shift);
      const uint32_t source = 0x11000000u | (0x333333u & ~(0xFFu << shift)) | (static_cast<uint32_t>(c.t) << shift);
      frame.FadeRectToward(c.step, 1, 1, 0, 0, &source);
      EXPECT_EQ(static_cast<int>(WorkBuffer[0] >> shift & 0xFF), c.expected)
          << "step " << int(c.step) << " d " << int(c.d) << " t " << int(c.t) << " channel " << channel;
      EXPECT_EQ(WorkBuffer[0] >> 24, 0x5Au) << "fourth byte is left alone";
    }
  }
}

// From black, step 100 brings each channel up to its source value or to 100, whichever is lower:
// red 120 gives 100 and green 40 stays 40. Pixels around the 2 x 2 rectangle at row 1, column 3
// stay zero.
TEST(vekDIB, FadeRectTowardOnClearedFrame) {
  TvekDIB frame(nullptr, 8, 4, 32);
  frame.ClearBuffer();
  const uint32_t source[2 * 2] = {Pixel(120, 40, 255), Pixel(255, 255, 255), Pixel(0, 99, 100), Pixel(101, 0, 7)};
  frame.FadeRectToward(100, 2, 2, 4 * (8 * 1 + 3), 0, source);
  EXPECT_EQ(WorkBuffer[8 + 3], Pixel(100, 40, 100));
  EXPECT_EQ(WorkBuffer[8 + 4], Pixel(100, 100, 100));
  EXPECT_EQ(WorkBuffer[16 + 3], Pixel(0, 99, 100));
  EXPECT_EQ(WorkBuffer[16 + 4], Pixel(100, 0, 7));
  for (int i : {0, 8 + 2, 8 + 5, 16 + 2, 16 + 5, 24 + 3}) EXPECT_EQ(WorkBuffer[i], 0u) << i;
}

// The hook receives the window handle, Bits, size, depth and a pitch of 5 * 4 = 20 bytes, and
// Present returns the hook's answer. With no hook Present returns true without calling anything,
// so calls stays 2.
TEST(vekDIB, PresentHandsTheWholeFrameToTheHook) {
  int token = 0;
  TvekDIB frame(&token, 5, 3, 32);
  int calls = 0;
  SetPresentHook([&](TWindowHandle w, const void* bits, int32_t width, int32_t height, int32_t bpp, int32_t pitch) {
    ++calls;
    EXPECT_EQ(w, &token);
    EXPECT_EQ(bits, frame.Bits);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(bpp, 32);
    EXPECT_EQ(pitch, 20);
    return calls == 1;
  });
  EXPECT_TRUE(frame.Present());
  EXPECT_FALSE(frame.Present());
  SetPresentHook(nullptr);
  EXPECT_TRUE(frame.Present());
  EXPECT_EQ(calls, 2);
}

}  // namespace

// The JPEG decoder: every stream kind the archive may hold comes out as rows
// of blue, green, red; damaged streams are reported, never fatal.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "services/jpeg/JpegDecoder.h"
#include "tools/writers/JpegWriter.h"

namespace {

// Everything one decode produced: the result, the bytes per output row, the picture as packed
// 3-byte pixels, and the row numbers in the order the row sink received them.
struct TDecoded {
  TJpegResult Result;
  size_t Stride = 0;
  std::vector<uint8_t> Bgr;  // Width * Height * 3
  std::vector<int32_t> RowOrder;
};

// Passes DecodeJpeg two sinks. The header sink sizes Bgr from the reported width and height and
// returns true to let decoding go on. The row sink records each row number and copies Stride bytes
// into that row's place, so a row's position never depends on arrival order.
TDecoded Decode(const std::vector<uint8_t>& Stream) {
  TDecoded D;
  D.Result = DecodeJpeg(
      Stream.data(), Stream.size(),
      [&](const TJpegInfo& Info) {
        D.Stride = size_t(Info.Width) * 3;
        D.Bgr.assign(D.Stride * size_t(Info.Height), 0);
        return true;
      },
      [&](int32_t Row, const uint8_t* Bgr) {
        D.RowOrder.push_back(Row);
        std::copy(Bgr, Bgr + D.Stride, D.Bgr.begin() + ptrdiff_t(size_t(Row) * D.Stride));
      });
  return D;
}

// Four flat quadrants: red, green, blue, white. Flat 8x8 blocks survive the
// encoder almost unchanged.
std::vector<uint32_t> Quadrants(int W, int H) {
  std::vector<uint32_t> P(size_t(W) * size_t(H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The halves split at W / 2: with W = 48, columns 24 and up are the right half.
      const bool Right = x >= W / 2, Bottom = y >= H / 2;
      // Values are 0xRRGGBB. Top left is red, top right green, bottom left blue and bottom right
      // white, matching the checks in the kinds test.
      P[size_t(y) * size_t(W) + size_t(x)] =
          !Bottom ? (Right ? 0x00FF00u : 0xFF0000u) : (Right ? 0xFFFFFFu : 0x0000FFu);
    }
  return P;
}

// Each channel may be off by up to 6, to allow for the encoder's rounding.
void ExpectNear(const uint8_t* Bgr, int B, int G, int R, const char* What) {
  EXPECT_NEAR(Bgr[0], B, 6) << What << " blue";
  EXPECT_NEAR(Bgr[1], G, 6) << What << " green";
  EXPECT_NEAR(Bgr[2], R, 6) << What << " red";
}

struct TStreamKind {
  const char* Name;
  bool Progressive;
  bool Greyscale;
};

// One test per combination of the progressive and greyscale flags.
class JpegKinds : public ::testing::TestWithParam<TStreamKind> {};

TEST_P(JpegKinds, DecodesToBlueGreenRedRowsTopFirst) {
  const TStreamKind K = GetParam();
  // 48 x 32 is 6 x 4 whole 8x8 blocks, and each quadrant is 24 x 16 pixels.
  const int W = 48, H = 32;
  TJpegOptions Options;
  Options.Quality = 100;
  Options.Progressive = K.Progressive;
  Options.Greyscale = K.Greyscale;
  const auto Stream = EncodeJpeg(Quadrants(W, H), W, H, Options);

  const TDecoded D = Decode(Stream);
  ASSERT_TRUE(D.Result.Ok) << D.Result.Error;
  // A sound stream must decode without a single warning.
  EXPECT_EQ(D.Result.Warnings, 0);
  EXPECT_EQ(D.Result.Info.Width, W);
  EXPECT_EQ(D.Result.Info.Height, H);
  EXPECT_EQ(D.Result.Info.Components, K.Greyscale ? 1 : 3);
  EXPECT_EQ(D.Result.Info.Progressive, K.Progressive);
  ASSERT_EQ(D.RowOrder.size(), size_t(H));
  // Rows must arrive top first, each exactly once, including for progressive streams.
  for (int y = 0; y < H; ++y) EXPECT_EQ(D.RowOrder[size_t(y)], y);

  // Pixel (x, y) starts at byte (y * W + x) * 3. The sampled points lie 4 pixels in from each
  // corner, well inside their quadrant.
  auto At = [&](int x, int y) { return &D.Bgr[(size_t(y) * W + size_t(x)) * 3]; };
  if (!K.Greyscale) {
    ExpectNear(At(4, 4), 0, 0, 255, "red quadrant");
    ExpectNear(At(W - 4, 4), 0, 255, 0, "green quadrant");
    ExpectNear(At(4, H - 4), 255, 0, 0, "blue quadrant");
    ExpectNear(At(W - 4, H - 4), 255, 255, 255, "white quadrant");
  } else {
    // Grey pixels: the three bytes are equal, and follow the colour's brightness.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint8_t* P = At(x, y);
        ASSERT_EQ(P[0], P[1]);
        ASSERT_EQ(P[1], P[2]);
      }
    // The expected greys are the standard luma weights times 255: 0.299 gives 76 for red, 0.587
    // gives 150 for green and 0.114 gives 29 for blue.
    EXPECT_NEAR(At(4, 4)[0], 76, 6);       // red
    EXPECT_NEAR(At(W - 4, 4)[0], 150, 6);  // green
    EXPECT_NEAR(At(4, H - 4)[0], 29, 6);   // blue
    EXPECT_NEAR(At(W - 4, H - 4)[0], 255, 6);
  }
}

INSTANTIATE_TEST_SUITE_P(All, JpegKinds,
                         ::testing::Values(TStreamKind{"BaselineColour", false, false},
                                           TStreamKind{"ProgressiveColour", true, false},
                                           TStreamKind{"BaselineGrey", false, true},
                                           TStreamKind{"ProgressiveGrey", true, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(JpegDecoder, OddSizesKeepEveryPixel) {
  // Sizes that are not multiples of 8 in either direction, down to a single pixel. 0x204080 is red
  // 0x20, green 0x40, blue 0x80, so the last pixel reads back as blue 0x80, green 0x40, red 0x20.
  for (auto [W, H] : {std::pair{1, 1}, std::pair{17, 3}, std::pair{3, 17}}) {
    const auto Stream = EncodeJpeg(std::vector<uint32_t>(size_t(W * H), 0x204080u), W, H);
    const TDecoded D = Decode(Stream);
    ASSERT_TRUE(D.Result.Ok) << W << "x" << H << ": " << D.Result.Error;
    ASSERT_EQ(D.RowOrder.size(), size_t(H));
    ExpectNear(&D.Bgr[(size_t(W * H) - 1) * 3], 0x80, 0x40, 0x20, "last pixel");
  }
}

TEST(JpegDecoder, HeaderAloneGivesTheSize) {
  TJpegOptions Options;
  Options.Progressive = true;
  const auto Stream = EncodeJpeg(Quadrants(20, 10), 20, 10, Options);
  // Without decoding any rows, ReadJpegInfo must still give the width, height and progressive flag
  // from the header.
  const TJpegResult R = ReadJpegInfo(Stream.data(), Stream.size());
  ASSERT_TRUE(R.Ok) << R.Error;
  EXPECT_EQ(R.Info.Width, 20);
  EXPECT_EQ(R.Info.Height, 10);
  EXPECT_TRUE(R.Info.Progressive);
}

// Streams the decoder must reject come back as errors with the decoder's text;
// the process goes on.
TEST(JpegDecoder, RejectedStreamsAreErrors) {
  const auto Good = EncodeJpeg(Quadrants(16, 16), 16, 16);
  std::vector<uint8_t> NotJpeg = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  std::vector<uint8_t> HeaderCut(Good.begin(), Good.begin() + 20);
  std::vector<uint8_t> BadPrecision = Good;
  // Finds the first 0xFF 0xC0 frame marker. Byte 4 after it follows the 2-byte marker and the
  // 2-byte segment length, and that is where the precision is overwritten.
  for (size_t i = 0; i + 4 < BadPrecision.size(); ++i)
    if (BadPrecision[i] == 0xFF && BadPrecision[i + 1] == 0xC0) {
      BadPrecision[i + 4] = 7;  // the frame header's sample precision
      break;
    }
  // A single byte, too short even for the start marker.
  std::vector<uint8_t> Single = {0xFF};
  for (const auto* Stream : {&NotJpeg, &HeaderCut, &BadPrecision, &Single}) {
    int Rows = 0;
    const TJpegResult R = DecodeJpeg(
        Stream->data(), Stream->size(), [](const TJpegInfo&) { return true; },
        [&](int32_t, const uint8_t*) { ++Rows; });
    EXPECT_FALSE(R.Ok) << Stream->size();
    EXPECT_FALSE(R.Error.empty());
    // On a rejected stream the row sink must never have been called.
    EXPECT_EQ(Rows, 0);
  }
  // Null data with null sinks must come back as a failure rather than crash.
  EXPECT_FALSE(DecodeJpeg(nullptr, 0, nullptr, nullptr).Ok);
  EXPECT_FALSE(ReadJpegInfo(NotJpeg.data(), NotJpeg.size()).Ok);
}

// A stream that ends inside the picture data still yields every row; the
// damage is counted, not hidden.
TEST(JpegDecoder, StreamEndingEarlyIsDecodedWithAWarning) {
  std::vector<uint32_t> Noise(64 * 64);
  uint32_t Seed = 1;
  // A fixed-seed linear congruential generator gives the same noise on every run, and >> 8 keeps
  // 24 bits as 0xRRGGBB. Noise makes the coded data large, so halving the stream cuts inside the
  // picture data rather than the header.
  for (auto& P : Noise) P = (Seed = Seed * 1103515245u + 12345u) >> 8;
  const auto Good = EncodeJpeg(Noise, 64, 64);
  const std::vector<uint8_t> Cut(Good.begin(), Good.begin() + ptrdiff_t(Good.size() / 2));
  const TDecoded D = Decode(Cut);
  ASSERT_TRUE(D.Result.Ok) << D.Result.Error;
  // Even cut in half, the stream yields all 64 rows with Ok set; the damage shows only as the
  // warning count and the first warning's text.
  EXPECT_EQ(D.RowOrder.size(), 64u);
  EXPECT_GE(D.Result.Warnings, 1);
  EXPECT_FALSE(D.Result.FirstWarning.empty());
}

TEST(JpegDecoder, RefusedHeaderStopsBeforeAnyRow) {
  const auto Stream = EncodeJpeg(Quadrants(16, 16), 16, 16);
  int Rows = 0;
  // A header sink that returns false ends the decode with "decoding refused". The header's width
  // is already in the result.
  const TJpegResult R = DecodeJpeg(
      Stream.data(), Stream.size(), [](const TJpegInfo&) { return false; },
      [&](int32_t, const uint8_t*) { ++Rows; });
  EXPECT_FALSE(R.Ok);
  EXPECT_EQ(R.Error, "decoding refused");
  EXPECT_EQ(R.Info.Width, 16);
  EXPECT_EQ(Rows, 0);
}

// A sink may throw (the loader's allocation may fail); the exception reaches
// the caller and the decoder's memory is released (the sanitizer build checks).
TEST(JpegDecoder, ExceptionsFromTheSinksPassThrough) {
  const auto Stream = EncodeJpeg(Quadrants(16, 16), 16, 16);
  // The throw comes from the header sink. The row sink is null because decoding never reaches a
  // row.
  EXPECT_THROW(DecodeJpeg(
                   Stream.data(), Stream.size(),
                   [](const TJpegInfo&) -> bool { throw std::runtime_error("header"); },
                   nullptr),
               std::runtime_error);
  EXPECT_THROW(DecodeJpeg(
                   Stream.data(), Stream.size(), [](const TJpegInfo&) { return true; },
                   [](int32_t Row, const uint8_t*) {
                     // Throws partway through the picture, after earlier rows have already been
                     // delivered.
                     if (Row == 5) throw std::runtime_error("row");
                   }),
               std::runtime_error);
}

}  // namespace

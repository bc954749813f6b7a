/*
 * Round-trips pictures through the JPEG writer and libjpeg, and checks the archive writer's byte
 * layout. JpegRoundTrip runs four option sets over three sizes, comparing decoded pixels, stream
 * markers, component count and repeatability. The other JpegWriter tests look at frame markers,
 * chroma sampling, the effect of quality and the rejection of bad arguments. The ArchiveWriter
 * tests read lengths back as little-endian 32-bit prefixes and require exactly forty entries.
 */
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "artwork/DecodeJpeg.h"
#include "shell/ResourceTable.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/JpegWriter.h"

namespace {

// A smooth colour gradient with a hard-edged block: easy to compress, yet any
// channel swap, row stride or flip mistake shows in the comparison.
std::vector<uint32_t> TestPicture(int W, int H) {
  // R rises from 0 to 255 across and G from 0 to 255 down, and the top-right quarter is a
  // near-white block. The divisions by W - 1 and H - 1 need both sides to be at least 2.
  std::vector<uint32_t> P(static_cast<size_t>(W) * H);
  for (int Y = 0; Y < H; ++Y) {
    for (int X = 0; X < W; ++X) {
      uint32_t R = static_cast<uint32_t>(X * 255 / (W - 1));
      uint32_t G = static_cast<uint32_t>(Y * 255 / (H - 1));
      uint32_t B = 64;
      if (X >= W / 2 && Y < H / 2) R = G = B = 250;
      P[static_cast<size_t>(Y) * W + X] = (R << 16) | (G << 8) | B;
    }
  }
  return P;
}

int Channel(uint32_t P, int Shift) { return static_cast<int>((P >> Shift) & 0xFF); }

// Mean absolute error per channel and pixel; in grey mode each decoded channel is compared with
// the original's luminance. B must hold at least as many pixels as A.
double MeanAbsError(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B, bool Grey) {
  double Sum = 0;
  for (size_t I = 0; I < A.size(); ++I) {
    if (Grey) {
      // libjpeg's own luminance weights
      const double L = 0.299 * Channel(A[I], 16) + 0.587 * Channel(A[I], 8) + 0.114 * Channel(A[I], 0);
      for (int S : {16, 8, 0}) Sum += std::abs(L - Channel(B[I], S)) / 3.0;
    } else {
      for (int S : {16, 8, 0}) Sum += std::abs(Channel(A[I], S) - Channel(B[I], S)) / 3.0;
    }
  }
  return Sum / static_cast<double>(A.size());
}

struct TJpegCase {
  const char* Name;
  TJpegOptions Options;
  int Components;
};

class JpegRoundTrip : public ::testing::TestWithParam<TJpegCase> {};

TEST_P(JpegRoundTrip, DecodesToTheEncodedPicture) {
  const TJpegCase& Case = GetParam();
  // Odd sizes exercise partial MCUs at the right and bottom edges.
  for (auto [W, H] : {std::pair{64, 48}, std::pair{37, 21}, std::pair{1, 1}}) {
    // TestPicture divides by W - 1, so the 1 x 1 case uses a single literal pixel instead.
    const auto Picture = W == 1 ? std::vector<uint32_t>{0x00336699} : TestPicture(W, H);
    const auto Bytes = EncodeJpeg(Picture, W, H, Case.Options);
    ASSERT_GE(Bytes.size(), 4u);
    // The stream must open with the SOI marker FF D8 and end with EOI FF D9.
    EXPECT_EQ(Bytes[0], 0xFF);
    EXPECT_EQ(Bytes[1], 0xD8);
    EXPECT_EQ(Bytes[Bytes.size() - 2], 0xFF);
    EXPECT_EQ(Bytes.back(), 0xD9);
    const auto Decoded = DecodeJpeg(Bytes);
    ASSERT_TRUE(Decoded.Ok) << W << "x" << H;
    EXPECT_EQ(Decoded.Width, W);
    EXPECT_EQ(Decoded.Height, H);
    EXPECT_EQ(Decoded.Components, Case.Components);
    EXPECT_EQ(Decoded.Progressive, Case.Options.Progressive);
    EXPECT_LT(MeanAbsError(Picture, Decoded.Pixels, Case.Options.Greyscale), 4.0) << W << "x" << H;
    if (Case.Options.Greyscale) {
      for (uint32_t P : Decoded.Pixels) {
        // Greyscale output must have equal R, G and B in every pixel.
        ASSERT_EQ(Channel(P, 16), Channel(P, 0));
        ASSERT_EQ(Channel(P, 8), Channel(P, 0));
      }
    }
    // The same input gives the same bytes.
    EXPECT_EQ(EncodeJpeg(Picture, W, H, Case.Options), Bytes);
  }
}

// The options are quality, progressive and greyscale; the last value is the expected component
// count, and the lambda names each instance after its Name.
INSTANTIATE_TEST_SUITE_P(
    Streams, JpegRoundTrip,
    ::testing::Values(TJpegCase{"BaselineColour", {92, false, false}, 3},
                      TJpegCase{"ProgressiveColour", {92, true, false}, 3},
                      TJpegCase{"BaselineGrey", {92, false, true}, 1},
                      TJpegCase{"ProgressiveGrey", {92, true, true}, 1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(JpegWriter, BaselineAndProgressiveUseTheirFrameMarkers) {
  const auto Picture = TestPicture(32, 32);
  auto HasMarker = [](const std::vector<uint8_t>& B, uint8_t M) {
    for (size_t I = 0; I + 1 < B.size(); ++I) {
      if (B[I] == 0xFF && B[I + 1] == M) return true;
    }
    return false;
  };
  const auto Baseline = EncodeJpeg(Picture, 32, 32, {90, false, false});
  const auto Progressive = EncodeJpeg(Picture, 32, 32, {90, true, false});
  // Baseline frames use SOF0 (FF C0) and progressive ones SOF2 (FF C2), and each stream must hold
  // only its own marker.
  EXPECT_TRUE(HasMarker(Baseline, 0xC0));
  EXPECT_FALSE(HasMarker(Baseline, 0xC2));
  EXPECT_TRUE(HasMarker(Progressive, 0xC2));
  EXPECT_FALSE(HasMarker(Progressive, 0xC0));
}

// Sampling factors of the first component in the frame header (SOF0/SOF2).
int LumaSampling(const std::vector<uint8_t>& B) {
  for (size_t I = 0; I + 12 < B.size(); ++I) {
    // The sampling byte sits 11 bytes after the marker, behind 2 length, 1 precision, 2 height, 2
    // width, 1 count and 1 id bytes; the loop bound keeps I + 11 inside B, and -1 means no frame
    // marker was found.
    if (B[I] == 0xFF && (B[I + 1] == 0xC0 || B[I + 1] == 0xC2)) return B[I + 11];
  }
  return -1;
}

TEST(JpegWriter, FullChromaKeepsColourEdgesSharp) {
  // Red and blue stripes one pixel wide: halved colour smears them to purple.
  std::vector<uint32_t> Stripes(32 * 32);
  for (size_t I = 0; I < Stripes.size(); ++I) Stripes[I] = (I % 2 == 0) ? 0xE00000 : 0x0000E0;
  // The fourth option selects full chroma: 0x22 is luma sampled 2 x 2 against halved chroma, and
  // 0x11 is equal sampling.
  const auto Halved = EncodeJpeg(Stripes, 32, 32, {95, false, false, false});
  const auto Full = EncodeJpeg(Stripes, 32, 32, {95, false, false, true});
  EXPECT_EQ(LumaSampling(Halved), 0x22);
  EXPECT_EQ(LumaSampling(Full), 0x11);
  const auto A = DecodeJpeg(Halved), B = DecodeJpeg(Full);
  ASSERT_TRUE(A.Ok && B.Ok);
  // Full chroma must at least halve the error on the one-pixel stripes.
  EXPECT_LT(MeanAbsError(Stripes, B.Pixels, false), 0.5 * MeanAbsError(Stripes, A.Pixels, false));
}

TEST(JpegWriter, QualityChangesTheStreamSize) {
  const auto Picture = TestPicture(64, 64);
  // A lower quality must give a smaller stream for the same picture.
  EXPECT_LT(EncodeJpeg(Picture, 64, 64, {20, false, false}).size(),
            EncodeJpeg(Picture, 64, 64, {98, false, false}).size());
}

TEST(JpegWriter, RejectsBadArguments) {
  const std::vector<uint32_t> Four(4, 0);
  EXPECT_THROW(EncodeJpeg(Four, 0, 4), std::invalid_argument);
  EXPECT_THROW(EncodeJpeg(Four, 4, -1), std::invalid_argument);
  EXPECT_THROW(EncodeJpeg(Four, 3, 2), std::invalid_argument);  // 6 pixels needed
  // Quality 0 and quality 101 are both rejected.
  EXPECT_THROW(EncodeJpeg(Four, 2, 2, {0, false, false}), std::invalid_argument);
  EXPECT_THROW(EncodeJpeg(Four, 2, 2, {101, false, false}), std::invalid_argument);
}

// Little-endian 32-bit read, matching the archive's length prefixes.
uint32_t ReadU32(const std::vector<uint8_t>& B, size_t At) {
  return uint32_t{B[At]} | (uint32_t{B[At + 1]} << 8) | (uint32_t{B[At + 2]} << 16) |
         (uint32_t{B[At + 3]} << 24);
}

TEST(ArchiveWriter, WritesLittleEndianLengthsThenContentInOrder) {
  std::vector<std::vector<uint8_t>> Entries(kResourceCount);
  for (int I = 0; I < kResourceCount; ++I) {
    // Entry lengths 0, 1, 2, ... and one long enough to use every length byte.
    Entries[I].assign(static_cast<size_t>(I), static_cast<uint8_t>(I + 1));
  }
  // 0x010203 bytes make the last entry's prefix 03 02 01 00, so every prefix byte position is
  // exercised.
  Entries[39].assign(0x01'0203, 0xAB);
  const auto Archive = WriteArchive(Entries);
  size_t At = 0;
  for (int I = 0; I < kResourceCount; ++I) {
    ASSERT_LE(At + 4, Archive.size());
    const uint32_t Length = ReadU32(Archive, At);
    ASSERT_EQ(Length, Entries[I].size()) << "entry " << I + 1;
    At += 4;
    ASSERT_TRUE(std::equal(Entries[I].begin(), Entries[I].end(), Archive.begin() + At));
    At += Length;
  }
  EXPECT_EQ(At, Archive.size());
  // The last entry's prefix starts 4 bytes before its content: its first byte is 0x03 and its
  // third is 0x01.
  EXPECT_EQ(Archive[Archive.size() - 0x01'0203 - 4], 0x03);
  EXPECT_EQ(Archive[Archive.size() - 0x01'0203 - 2], 0x01);
}

TEST(ArchiveWriter, NeedsExactlyTheFortyEntries) {
  EXPECT_THROW(WriteArchive(std::vector<std::vector<uint8_t>>(39)), std::invalid_argument);
  EXPECT_THROW(WriteArchive(std::vector<std::vector<uint8_t>>(41)), std::invalid_argument);
  // Forty empty entries leave only forty 4-byte prefixes, 160 bytes.
  EXPECT_EQ(WriteArchive(std::vector<std::vector<uint8_t>>(40)).size(), 160u);
}

TEST(ArchiveWriter, AppendsSingleEntries) {
  std::vector<uint8_t> Archive{9};
  const uint8_t Content[] = {1, 2, 3};
  AppendArchiveEntry(Archive, Content);
  // The existing byte 9 stays, and the entry follows as the prefix 3, 0, 0, 0 and then its
  // content.
  EXPECT_EQ(Archive, (std::vector<uint8_t>{9, 3, 0, 0, 0, 1, 2, 3}));
}

}  // namespace

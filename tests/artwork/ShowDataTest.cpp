/*
 * Checks the generated show data against what the loader and engine rely on. A suite-wide fixture
 * builds the archive once in process. The archive tests split it by its length prefixes, compare
 * each entry with its generator, decode the pictures with libjpeg and feed the V3D entries to the
 * engine's own reader. Other tests run the data tool twice as a separate process and require
 * byte-identical files equal to the in-process builders. The rest check the procedural artwork:
 * unique and seamless textures, picture sizes, the sprite layout, the icon's alpha and the PNG
 * header.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "artwork/DecodeJpeg.h"
#include "engine/vek3De.h"
#include "frontends/sdl/TitlePicture.h"
#include "shell/ResourceTable.h"
#include "tools/artwork/Icon.h"
#include "tools/artwork/PngWriter.h"
#include "tools/artwork/ShowArtwork.h"
#include "tools/data/ShowData.h"
#include "tools/writers/V3DWriter.h"

namespace {

// Little-endian 32-bit read, the byte order of the archive's length prefixes; At + 3 must lie
// inside B.
uint32_t ReadU32(const std::vector<uint8_t>& B, size_t At) {
  return uint32_t{B[At]} | (uint32_t{B[At + 1]} << 8) | (uint32_t{B[At + 2]} << 16) |
         (uint32_t{B[At + 3]} << 24);
}
// Little-endian signed 16-bit read, the way the V3D counts are stored.
int ReadS16(const std::vector<uint8_t>& B, size_t At) {
  return static_cast<int16_t>(static_cast<uint16_t>(B[At] | (B[At + 1] << 8)));
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Splits an archive into its entries; fails the test when the lengths do not
// lead exactly to the end of the file.
std::vector<std::vector<uint8_t>> SplitArchive(const std::vector<uint8_t>& Archive) {
  std::vector<std::vector<uint8_t>> Entries;
  size_t At = 0;
  while (At < Archive.size()) {
    // Each failed expectation is followed by a break, so a short prefix or an overlong length
    // stops the split instead of reading past the end; the callers' entry-count assertions then
    // fail.
    EXPECT_LE(At + 4, Archive.size());
    if (At + 4 > Archive.size()) break;
    const uint32_t Length = ReadU32(Archive, At);
    At += 4;
    // Compared with the bytes remaining rather than as At + Length, so a huge stored length cannot
    // wrap the sum.
    EXPECT_LE(Length, Archive.size() - At) << "entry " << Entries.size() + 1;
    if (Length > Archive.size() - At) break;
    Entries.emplace_back(Archive.begin() + static_cast<std::ptrdiff_t>(At),
                         Archive.begin() + static_cast<std::ptrdiff_t>(At + Length));
    At += Length;
  }
  return Entries;
}

class ShowArchive : public ::testing::Test {
 protected:
  // Builds the archive once for all ShowArchive tests; TearDownTestSuite deletes it.
  static void SetUpTestSuite() { Archive = new std::vector<uint8_t>(MakeArchive()); }
  static void TearDownTestSuite() {
    delete Archive;
    Archive = nullptr;
  }
  static std::vector<uint8_t>* Archive;
};
std::vector<uint8_t>* ShowArchive::Archive = nullptr;

TEST_F(ShowArchive, HoldsTheFortyEntriesBackToBack) {
  const auto Entries = SplitArchive(*Archive);
  // Asserted rather than expected, because the indexing below needs all forty entries.
  ASSERT_EQ(Entries.size(), static_cast<size_t>(kResourceCount));
  for (int I = 0; I < kResourceCount; ++I) {
    EXPECT_FALSE(Entries[I].empty()) << "entry " << I + 1;
    // Each entry must be non-empty and byte-equal to what the generator returns for its 1-based
    // number.
    EXPECT_EQ(Entries[I], MakeArchiveEntry(I + 1)) << "entry " << I + 1;
  }
}

TEST_F(ShowArchive, PicturesDecodeToTheSizesTheShowUses) {
  const auto Entries = SplitArchive(*Archive);
  ASSERT_EQ(Entries.size(), static_cast<size_t>(kResourceCount));
  int Named = 0, Unnamed = 0;
  for (int I = 0; I < kResourceCount; ++I) {
    const TResourceKind Kind = kResourceTable[I].Kind;
    if (Kind != TResourceKind::NamedJpeg && Kind != TResourceKind::UnnamedJpeg) continue;
    const auto Decoded = DecodeJpeg(Entries[I]);
    ASSERT_TRUE(Decoded.Ok) << "entry " << I + 1;
    EXPECT_EQ(Decoded.Components, 3) << "entry " << I + 1;  // colour pictures
    // Named textures must decode to 256 x 256; unnamed pictures take their size from kPictureUses,
    // and each must have a listed use.
    int Width = 256, Height = 256;
    if (Kind == TResourceKind::UnnamedJpeg) {
      ++Unnamed;
      bool Found = false;
      for (const TPictureUse& Use : kPictureUses) {
        if (Use.Entry == I + 1) {
          Width = Use.Width;
          Height = Use.Height;
          Found = true;
        }
      }
      EXPECT_TRUE(Found) << "entry " << I + 1 << " has no use";
    } else {
      ++Named;
    }
    EXPECT_EQ(Decoded.Width, Width) << "entry " << I + 1;
    EXPECT_EQ(Decoded.Height, Height) << "entry " << I + 1;
    // The stream shows the picture it was made from.
    const TPicture Source = MakeEntryPicture(I + 1);
    ASSERT_EQ(Source.Pixels.size(), Decoded.Pixels.size());
    double Error = 0;
    for (size_t P = 0; P < Source.Pixels.size(); ++P) {
      for (int S : {0, 8, 16}) {
        Error += std::abs(static_cast<int>((Source.Pixels[P] >> S) & 0xFF) -
                          static_cast<int>((Decoded.Pixels[P] >> S) & 0xFF));
      }
    }
    // Mean absolute difference per channel and pixel must stay under 4 of 255; for a 256 x 256
    // texture, the summed error must stay below 3 x 65536 x 4.
    EXPECT_LT(Error / (3.0 * Source.Pixels.size()), 4.0) << "entry " << I + 1;
  }
  // These counts match the table's 14 NamedJpeg and 5 UnnamedJpeg entries.
  EXPECT_EQ(Named, 14);
  EXPECT_EQ(Unnamed, 5);
}

TEST_F(ShowArchive, SpriteAndModelEntriesAreWellFormed) {
  const auto Entries = SplitArchive(*Archive);
  ASSERT_EQ(Entries.size(), static_cast<size_t>(kResourceCount));
  // Index 15 is entry 16, the sprite; its sizes are read unsigned, as CheckSprite reads them.
  const auto& Sprite = Entries[15];
  ASSERT_GE(Sprite.size(), 4u);
  const int W = Sprite[0] | (Sprite[1] << 8), H = Sprite[2] | (Sprite[3] << 8);
  EXPECT_GE(W, 1);
  EXPECT_GE(H, 1);
  // An exact size is required here, although CheckSprite accepts trailing bytes: a 9 x 9 sprite
  // must be 328 bytes.
  EXPECT_EQ(Sprite.size(), 4u + 4u * W * H);
  int V3DCount = 0;
  Tvek3D Engine(640, 480, 32, 0, 479, 0, 639);
  for (int I = 0; I < kResourceCount; ++I) {
    const std::string Label = kResourceTable[I].Label;
    // Labels carry the extension in either case, as in "Floor.v3d" and "BODY.V3D"; entries 21 to
    // 39 give the 19 expected.
    if (Label.find(".V3D") == std::string::npos && Label.find(".v3d") == std::string::npos) continue;
    ++V3DCount;
    const auto& B = Entries[I];
    ASSERT_GE(B.size(), 4u) << Label;
    const int Vertices = ReadS16(B, 0), Faces = ReadS16(B, 2);
    EXPECT_GE(Vertices, 1) << Label;
    EXPECT_GE(Faces, 1) << Label;
    // An entry must be exactly the size with texels or without them; the size with texels selects
    // mapping mode 0, which reads them, and otherwise mode 2 is used.
    const bool WithTexels = B.size() == V3DSize(Vertices, Faces, true);
    EXPECT_TRUE(WithTexels || B.size() == V3DSize(Vertices, Faces, false)) << Label;
    // The engine's own reader accepts it, with stored texels when they are there.
    T3DObject Object{};
    EXPECT_TRUE(Engine.LoadObject(B.data(), B.size(), Object, WithTexels ? 0 : 2, 1, 1, 1, 0, 0, 0))
        << Label;
    EXPECT_EQ(Object.VertexCount, Vertices) << Label;
    // The object's arrays are released on every pass of the loop.
    FreeObjectArrays(Object);
  }
  EXPECT_EQ(V3DCount, 19);
  // Index 39 is entry 40, the scene data, which is only required to be non-empty.
  EXPECT_FALSE(Entries[39].empty());
}

TEST(ShowData, GeneratorWritesTheSameFilesOnEveryRun) {
  namespace fs = std::filesystem;
  // The directory name carries the process id, so concurrent test runs write to separate places.
  const fs::path Base = fs::temp_directory_path() / ("kelvra-data-test-" + std::to_string(::getpid()));
  const fs::path First = Base / "a", Second = Base / "b";
  fs::create_directories(First);
  fs::create_directories(Second);
  for (const fs::path& Dir : {First, Second}) {
    const std::string Command = std::string(KELVRA_DATA_TOOL) + " " + Dir.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(Command.c_str()), 0);
  }
  const auto Archive = ReadFile(First / "Kelvra.dat");
  EXPECT_FALSE(Archive.empty());
  // Two runs must agree byte for byte and also equal the in-process builders, so nothing in the
  // output may vary between runs.
  EXPECT_EQ(Archive, ReadFile(Second / "Kelvra.dat"));
  EXPECT_EQ(Archive, MakeArchive());
  const auto Song = ReadFile(First / "Kelvra.xm");
  EXPECT_GT(Song.size(), 60u);
  EXPECT_EQ(Song, ReadFile(Second / "Kelvra.xm"));
  EXPECT_EQ(Song, MakeSongFile());
  const fs::path Title = Base / "title.jpg";
  // Title-picture mode writes a single JPEG, which must decode at the 313 x 200 size that
  // PicturesHaveTheirSizes also expects.
  const std::string Command = std::string(KELVRA_DATA_TOOL) + " --title-picture " + Title.string();
  ASSERT_EQ(std::system(Command.c_str()), 0);
  const auto Decoded = DecodeJpeg(ReadFile(Title));
  ASSERT_TRUE(Decoded.Ok);
  EXPECT_EQ(Decoded.Width, 313);
  EXPECT_EQ(Decoded.Height, 200);
  fs::remove_all(Base);
}

TEST(ShowData, ProgramKeepsTheGeneratedTitlePicture) {
  // The title JPEG built into the program must still equal what the generator produces now.
  const std::vector<uint8_t> Kept(TitlePictureJpeg(), TitlePictureJpeg() + TitlePictureJpegSize());
  EXPECT_EQ(Kept, MakeTitlePictureJpeg());
  const auto Decoded = DecodeJpeg(Kept);
  ASSERT_TRUE(Decoded.Ok);
  EXPECT_EQ(Decoded.Width, kTitlePictureWidth);
  EXPECT_EQ(Decoded.Height, kTitlePictureHeight);
}

TEST(ShowArtwork, EveryNamedTextureIsItsOwnPicture) {
  // A set of pixel vectors catches any two labels that produce the same texture.
  std::set<std::vector<uint32_t>> Seen;
  for (const TResourceEntry& E : kResourceTable) {
    if (E.Kind != TResourceKind::NamedJpeg) continue;
    const TPicture P = MakeTexture(E.Label);
    EXPECT_EQ(P.Width, 256) << E.Label;
    EXPECT_EQ(P.Height, 256) << E.Label;
    EXPECT_EQ(P.Pixels.size(), 256u * 256u) << E.Label;
    EXPECT_TRUE(Seen.insert(P.Pixels).second) << E.Label << " repeats another texture";
    // The top byte must be zero, because pixels are 0x00RRGGBB.
    for (uint32_t Pixel : P.Pixels) ASSERT_EQ(Pixel >> 24, 0u) << E.Label;
  }
  // Labels are matched without regard to case, as the registries do.
  EXPECT_EQ(MakeTexture("WOODRED.JPG").Pixels, MakeTexture("WoodRed.jpg").Pixels);
  // Unknown labels throw; entry 16 is the sprite, not a picture, and corner pictures exist only
  // for indices 0..2.
  EXPECT_THROW(MakeTexture("Nothing.jpg"), std::invalid_argument);
  EXPECT_THROW(MakeEntryPicture(16), std::invalid_argument);
  EXPECT_THROW(MakeCornerPicture(3), std::invalid_argument);
}

// The procedural textures wrap around without a visible seam: the step from
// the last column (row) to the first is no larger than the steps inside.
TEST(ShowArtwork, ProceduralTexturesTileWithoutSeams) {
  for (const char* Label : {"WoodBlue.jpg", "WoodGreen.jpg", "WoodRed.jpg", "WoodYellow.jpg",
                            "Marble1.JPG", "Marble2.JPG", "child_skin.jpg", "TitleBack.jpg"}) {
    const TPicture P = MakeTexture(Label);
    // Step sums the absolute channel differences between two pixels of the texture.
    auto Step = [&](int X0, int Y0, int X1, int Y1) {
      double Sum = 0;
      for (int S : {0, 8, 16}) {
        Sum += std::abs(static_cast<int>((P.Pixels[Y0 * 256 + X0] >> S) & 0xFF) -
                        static_cast<int>((P.Pixels[Y1 * 256 + X1] >> S) & 0xFF));
      }
      return Sum;
    };
    double SeamX = 0, InsideX = 0, SeamY = 0, InsideY = 0;
    for (int I = 0; I < 256; ++I) {
      SeamX += Step(255, I, 0, I);
      InsideX += Step(127, I, 128, I);
      SeamY += Step(I, 255, I, 0);
      InsideY += Step(I, 127, I, 128);
    }
    // The seam may be at most twice the middle step plus 256, one unit per row or column, so a
    // texture that barely changes inside still passes.
    EXPECT_LE(SeamX, 2.0 * InsideX + 256) << Label;
    EXPECT_LE(SeamY, 2.0 * InsideY + 256) << Label;
  }
}

TEST(ShowArtwork, PicturesHaveTheirSizes) {
  struct TCase {
    TPicture Picture;
    int Width, Height;
  };
  const TCase Cases[] = {{MakeEndPicture(), 320, 200},    {MakeLogo(), 220, 60},
                         {MakeCornerPicture(0), 100, 50}, {MakeCornerPicture(1), 100, 50},
                         {MakeCornerPicture(2), 100, 50}, {MakeTitlePicture(), 313, 200}};
  for (const TCase& C : Cases) {
    EXPECT_EQ(C.Picture.Width, C.Width);
    EXPECT_EQ(C.Picture.Height, C.Height);
    // The pixel count must equal width times height, e.g. 320 x 200 = 64000.
    EXPECT_EQ(C.Picture.Pixels.size(), static_cast<size_t>(C.Width) * C.Height);
  }
  // The end picture sits on white: its border is white so it melts into the surround.
  const TPicture End = MakeEndPicture();
  // Rows 0 and 199 of the end picture must be pure white across all 320 columns.
  for (int X = 0; X < 320; ++X) {
    EXPECT_EQ(End.Pixels[X], 0xFFFFFFu);
    EXPECT_EQ(End.Pixels[199 * 320 + X], 0xFFFFFFu);
  }
}

TEST(ShowArtwork, SpriteMarksItsCentreAndKeepsItsSurroundTransparent) {
  const TPicture Sprite = MakeSpritePicture();
  const auto Bytes = MakeSprite();
  ASSERT_EQ(Sprite.Width, 9);
  ASSERT_EQ(Sprite.Height, 9);
  // 4 header bytes plus 4 bytes for each of the 81 pixels, 328 in all.
  ASSERT_EQ(Bytes.size(), 4u + 4u * 81u);
  EXPECT_EQ(Bytes[0] | (Bytes[1] << 8), 9);
  EXPECT_EQ(Bytes[2] | (Bytes[3] << 8), 9);
  for (int I = 0; I < 81; ++I) {
    // The pixels follow the header as little-endian 32-bit values in row order.
    EXPECT_EQ(ReadU32(Bytes, 4 + 4 * static_cast<size_t>(I)), Sprite.Pixels[I]);
  }
  // Drawn with its top-left corner 4 pixels up and left of the marked point.
  EXPECT_NE(Sprite.Pixels[4 * 9 + 4], 0u);
  // Indices 0, 8, 72 and 80 are the four corners of the 9 x 9 grid, while index 40, checked above,
  // is the centre.
  for (int Corner : {0, 8, 72, 80}) EXPECT_EQ(Sprite.Pixels[Corner], 0u);
}

// The icon's alpha comes from drawing it twice: the ground must come out
// transparent, the block opaque, and its soft edges in between, in every size.
TEST(ShowArtwork, IconStandsOnATransparentGround) {
  for (int Size : kIconSizes) {
    const TIconPicture Icon = MakeIcon(Size);
    ASSERT_EQ(Icon.Pixels.size(), size_t(Size) * size_t(Size));
    // Samples the pixel at fractions X and Y of the side and returns its top byte; the position is
    // truncated, so with Size 16, 0.99 lands on column 15.
    auto Alpha = [&](double X, double Y) {
      return Icon.Pixels[size_t(Y * Size) * size_t(Size) + size_t(X * Size)] >> 24;
    };
    EXPECT_EQ(Alpha(0, 0), 0u) << Size;
    EXPECT_EQ(Alpha(0.99, 0), 0u) << Size;
    EXPECT_EQ(Alpha(0.2, 0.75), 255u) << Size;  // the block's front
    EXPECT_EQ(Alpha(0.78, 0.77), 255u) << Size;  // the ball
    // Red block: where it is opaque away from the letter, red leads.
    const uint32_t Front = Icon.Pixels[size_t(0.75 * Size) * size_t(Size) + size_t(0.12 * Size)];
    // At the block's front, red must exceed twice the green.
    EXPECT_GT((Front >> 16) & 0xFF, 2 * ((Front >> 8) & 0xFF)) << Size;
    size_t Partial = 0;
    for (uint32_t P : Icon.Pixels) Partial += (P >> 24) > 0 && (P >> 24) < 255;
    // There must be more partly transparent pixels than the side length, which shows the edges are
    // soft.
    EXPECT_GT(Partial, size_t(Size)) << Size;
  }
  EXPECT_THROW(MakeIcon(4), std::invalid_argument);
}

TEST(ShowArtwork, PngWriterWritesAReadableHeader) {
  const auto Path = std::filesystem::temp_directory_path() / ("kelvra-png-" + std::to_string(::getpid()) + ".png");
  SavePng(Path.string(), MakeLogo());
  const auto Bytes = ReadFile(Path);
  std::filesystem::remove(Path);
  ASSERT_GE(Bytes.size(), 24u);
  // The eight-byte PNG signature.
  const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(Signature, Signature + 8, Bytes.begin()));
  auto BigEndian = [&](size_t At) {
    return (uint32_t{Bytes[At]} << 24) | (uint32_t{Bytes[At + 1]} << 16) | (uint32_t{Bytes[At + 2]} << 8) | Bytes[At + 3];
  };
  // The IHDR chunk follows the signature with its 4-byte length and 4-byte type, so the width
  // starts at byte 16 and the height at byte 20, both big-endian; the logo is 220 x 60.
  EXPECT_EQ(BigEndian(16), 220u);
  EXPECT_EQ(BigEndian(20), 60u);
}

}  // namespace

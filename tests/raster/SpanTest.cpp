// The span routines: the row frame, clipping, texel addressing and the
// pixel operations of each kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "raster/vekPolyFiller.h"
#include "raster/vekSpanCore.h"
#include "tests/raster/RasterCanvas.h"

using namespace raster_test;

namespace {

// Builds an edge slot at the given 16.16 x, u and v, with z and i zero and every increment equal
// to step. This lets a test tell which quantities a routine advances.
TEdgeSlot Slot(int32_t x, int32_t u, int32_t v, int32_t step) {
  TEdgeSlot e{};
  e.x = x;
  e.u = u;
  e.v = v;
  e.dx = e.du = e.dv = e.dz = e.di = step;
  return e;
}

// One row drawn straight by a span routine from hand-set edges.
TEST(SpanFrame, ClipsTheRowAndKeepsTheUnclippedTexels) {
  // Spans are (row, first column, one past the last column), as the cases show: xl 12 and xr 20
  // draw columns 12 to 19.
  struct Case {
    std::string name;
    TSpanRoutine routine;
    int32_t row, xl, xr;
    std::vector<Span> spans;
    int firstU;  // texel column at the first drawn pixel
  };
  // Clip rectangle rows 2..40, columns 10..50; u runs one texel per column from 0 at xl.
  const std::vector<Case> cases = {
      {"inside", SpanTextured, 5, 12, 20, {{5, 12, 20}}, 0},
      {"right end equal to left end", SpanTextured, 5, 12, 12, {}, 0},
      {"right end before left end", SpanTexturedClipped, 5, 20, 12, {}, 0},
      {"above the top row", SpanTexturedClipped, 1, 12, 20, {}, 0},
      {"cut on the left", SpanTexturedClipped, 5, 5, 30, {{5, 10, 30}}, 5},
      {"cut on both sides", SpanTexturedClipped, 40, 0, 60, {{40, 10, 51}}, 10},
      {"right end on the left column", SpanTexturedClipped, 5, 3, 10, {}, 0},
      {"right end just past it", SpanTexturedClipped, 5, 3, 11, {{5, 10, 11}}, 7},
      {"left end on the right column", SpanTexturedClipped, 5, 50, 58, {{5, 50, 51}}, 0},
      {"left end past it", SpanTexturedClipped, 5, 51, 58, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    // The arguments are top, bottom, left and right, all inclusive. A span cut on the right ends
    // at column 50, listed as 51.
    SetClipRect(2, 40, 10, 50);
    SetTexture(canvas.texture.data());
    const int32_t n = c.xr - c.xl;
    // Slot B's u sits n texels past slot A's, so the per-pixel u step comes to exactly 65536, one
    // texel per column. v stays on texture row 3.
    EdgeA = Slot(c.xl * 65536 + 655, 655, 3 * 65536 + 655, 1000);
    // The distinct steps, 1000 and -7, let the checks below tell which slot advanced by which
    // amount.
    EdgeB = Slot(c.xr * 65536 + 655, n * 65536 + 655, 3 * 65536 + 655, -7);
    const TEdgeSlot a = EdgeA, b = EdgeB;
    c.routine(c.row);
    EXPECT_EQ(canvas.Spans(), c.spans);
    if (!c.spans.empty()) {
      // The first drawn pixel shows that u is counted from xl, not from the clip column. For
      // example, when cut on the left with xl 5, column 10 shows texel 5.
      EXPECT_EQ(canvas.At(c.spans[0].first, c.row), TexelAt(c.firstU, 3));
    }
    // Both edges advance, drawn or not.
    EXPECT_EQ(EdgeA.x, a.x + 1000);
    EXPECT_EQ(EdgeA.u, a.u + 1000);
    EXPECT_EQ(EdgeA.v, a.v + 1000);
    EXPECT_EQ(EdgeB.x, b.x - 7);
    EXPECT_EQ(EdgeB.v, b.v - 7);
  }
}

// Every kind advances x, u and v on both slots, but z only in the depth kind and i only in the lit
// kind.
TEST(SpanFrame, EachKindAdvancesItsOwnQuantities) {
  struct Case {
    std::string name;
    TSpanRoutine routine;
    bool z, i;
  };
  for (const Case& c : {Case{"textured", SpanTexturedClipped, false, false}, Case{"fade", SpanFade, false, false},
                        Case{"wide", SpanWideClipped, false, false}, Case{"depth", SpanDepthClipped, true, false},
                        Case{"lit", SpanLit, false, true}}) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    SetTexture(canvas.texture.data());
    EdgeA = Slot(0, 0, 0, 3);
    EdgeB = Slot(0, 0, 0, 5);
    // Both slots sit at x 0, so the row has no width and the advance is seen without any drawing.
    c.routine(0);  // an empty row
    EXPECT_EQ(EdgeA.x, 3);
    EXPECT_EQ(EdgeB.u, 5);
    EXPECT_EQ(EdgeA.z, c.z ? 3 : 0);
    EXPECT_EQ(EdgeB.i, c.i ? 5 : 0);
  }
}

// A face of one (u, v) everywhere shows the texel that the standard texture's
// wrap-around gives.
TEST(StandardTexture, WrapsInBothDirections) {
  struct Case {
    int u, v, column, row;
  };
  // The texture repeats every 256 texels in u and v: u 300 gives column 44, v 513 gives row 1, u
  // -257 gives column 255 and v 1000 gives row 232.
  for (const Case& c : {Case{0, 0, 0, 0}, Case{256, 0, 0, 0}, Case{-1, 0, 255, 0}, Case{0, -1, 0, 255},
                        Case{300, 513, 44, 1}, Case{-257, 1000, 255, 232}, Case{255, 255, 255, 255}}) {
    SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v);
    Canvas canvas;
    // Equal u and v at all three vertices make every step zero, so pixel (10, 10), inside the
    // face, shows that one texel.
    Draw(Face({4, 4, c.u, c.v}, {30, 4, c.u, c.v}, {4, 30, c.u, c.v}, canvas.texture.data()));
    EXPECT_EQ(canvas.At(10, 10), TexelAt(c.column, c.row));
  }
}

TEST(StandardTexture, InterpolatesAffinelyAcrossTheFace) {
  // u and v follow x and y one to one: every pixel shows its own coordinates.
  Canvas canvas;
  Draw(Face({2, 3, 2, 3}, {40, 3, 40, 3}, {2, 41, 2, 41}, canvas.texture.data()));
  // Row y runs from column 2 up to the hypotenuse at 40 - (y - 3), with that end excluded.
  for (int y = 3; y < 41; ++y)
    for (int x = 2; x < 40 - (y - 3); ++x) ASSERT_EQ(canvas.At(x, y), TexelAt(x, y)) << x << "," << y;
}

TEST(FadeMode, MovesEachChannelByAtMostTheFadeStep) {
  struct Case {
    int from, toward, becomes;
  };
  // These assume FadeStep at its start value of 50: 230 toward 200 stops on 200, 0 toward 255
  // rises to 50, and 255 toward 0 falls to 205.
  const std::vector<Case> cases = {{10, 200, 60},  {230, 200, 200}, {30, 0, 0},    {250, 255, 255},
                                   {100, 100, 100}, {0, 255, 50},   {255, 0, 205}, {199, 200, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " toward " << c.toward);
    const uint32_t grey = 0x010101u;
    // The target's top byte 0xAB must survive, and the texture's 0xCD is never written.
    Canvas canvas(64, 48, 0xAB000000u | grey * c.from);
    std::vector<uint32_t> texture(65536, 0xCD000000u | grey * c.toward);
    Draw(Face({4, 4}, {30, 4}, {4, 30}, texture.data(), DrawTexturedFade));
    EXPECT_EQ(canvas.At(10, 10), 0xAB000000u | grey * c.becomes);
    EXPECT_EQ(canvas.At(40, 40), 0xAB000000u | grey * c.from);  // outside the face
  }
  // Channels move independently; the step is the program-wide FadeStep.
  Canvas canvas(64, 48, 0x00106080u);
  std::vector<uint32_t> texture(65536, 0x00FF0060u);
  // Red 0x10 rises by 40 to 0x38 and green 0x60 falls by 40 to 0x38. Blue 0x80 is within 40 of
  // 0x60 and stops there.
  FadeStep = 40;
  Draw(Face({4, 4}, {30, 4}, {4, 30}, texture.data(), DrawTexturedFade));
  EXPECT_EQ(canvas.At(10, 10), 0x00383860u);
}

TEST(DepthMode, PassesWhenNotFartherAndWritesBoth) {
  struct Case {
    int16_t entry;
    int z;
    bool drawn;
  };
  // The entries span the int16 range. An equal z draws; a z one more than the entry does not.
  const std::vector<Case> cases = {{32767, 32767, true}, {100, 101, false}, {100, 100, true}, {100, 99, true},
                                   {-400, -401, true},   {-400, -399, false}, {-32768, -32768, true}, {0, 32767, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.entry << " z " << c.z);
    Canvas canvas(64, 48, 0x00123456u);
    std::fill(canvas.depth.begin(), canvas.depth.end(), c.entry);
    Draw(Face({4, 4, 5, 6, c.z}, {30, 4, 5, 6, c.z}, {4, 30, 5, 6, c.z}, canvas.texture.data(), DrawTexturedDepth));
    for (int y = 4; y < 30; ++y) {
      for (int x = 4; x < 30 - (y - 4); ++x) {
        ASSERT_EQ(canvas.At(x, y), c.drawn ? TexelAt(5, 6) : 0x00123456u) << x << "," << y;
        ASSERT_EQ(canvas.DepthAt(x, y), c.drawn ? c.z : c.entry) << x << "," << y;  // a constant face writes its z exactly
      }
    }
    // Pixel (40, 40) is outside the face, so its entry keeps the fill value.
    EXPECT_EQ(canvas.DepthAt(40, 40), c.entry);
  }
}

// Blue's z climbs from -100 at x 2 to 300 at x 40. It is nearer than red's 10 on the left and
// farther on the right, and both draw orders must give the same picture.
TEST(DepthMode, NearerFaceWinsInEitherOrderAndTiesGoToTheLater) {
  Canvas second;
  Canvas first;
  std::vector<uint32_t> red(65536, 0x00FF0000u), blue(65536, 0x000000FFu);
  const TPolyFace nearRed = Face({2, 2, 0, 0, 10}, {40, 2, 0, 0, 10}, {2, 40, 0, 0, 10}, red.data(), DrawTexturedDepth);
  // A slope from z -100 to 300 across the same area.
  const TPolyFace slopeBlue = Face({2, 2, 0, 0, -100}, {40, 2, 0, 0, 300}, {2, 40, 0, 0, -100}, blue.data(), DrawTexturedDepth);
  // These two draws go to first, the canvas built last. SetTargetBuffer and SetDepthBuffer then
  // aim the next two draws at second.
  Draw(nearRed);
  Draw(slopeBlue);
  SetTargetBuffer(second.target.data());
  SetDepthBuffer(second.depth.data());
  Draw(slopeBlue);
  Draw(nearRed);
  EXPECT_EQ(first.target, second.target);
  EXPECT_EQ(first.At(3, 3), 0x000000FFu);   // blue is nearer on the left
  EXPECT_EQ(first.At(30, 3), 0x00FF0000u);  // red on the right

  // An equal z passes, so blue drawn after red at the same depth replaces it.
  Canvas tie;
  Draw(nearRed);
  Draw(Face({2, 2, 0, 0, 10}, {40, 2, 0, 0, 10}, {2, 40, 0, 0, 10}, blue.data(), DrawTexturedDepth));
  EXPECT_EQ(tie.At(5, 5), 0x000000FFu);
}

TEST(WideMode, ReadsTheRowsOfAFrameSizedTexture) {
  Canvas canvas;  // 64 x 48
  // A frame-sized wide texture whose entries hold their own index, so a read names the (u, v) it
  // came from as v * 64 + u.
  std::vector<uint32_t> wide(64 * 48);
  for (int i = 0; i < 64 * 48; ++i) wide[i] = 0x00100000u + i;
  struct Case {
    int u, v;
  };
  for (const Case& c : {Case{0, 0}, Case{63, 47}, Case{10, 20}}) {
    SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
    std::fill(canvas.target.begin(), canvas.target.end(), 0u);
    Draw(Face({4, 4, c.u, c.v}, {30, 4, c.u, c.v}, {4, 30, c.u, c.v}, wide.data(), DrawTexturedWide));
    EXPECT_EQ(canvas.At(10, 10), wide[c.v * 64 + c.u]);
  }
  // u and v beyond the texture (a face past the caller's limits) read its last column and row.
  Draw(Face({4, 4, 1000, -5}, {30, 4, 1000, -5}, {4, 30, 1000, -5}, wide.data(), DrawTexturedWide));
  EXPECT_EQ(canvas.At(10, 10), wide[47 * 64 + 63]);
}

// Drawing through the clipped path gives the unclipped picture restricted
// to the clip rectangle, in every mode that has a clipped form.
TEST(ClippedPath, DrawsTheUnclippedPictureInsideTheRectangle) {
  struct Mode {
    std::string name;
    TDrawRoutine draw;
  };
  struct Rect {
    int32_t top, bottom, left, right;
  };
  std::vector<uint32_t> wide(64 * 48);
  for (int i = 0; i < 64 * 48; ++i) wide[i] = 0x00200000u + i * 7;
  // Every rectangle puts a vertex on or past a column bound, or below its top row, so each one
  // forces the clipped path. One is only two columns wide and one is a single row.
  const std::vector<Rect> rects = {{0, 47, 0, 62}, {10, 30, 12, 40}, {0, 47, 20, 21}, {25, 25, 0, 63}, {5, 40, 30, 63}};
  for (const Mode& m : {Mode{"textured", DrawTextured}, Mode{"fade", DrawTexturedFade}, Mode{"wide", DrawTexturedWide},
                        Mode{"depth", DrawTexturedDepth}}) {
    Canvas probe;
    // The wide kind reads the frame-sized texture; the others read the canvas's standard one.
    const uint32_t* texture = m.draw == DrawTexturedWide ? wide.data() : probe.texture.data();
    // Strictly inside the whole canvas, so the reference takes the unclipped path.
    const TPolyFace face = Face({3, 1, 0, 0, 50}, {62, 17, 61, 9, 900}, {20, 46, 13, 45, -300}, texture, m.draw);
    Canvas reference(64, 48, 0x00808080u);
    // A rectangle one pixel beyond the canvas on every side keeps all vertices strictly inside,
    // which gives the unclipped reference.
    SetClipRect(-1, 48, -1, 64);
    Draw(face);
    ASSERT_FALSE(NeedsClip);
    for (const Rect& r : rects) {
      SCOPED_TRACE(m.name + " rect " + std::to_string(r.top) + ".." + std::to_string(r.bottom) + " x " +
                   std::to_string(r.left) + ".." + std::to_string(r.right));
      Canvas canvas(64, 48, 0x00808080u);
      SetClipRect(r.top, r.bottom, r.left, r.right);
      Draw(face);
      ASSERT_TRUE(NeedsClip);
      int wrong = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
          const bool inside = y >= r.top && y <= r.bottom && x >= r.left && x <= r.right;
          if (canvas.At(x, y) != (inside ? reference.At(x, y) : 0x00808080u)) ++wrong;
          // Outside the rectangle, the colour must keep the fill and the depth must keep 32767.
          // Kinds without depth leave 32767 everywhere.
          if (canvas.DepthAt(x, y) != (inside ? reference.DepthAt(x, y) : 32767)) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace

namespace {

// The kernels chosen by the processor (AVX-512, AVX2, plain loops) draw the
// same pixels and depths; the plain loops are what other processors run.
TEST(SpanKernels, EveryInstructionSetDrawsTheSamePixels) {
  struct Choice {
    const char* name;
    bool avx2, avx512;
  };
  // The flags are saved and put back after the loop. The avx2 and avx512 passes only turn a set on
  // when its flag was already on, so on a processor without it the pass repeats the plain one.
  const bool hadAvx2 = vek_internal::UseAvx2, hadAvx512 = vek_internal::UseAvx512;
  std::vector<std::vector<uint32_t>> pictures;
  std::vector<std::vector<int16_t>> depths;
  for (const Choice& c : {Choice{"plain", false, false}, Choice{"avx2", hadAvx2, false}, Choice{"avx512", hadAvx2, hadAvx512}}) {
    SCOPED_TRACE(c.name);
    vek_internal::UseAvx2 = c.avx2;
    vek_internal::UseAvx512 = c.avx512;
    Canvas canvas(160, 120, 0x00101010u);
    SetClipRect(3, 110, 5, 150);
    uint32_t seed = 7;
    // A fixed-seed linear congruential generator, restarted for each pass, so all three passes
    // draw the same 300 faces. Results run from lo to hi inclusive and are taken from the bits
    // above the lowest 8.
    auto next = [&](int lo, int hi) {
      seed = seed * 1103515245u + 12345u;
      return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int k = 0; k < 300; ++k) {
      V p[3];
      // x and y reach past the 160 by 120 canvas and its clip rectangle, so many faces take the
      // clipped path.
      for (V& q : p) q = {next(-20, 180), next(-20, 140), next(-600, 600), next(-600, 600), next(-2000, 2000), next(0, 255)};
      const TDrawRoutine modes[] = {DrawTextured, DrawTexturedDepth, DrawTexturedFade, DrawLit};
      // Textured, depth, fade and lit faces take turns.
      Draw(Face(p[0], p[1], p[2], canvas.texture.data(), modes[k % 4]));
    }
    pictures.push_back(canvas.target);
    depths.push_back(canvas.depth);
  }
  vek_internal::UseAvx2 = hadAvx2;
  vek_internal::UseAvx512 = hadAvx512;
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(pictures[0], pictures[2]);
  EXPECT_EQ(depths[0], depths[1]);
  EXPECT_EQ(depths[0], depths[2]);
}

}  // namespace

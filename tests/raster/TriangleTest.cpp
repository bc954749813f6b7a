// Triangle set-up, row walk, clip decision and the rasterizer's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/vekPolyFiller.h"
#include "tests/raster/RasterCanvas.h"

using namespace raster_test;

namespace {

// The state as the program starts, read before any test changes it.
struct StartState {
  // kStart is a namespace-scope constant built during static initialization, before any test body
  // runs, so these initializers capture the globals as the program starts.
  int32_t clipTop = ClipTop, clipBottom = ClipBottom, clipLeft = ClipLeft, clipRight = ClipRight;
  int fadeStep = FadeStep;
  int32_t lightBase = LightBase, lineBytes = LineBytes;
  bool nullBuffers = TargetBuffer == nullptr && DepthBuffer == nullptr && TextureBuffer == nullptr;
  bool noRoutines = SpanRoutine == nullptr && ClippedSpanRoutine == nullptr;
  // Checks that both row tables hold only zeros.
  bool zeroTables = std::all_of(std::begin(RowOffset), std::end(RowOffset), [](int32_t v) { return v == 0; }) &&
                    std::all_of(std::begin(TextureRowOffset), std::end(TextureRowOffset), [](int32_t v) { return v == 0; });
};
const StartState kStart;

TEST(RasterState, StartsWithTheDefaults) {
  EXPECT_EQ(kStart.clipTop, 0);
  EXPECT_EQ(kStart.clipBottom, 199);
  EXPECT_EQ(kStart.clipLeft, 0);
  EXPECT_EQ(kStart.clipRight, 319);
  EXPECT_EQ(kStart.fadeStep, 50);
  EXPECT_EQ(kStart.lightBase, 50);
  EXPECT_EQ(kStart.lineBytes, 0);
  EXPECT_TRUE(kStart.nullBuffers);
  EXPECT_TRUE(kStart.noRoutines);
  EXPECT_TRUE(kStart.zeroTables);
}

TEST(RasterState, ScreenGeometryFillsTheRowTables) {
  // The arguments are width, height, bits per pixel and pitch in bytes. Target row r starts at r
  // times the pitch, texture row r starts at r times the width times the bytes per pixel, and
  // LineBytes is the width times the bytes per pixel.
  SetScreenGeometry(320, 200, 32, 1280);
  EXPECT_EQ(RowOffset[0], 0);
  EXPECT_EQ(RowOffset[199], 199 * 1280);
  EXPECT_EQ(TextureRowOffset[5], 5 * 1280);
  EXPECT_EQ(LineBytes, 1280);

  // Pitch and texture rows are independent; 24 bits are 3 bytes per pixel.
  SetScreenGeometry(100, 10, 24, 304);
  // Texture rows are 100 * 3 = 300 bytes apart, while target rows use the pitch of 304.
  EXPECT_EQ(RowOffset[9], 9 * 304);
  EXPECT_EQ(TextureRowOffset[9], 9 * 300);
  EXPECT_EQ(RowOffset[10], 10 * 1280);  // beyond Height: left as it was
  EXPECT_EQ(LineBytes, 300);

  // Height 0 keeps both tables and still sets LineBytes.
  SetScreenGeometry(640, 0, 32, 2560);
  EXPECT_EQ(RowOffset[9], 9 * 304);
  EXPECT_EQ(TextureRowOffset[9], 9 * 300);
  // LineBytes of 2560 is 640 * 4, even though no row is filled.
  EXPECT_EQ(LineBytes, 2560);

  // A height beyond the tables fills all their rows (those of the tallest
  // frame) and writes no further.
  SetScreenGeometry(16, 100000, 32, 64);
  // The height is cut to kMaxRows, 4320 rows, and TargetHeight records the cut value.
  EXPECT_EQ(RowOffset[kMaxRows - 1], (kMaxRows - 1) * 64);
  EXPECT_EQ(TargetHeight, kMaxRows);
  EXPECT_EQ(kMaxRows, 4320);
}

struct CoverageCase {
  std::string name;
  std::array<V, 3> vertices;
  std::vector<Span> spans;
};

TEST(TriangleCoverage, DrawsTheRowsAndColumnsOfTheTable) {
  // Rows run from the top vertex's row to one before the bottom one; columns run from the left
  // edge to one before the right. In flat bottom row 1, the left edge at x 4.5 plus the bias
  // truncates to 4 and the right edge at 5.5 truncates to 5, giving one pixel at column 4. Row 0
  // there has no width. For a flat top, the vertex listed first stays first. Listed as (10, 0)
  // then (5, 0), the edges cross and nothing is drawn.
  const std::vector<CoverageCase> cases = {
      {"corner at origin", {{{0, 0}, {10, 0}, {0, 10}}},
       {{0, 0, 10}, {1, 0, 9}, {2, 0, 8}, {3, 0, 7}, {4, 0, 6}, {5, 0, 5}, {6, 0, 4}, {7, 0, 3}, {8, 0, 2}, {9, 0, 1}}},
      {"flat bottom", {{{5, 0}, {0, 10}, {10, 10}}},
       {{1, 4, 5}, {2, 4, 6}, {3, 3, 6}, {4, 3, 7}, {5, 2, 7}, {6, 2, 8}, {7, 1, 8}, {8, 1, 9}, {9, 0, 9}}},
      // Flat top: the right edge starts at x1 itself, not at vertex 0.
      {"flat top", {{{0, 0}, {20, 0}, {10, 10}}},
       {{0, 0, 20}, {1, 1, 19}, {2, 2, 18}, {3, 3, 17}, {4, 4, 16}, {5, 5, 15}, {6, 6, 14}, {7, 7, 13}, {8, 8, 12}, {9, 9, 11}}},
      {"flat top, top vertices in row order", {{{5, 0}, {10, 0}, {0, 1}}}, {{0, 5, 10}}},
      {"flat top, top vertices swapped", {{{10, 0}, {5, 0}, {0, 1}}}, {}},
      {"one row", {{{0, 5}, {10, 5}, {20, 5}}}, {}},
      {"one column", {{{7, 0}, {7, 5}, {7, 9}}}, {}},
  };
  for (const CoverageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    Draw(Face(c.vertices[0], c.vertices[1], c.vertices[2], canvas.texture.data()));
    EXPECT_EQ(canvas.Spans(), c.spans);
  }
}

// Each triangle has three different rows, so the sort fixes their order however they are listed.
// next_permutation from {0, 1, 2} visits all six orders.
TEST(TriangleCoverage, EveryVertexOrderDrawsTheSamePixels) {
  const std::vector<std::array<V, 3>> triangles = {
      {{{3, 1, 0, 0}, {40, 9, 90, 10}, {17, 30, 20, 200}}},
      {{{60, 2, 5, 5}, {1, 20, 250, 7}, {33, 47, -3, 300}}},
      {{{-10, -5, 0, 0}, {70, 10, 255, 0}, {20, 60, 0, 255}}},  // clipped on every side
  };
  for (const auto& t : triangles) {
    Canvas reference;
    Draw(Face(t[0], t[1], t[2], reference.texture.data()));
    std::array<int, 3> order = {0, 1, 2};
    do {
      Canvas canvas;
      Draw(Face(t[order[0]], t[order[1]], t[order[2]], canvas.texture.data()));
      EXPECT_EQ(canvas.target, reference.target) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Two triangles per cell of a jittered grid: every pixel of the mesh's
// rectangle is drawn exactly once. The fade mode with step 1 toward white
// counts the draws of each pixel in its channels.
TEST(TriangleCoverage, SharedEdgesOfAMeshCoverEachPixelOnce) {
  Canvas canvas(96, 80);
  std::vector<uint32_t> white(65536, 0x00FFFFFFu);
  // With step 1 toward white, each draw lifts every colour byte by one, so 0x010101 means one
  // draw, 0x020202 two draws and 0 none.
  FadeStep = 1;
  constexpr int kCells = 6, kCell = 12, kX0 = 7, kY0 = 5;
  auto vertex = [&](int i, int j) {
    int x = kX0 + i * kCell, y = kY0 + j * kCell;
    if (i > 0 && i < kCells && j > 0 && j < kCells) {  // the border stays straight
      // Interior vertices move by -4 to 4 on each axis, which tilts every shared edge.
      x += (i * 7 + j * 3) % 9 - 4;
      y += (i * 5 + j * 11) % 9 - 4;
    }
    return V{x, y};
  };
  for (int j = 0; j < kCells; ++j) {
    for (int i = 0; i < kCells; ++i) {
      const V a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i, j + 1), d = vertex(i + 1, j + 1);
      // Alternating the diagonal from cell to cell varies which diagonal the two triangles of each
      // cell share.
      const bool flip = (i + j) % 2 == 0;
      Draw(Face(a, b, flip ? d : c, white.data(), DrawTexturedFade));
      Draw(Face(flip ? a : b, d, c, white.data(), DrawTexturedFade));
    }
  }
  const int x1 = kX0 + kCells * kCell, y1 = kY0 + kCells * kCell;
  int wrong = 0;
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const bool inside = x >= kX0 && x < x1 && y >= kY0 && y < y1;
      if (canvas.At(x, y) != (inside ? 0x00010101u : 0u)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Span routines that note the rows they get, then draw as the textured ones.
std::vector<std::pair<char, int32_t>> g_calls;
// g_firstA and g_firstB keep the slots as they stood at the first span call, which is the face's
// seeds before any row advance.
TEdgeSlot g_firstA, g_firstB;
void NoteUnclipped(int32_t row) {
  if (g_calls.empty()) g_firstA = EdgeA, g_firstB = EdgeB;
  g_calls.push_back({'U', row});
  SpanTextured(row);
}
void NoteClipped(int32_t row) {
  if (g_calls.empty()) g_firstA = EdgeA, g_firstB = EdgeB;
  g_calls.push_back({'C', row});
  SpanTexturedClipped(row);
}
// Collapses runs, so the calls U, U, C, C give "UC".
std::string Routines() {
  std::string s;
  for (auto& c : g_calls)
    if (s.empty() || s.back() != c.first) s += c.first;
  return s;
}

TEST(ClipDecision, ChoosesTheSpanRoutinePerFace) {
  struct Case {
    std::string name;
    std::array<V, 3> v;
    std::string routines;  // U: unclipped, C: clipped, per run of rows
    int32_t firstRow, lastRow;
  };
  // Clip rectangle: rows 10..37, columns 10..53.
  const std::vector<Case> cases = {
      {"strictly inside", {{{20, 20}, {30, 20}, {25, 30}}}, "U", 20, 29},
      {"vertex on the left column", {{{10, 20}, {30, 20}, {25, 30}}}, "C", 20, 29},
      {"vertex on the right column", {{{20, 20}, {53, 20}, {25, 30}}}, "C", 20, 29},
      {"vertex on the top row", {{{20, 10}, {30, 20}, {25, 30}}}, "U", 10, 29},
      {"vertex on the bottom row", {{{20, 20}, {30, 20}, {25, 37}}}, "U", 20, 36},
      {"vertex above the rectangle", {{{20, 5}, {30, 20}, {25, 30}}}, "C", 5, 29},
      {"stops past the bottom row", {{{20, 30}, {30, 35}, {25, 45}}}, "C", 30, 37},
      {"top vertex below the rectangle", {{{20, 40}, {30, 40}, {25, 45}}}, "", 0, 0},
  };
  // Rows 10 and 37 are inside without forcing a clip, while a vertex on column 10 or 53 forces the
  // clipped routine. Rows above the top are still handed to the span routine from row 5 on. Past
  // the bottom the walk stops, so the face reaching row 45 ends at row 37, and a face starting
  // below makes no call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    SetClipRect(10, 37, 10, 53);
    g_calls.clear();
    PolyFace = Face(c.v[0], c.v[1], c.v[2], canvas.texture.data());
    SpanRoutine = NoteUnclipped;
    ClippedSpanRoutine = NoteClipped;
    FillTriangle();
    EXPECT_EQ(Routines(), c.routines);
    if (!g_calls.empty()) {
      EXPECT_EQ(g_calls.front().second, c.firstRow);
      EXPECT_EQ(g_calls.back().second, c.lastRow);
      EXPECT_EQ(static_cast<int32_t>(g_calls.size()), c.lastRow - c.firstRow + 1);  // one call per row
    }
    // NeedsClip, set by FillTriangle, must match NeedsClipping's answer for the same face.
    EXPECT_EQ(NeedsClip, NeedsClipping(PolyFace));
  }
}

TEST(ClipDecision, DefaultRectangleLimitsDrawingBeforeAnySetClipRect) {
  // The default rectangle is rows 0..199, columns 0..319.
  Canvas canvas(400, 240);
  // Sets the rectangle back to the start values, rows 0 to 199 and columns 0 to 319.
  SetClipRect(kStart.clipTop, kStart.clipBottom, kStart.clipLeft, kStart.clipRight);
  // The face reaches column 379 and row 229. On row 199 its right end is still past 319, so all 20
  // columns draw on each row from 150.
  Draw(Face({300, 150}, {380, 150}, {300, 230}, canvas.texture.data()));
  int drawnOutside = 0, drawnInside = 0;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      if (canvas.At(x, y) != 0) (x > 319 || y > 199 ? drawnOutside : drawnInside)++;
  EXPECT_EQ(drawnOutside, 0);
  EXPECT_EQ(drawnInside, 50 * 20);  // rows 150..199, columns 300..319
}

TEST(TriangleSetUp, SeedsTheEdgesWithTheBiasExceptDepth) {
  struct Case {
    std::string name;
    void (*fill)();
  };
  for (const Case& c : {Case{"plain", FillTriangle}, Case{"depth", FillTriangleDepth}, Case{"lit", FillTriangleLit}}) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    g_calls.clear();
    // Vertex 1 lies to the right of both others, so the long edge v0 to v2 goes to slot A. Slot A
    // moves left one column per row and slot B moves right one.
    PolyFace = Face({10, 4, 7, 9, 300, 40}, {20, 14, 0, 0, 0, 0}, {0, 14, 0, 0, 0, 0}, canvas.texture.data());
    SpanRoutine = NoteUnclipped;
    ClippedSpanRoutine = NoteClipped;
    c.fill();
    ASSERT_FALSE(g_calls.empty());
    // The long edge is the left one here; both slots start at vertex 0.
    EXPECT_TRUE(LongEdgeLeft);
    for (const TEdgeSlot& e : {g_firstA, g_firstB}) {
      EXPECT_EQ(e.x, 10 * 65536 + 655);
      EXPECT_EQ(e.u, 7 * 65536 + 655);
      EXPECT_EQ(e.v, 9 * 65536 + 655);
    }
    if (c.fill == FillTriangleDepth) {
      EXPECT_EQ(g_firstA.z, 300 * 65536);
    }
    if (c.fill == FillTriangleLit) {
      EXPECT_EQ(g_firstA.i, 40 * 65536 + 655);
    }
    EXPECT_EQ(g_firstA.dx, -65536);
    EXPECT_EQ(g_firstB.dx, 65536);
    // (0 - 7) * 65536 / 10 over the 10 rows from 4 to 14 truncates toward zero to -45875.
    EXPECT_EQ(g_firstA.du, (0 - 7) * 65536 / 10);
  }
}

TEST(RenderModes, LitFacesInsideAreGreyAndClippedOnesTextured) {
  const uint32_t texel = TexelAt(3, 4);
  struct Case {
    std::string name;
    int leftX;
    uint32_t expected;
  };
  // Intensity 100 is 0x64 in every colour byte. Moving the left vertices onto column 10 forces
  // clipping, which turns the face into plain texture.
  for (const Case& c : {Case{"inside", 12, 0x00646464u}, Case{"on the left column", 10, texel}}) {
    SCOPED_TRACE(c.name);
    Canvas canvas(64, 48, 0xAB000000u);
    SetClipRect(2, 45, 10, 60);
    Draw(Face({c.leftX, 10, 3, 4, 0, 100}, {40, 10, 3, 4, 0, 100}, {c.leftX, 30, 3, 4, 0, 100}, canvas.texture.data(), DrawLit));
    const uint32_t top = c.expected == texel ? 0 : 0xAB000000u;  // the grey keeps the top byte, the texel replaces it
    EXPECT_EQ(canvas.At(20, 15), c.expected | top);
    EXPECT_EQ(canvas.At(c.leftX, 10), c.expected | top);
  }
}

TEST(RenderModes, DrawNothingAndTheTagLeaveNoTrace) {
  Canvas canvas(64, 48, 0x11223344u);
  const auto target = canvas.target;
  const auto depth = canvas.depth;
  // DrawNothing must leave both buffers untouched, even though the face covers most of the canvas.
  TPolyFace f = Face({1, 1, 0, 0, -5}, {60, 3, 0, 0, -5}, {30, 40, 0, 0, -5}, canvas.texture.data(), DrawNothing);
  Draw(f);
  EXPECT_EQ(canvas.target, target);
  EXPECT_EQ(canvas.depth, depth);

  // The same face with different tags, after a face of another mode.
  std::vector<std::vector<uint32_t>> pictures;
  // Each pass draws a lit face first, then the same textured face into a fresh canvas with another
  // tag. Equal pictures show that neither the tag nor the previous face's mode changes the result.
  for (int32_t tag : {0, 12345, -1}) {
    Canvas c;
    Draw(Face({5, 5, 0, 0, 0, 200}, {50, 8, 0, 0, 0, 200}, {9, 40, 0, 0, 0, 200}, c.texture.data(), DrawLit));
    Canvas fresh;
    f.Draw = DrawTextured;
    f.Tag = tag;
    f.Texture = fresh.texture.data();
    Draw(f);
    pictures.push_back(fresh.target);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(pictures[0], pictures[2]);
}

}  // namespace

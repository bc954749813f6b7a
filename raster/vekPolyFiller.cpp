// vekPolyFiller: program-wide state, set-up operations, render modes and the
// triangle set-up with its row walk.
#include "raster/vekPolyFiller.h"

#include <algorithm>
#include <cstring>

#include "raster/vekSpanCore.h"

using vek_internal::Add;
using vek_internal::Fixed;
using vek_internal::Kind;
using vek_internal::Sub;
using vek_internal::TriangleRows;

// Draws triangles into a 32-bit target one row span at a time, plus sprite blits and scanline
// conversion. The set-up calls fill program-wide tables and limits (row offsets, clip rectangle,
// target and depth buffers, band runner), and they must be made before drawing. A Draw* mode picks
// an unclipped and a clipped span routine and calls a FillTriangle variant. That variant sorts
// PolyFace's vertices by row into WorkFace, sets the steps and seeds of EdgeA and EdgeB, and walks
// the upper then the lower part of the triangle. SetBand limits the rows a task draws.
int32_t RowOffset[kMaxRows];
int32_t TextureRowOffset[kMaxRows];
int32_t LineBytes = 0;
uint32_t* TargetBuffer = nullptr;
int16_t* DepthBuffer = nullptr;
KELVRA_THREAD_STATE const uint32_t* TextureBuffer = nullptr;
int32_t ClipTop = 0, ClipBottom = 199, ClipLeft = 0, ClipRight = 319;
uint8_t FadeStep = 50;
int32_t LightBase = 50;
KELVRA_THREAD_STATE TSpanRoutine SpanRoutine = nullptr;
KELVRA_THREAD_STATE TSpanRoutine ClippedSpanRoutine = nullptr;
KELVRA_THREAD_STATE TPolyFace PolyFace;
KELVRA_THREAD_STATE TPolyFace WorkFace;

KELVRA_THREAD_STATE TEdgeSlot EdgeA, EdgeB;
KELVRA_THREAD_STATE int32_t CurrentRow = 0;
KELVRA_THREAD_STATE bool LongEdgeLeft = false;
KELVRA_THREAD_STATE bool NeedsClip = false;

KELVRA_THREAD_STATE int32_t BandTop = INT32_MIN, BandBottom = INT32_MAX;

namespace {
TBandRunner g_bandRunner = nullptr;
int32_t g_bandThreads = 1;
}  // namespace

int32_t TargetWidth = 0, TargetHeight = 0;
int32_t WideRows = 0, WideColumns = 0;

// ---------------------------------------------------------------- set-up

void SetScreenGeometry(int32_t Width, int32_t Height, int32_t BitsPerPixel, int32_t LinePitch) {
  const int32_t bytesPerPixel = BitsPerPixel / 8;
  // Packed bytes per row, e.g. 320 wide at 32 bits gives 1280; the pitch passed in may be larger.
  const uint32_t rowBytes = static_cast<uint32_t>(Width) * static_cast<uint32_t>(bytesPerPixel);
  // The tables hold kMaxRows rows; a taller geometry fills them and no more.
  const int32_t rows = std::min(Height, kMaxRows);
  for (int32_t i = 0; i < rows; ++i) {
    // Screen rows are LinePitch apart, texture rows rowBytes apart; both are multiplied in
    // unsigned arithmetic, so large values wrap rather than overflow.
    RowOffset[i] = static_cast<int32_t>(static_cast<uint32_t>(i) * static_cast<uint32_t>(LinePitch));
    TextureRowOffset[i] = static_cast<int32_t>(static_cast<uint32_t>(i) * rowBytes);
  }
  LineBytes = static_cast<int32_t>(rowBytes);
  TargetWidth = Width;
  // A zero or negative height leaves TargetHeight at 0.
  TargetHeight = std::max(rows, 0);
  // With no rows, WideRows and WideColumns keep their earlier values; otherwise WideColumns counts
  // 32-bit words per row, 1280 / 4 = 320.
  if (rows > 0) {
    WideRows = rows;
    WideColumns = std::max(static_cast<int32_t>(rowBytes) / 4, 0);
    if (Width <= 0 || bytesPerPixel <= 0) WideColumns = 0;
  }
}

void SetTargetBuffer(uint32_t* Buffer) { TargetBuffer = Buffer; }
void SetDepthBuffer(int16_t* Buffer) { DepthBuffer = Buffer; }

void SetClipRect(int32_t Top, int32_t Bottom, int32_t Left, int32_t Right) {
  ClipTop = Top;
  ClipBottom = Bottom;
  ClipLeft = Left;
  ClipRight = Right;
}

void SetTexture(const uint32_t* Texture) { TextureBuffer = Texture; }

void SetBandRunner(TBandRunner Runner, int32_t Threads) {
  g_bandRunner = Runner;
  // Without a runner the count is forced to 1, so RunBands never calls a null runner.
  g_bandThreads = Runner != nullptr && Threads > 1 ? Threads : 1;
}

int32_t BandThreads() { return g_bandThreads; }

// One band runs as a single task, number 0, on the caller's thread.
void RunBands(TBandTask Task, void* Context) {
  if (g_bandThreads > 1)
    g_bandRunner(Task, Context);
  else
    Task(0, Context);
}

void SetBand(int32_t Band, int32_t Bands) {
  // Splits the clip rows evenly with no gaps or overlap: ClipTop 0, ClipBottom 199, three bands
  // give rows 0..65, 66..132 and 133..199. The 64-bit products avoid overflow, and Bands must not
  // be 0.
  const int64_t top = ClipTop, rows = std::max<int64_t>(int64_t{ClipBottom} - ClipTop + 1, 0);
  BandTop = static_cast<int32_t>(top + rows * Band / Bands);
  BandBottom = static_cast<int32_t>(top + rows * (Band + 1) / Bands - 1);
}

void ClearBand() {
  // Back to an unlimited band.
  BandTop = INT32_MIN;
  BandBottom = INT32_MAX;
}

namespace vek_internal {
namespace {
constexpr std::array<uint64_t, kRecipMax + 1> MakeRecip() {
  std::array<uint64_t, kRecipMax + 1> m{};
  // Each entry is 2^64 / n rounded up; entries 0 and 1 stay 0.
  for (int32_t n = 2; n <= kRecipMax; ++n) m[n] = UINT64_MAX / static_cast<uint64_t>(n) + 1;
  return m;
}
}  // namespace
const std::array<uint64_t, kRecipMax + 1> Recip = MakeRecip();
}  // namespace vek_internal

// ---------------------------------------------------------------- triangles

bool NeedsClipping(const TPolyFace& Face) {
  // Only whether any bit is set matters; a vertex on the left or right clip edge already counts as
  // needing clipping, one on the top or bottom edge does not.
  unsigned code = 0;
  for (const TPolyVertex& p : Face.Vertex) {
    if (p.y < ClipTop) code |= 1;
    if (p.y > ClipBottom) code |= 2;
    if (p.x <= ClipLeft) code |= 4;
    if (p.x >= ClipRight) code |= 8;
  }
  return code != 0;
}

namespace {

constexpr int32_t kBias = 655;

// The kind of a built-in span routine; any other routine is called row by row.
bool BuiltInKind(TSpanRoutine r, Kind& kind) {
  if (r == SpanTextured || r == SpanTexturedClipped) { kind = Kind::Textured; return true; }
  if (r == SpanFade || r == SpanFadeClipped) { kind = Kind::Fade; return true; }
  if (r == SpanWide || r == SpanWideClipped) { kind = Kind::Wide; return true; }
  if (r == SpanDepth || r == SpanDepthClipped) { kind = Kind::Depth; return true; }
  // SpanLit has no clipped twin; DrawLit pairs it with SpanTexturedClipped, so clipped lit
  // triangles take the textured kind.
  if (r == SpanLit) { kind = Kind::Lit; return true; }
  return false;
}

// The walk of a built-in span routine, with the routine inlined and the
// edges held in locals for the whole triangle.
template <Kind K>
void WalkInline(const TriangleRows& t) {
  const vek_internal::Surface f = vek_internal::SurfaceOf<K>();
  TEdgeSlot a = EdgeA, b = EdgeB;
  // Trims the rows to the clip limits, moves both edges past the skipped rows and records the last
  // drawn row in CurrentRow; a false result means the triangle ends here, so the lower part is
  // skipped.
  auto part = [&](int64_t first, int64_t last) {
    const vek_internal::DrawnRows rows = vek_internal::RowsToDraw(first, last, f.clipTop, f.clipBottom);
    vek_internal::AdvanceEdge<K>(a, rows.skip);
    vek_internal::AdvanceEdge<K>(b, rows.skip);
    for (int64_t r = rows.first; r <= rows.last; ++r) vek_internal::SpanRowOf<K>(f, static_cast<int32_t>(r), a, b);
    if (rows.first <= rows.last) CurrentRow = static_cast<int32_t>(rows.last);
    return !rows.ends;
  };
  if (part(t.upperFirst, t.upperLast)) {
    // The lower short edge replaces the short edge's slot, which is B when the long edge is on the
    // left.
    vek_internal::TakeLower(t.lowerOnB ? b : a, t);
    part(t.lowerFirst, t.lowerLast);
  }
  EdgeA = a;
  EdgeB = b;
}

// Any other span routine: called for every row; on the clipped path a row
// below the clip rectangle ends the triangle.
bool CallRows(TSpanRoutine span, int64_t first, int64_t last) {
  for (int64_t r = first; r <= last; ++r) {
    // Only the clipped path stops below ClipBottom; rows above ClipTop still go to the routine.
    if (NeedsClip && r > ClipBottom) return false;
    CurrentRow = static_cast<int32_t>(r);
    span(CurrentRow);
  }
  return true;
}

void WalkTriangle(const TriangleRows& t) {
  const TSpanRoutine span = NeedsClip ? ClippedSpanRoutine : SpanRoutine;
  // Without a routine for this path nothing is drawn.
  if (span == nullptr) return;
  Kind kind;
  if (!BuiltInKind(span, kind)) {
    if (CallRows(span, t.upperFirst, t.upperLast)) {
      vek_internal::TakeLower(t.lowerOnB ? EdgeB : EdgeA, t);
      CallRows(span, t.lowerFirst, t.lowerLast);
    }
    return;
  }
  // The vector walks replace the inline walk for the textured and depth kinds only, when their
  // flags are set.
  if (vek_internal::UseAvx512 && kind == Kind::Textured) return vek_internal::WalkTexturedAvx512(t);
  if (vek_internal::UseAvx512 && kind == Kind::Depth) return vek_internal::WalkDepthAvx512(t);
#if defined(__wasm_simd128__)
  if (vek_internal::UseSimd128 && kind == Kind::Textured) return vek_internal::WalkTexturedSimd128(t);
  if (vek_internal::UseSimd128 && kind == Kind::Depth) return vek_internal::WalkDepthSimd128(t);
#endif
  switch (kind) {
    case Kind::Textured: return WalkInline<Kind::Textured>(t);
    case Kind::Fade: return WalkInline<Kind::Fade>(t);
    case Kind::Wide: return WalkInline<Kind::Wide>(t);
    case Kind::Depth: return WalkInline<Kind::Depth>(t);
    case Kind::Lit: return WalkInline<Kind::Lit>(t);
  }
}

// Divides the differences along an edge of height h >= 0 by h, dropping the
// fraction; an edge of height 0 gives the difference itself (the step over
// one row).
class EdgeDivider {
 public:
  // Heights from 1 to INT32_MAX divide by themselves; 0 and larger heights keep a divisor of 1,
  // and larger heights are divided in Step through double instead.
  explicit EdgeDivider(int64_t h) : h_(h), div_(h >= 1 && h <= INT32_MAX ? static_cast<int32_t>(h) : 1) {}
  bool Flat() const { return h_ == 0; }
  int32_t Step(int32_t qa, int32_t qb) const {
    const int32_t diff = Fixed(Sub(qb, qa));
    if (h_ > INT32_MAX) {  // same quotient as the integer division (see DivTrunc)
      return static_cast<int32_t>(static_cast<double>(diff) / static_cast<double>(h_));
    }
    return div_(diff);
  }

 private:
  int64_t h_;
  vek_internal::Divider div_;
};

// Writes the steps of the edge from a to b into e; the accumulators stay.
template <bool WithZ, bool WithI>
void SetSteps(TEdgeSlot& e, const EdgeDivider& d, const TPolyVertex& a, const TPolyVertex& b, int32_t dx) {
  e.dx = dx;
  if (d.Flat()) {
    // The flat check matters: without it a zero-height edge would get its whole difference as a
    // one-row step.
    e.du = e.dv = e.dz = e.di = 0;  // never used: the edge spans no row
    return;
  }
  e.du = d.Step(a.u, b.u);
  e.dv = d.Step(a.v, b.v);
  e.dz = WithZ ? d.Step(a.z, b.z) : 0;
  e.di = WithI ? d.Step(a.intensity, b.intensity) : 0;
}

template <bool WithZ, bool WithI>
void Seed(TEdgeSlot& e, const TPolyVertex& p) {
  // Every accumulator but z starts with kBias added; z starts at the plain vertex value.
  e.x = Add(Fixed(p.x), kBias);
  e.u = Add(Fixed(p.u), kBias);
  e.v = Add(Fixed(p.v), kBias);
  e.z = WithZ ? Fixed(p.z) : 0;
  e.i = WithI ? Add(Fixed(p.intensity), kBias) : 0;
}

// Exchanges vertex numbers a and b when b's vertex lies on an earlier row.
inline void CompareExchange(const TPolyVertex* v, int& a, int& b) {
  // Ties keep their order, and the three exchanges sort by y: rows 30, 10, 20 become vertex order
  // 1, 2, 0, that is rows 10, 20, 30.
  const bool later = v[b].y < v[a].y;
  const int first = later ? b : a;
  b = later ? a : b;
  a = first;
}

template <bool WithZ, bool WithI>
void FillTriangleT() {
  // The sort works on vertex numbers, then WorkFace receives the vertices
  // in their sorted order: the same record as sorting a copy in place.
  const TPolyVertex* in = PolyFace.Vertex;
  int i0 = 0, i1 = 1, i2 = 2;
  CompareExchange(in, i1, i2);
  CompareExchange(in, i0, i1);
  CompareExchange(in, i1, i2);
  const TPolyVertex v0 = in[i0], v1 = in[i1], v2 = in[i2];
  WorkFace = PolyFace;
  WorkFace.Vertex[0] = v0;
  WorkFace.Vertex[1] = v1;
  WorkFace.Vertex[2] = v2;
  NeedsClip = NeedsClipping(WorkFace);
  SetTexture(WorkFace.Texture);

  // The upper short edge runs v0 to v1, the long edge v0 to v2.
  const EdgeDivider upper(static_cast<int64_t>(v1.y) - v0.y), along(static_cast<int64_t>(v2.y) - v0.y);
  const int32_t s01 = upper.Step(v0.x, v1.x);
  const int32_t s02 = along.Step(v0.x, v2.x);
  // The long edge is left when the short edge heads further right, e.g. v0 (0,0), v1 (10,10), v2
  // (0,20): v1 lies right of both v0 and v2, so the long edge from v0 to v2 is the left one, slot
  // A.
  const bool longLeft = (v1.x > v0.x && (v1.x > v2.x || s01 > s02)) || (v1.x <= v0.x && v1.x > v2.x && s01 >= s02);
  LongEdgeLeft = longLeft;
  TEdgeSlot& shortEdge = longLeft ? EdgeB : EdgeA;
  TEdgeSlot& longEdge = longLeft ? EdgeA : EdgeB;
  // Steps go in before the seeds; both edges start at v0, and Seed writes only the accumulators.
  SetSteps<WithZ, WithI>(shortEdge, upper, v0, v1, s01);
  SetSteps<WithZ, WithI>(longEdge, along, v0, v2, s02);
  Seed<WithZ, WithI>(EdgeA, v0);
  Seed<WithZ, WithI>(EdgeB, v0);

  // The lower short edge's steps; its accumulators go on from the upper
  // part unless that part is flat.
  TriangleRows rows{};
  // The bottom row of each part is not drawn: rows 10, 20, 30 give upper rows 10..19 and lower
  // rows 20..29, and 64-bit limits keep y - 1 from overflowing.
  rows.upperFirst = v0.y;
  rows.upperLast = static_cast<int64_t>(v1.y) - 1;
  rows.lowerFirst = v1.y;
  rows.lowerLast = static_cast<int64_t>(v2.y) - 1;
  const EdgeDivider lower(static_cast<int64_t>(v2.y) - v1.y);
  SetSteps<WithZ, WithI>(rows.lower, lower, v1, v2, lower.Step(v1.x, v2.x));
  rows.lowerOnB = longLeft;
  // When v0 and v1 share a row the upper part is empty, so the short edge's accumulators never
  // reach v1 and the lower edge is seeded there.
  rows.restart = v0.y == v1.y;
  if (rows.restart) Seed<WithZ, WithI>(rows.lower, v1);
  WalkTriangle(rows);
}

}  // namespace

// The template flags add the depth and the intensity steps respectively.
void FillTriangle() { FillTriangleT<false, false>(); }
void FillTriangleDepth() { FillTriangleT<true, false>(); }
void FillTriangleLit() { FillTriangleT<false, true>(); }

// ---------------------------------------------------------------- render modes

void DrawTextured() {
  SpanRoutine = SpanTextured;
  ClippedSpanRoutine = SpanTexturedClipped;
  FillTriangle();
}

void DrawTexturedFade() {
  SpanRoutine = SpanFade;
  ClippedSpanRoutine = SpanFadeClipped;
  FillTriangle();
}

void DrawTexturedWide() {
  SpanRoutine = SpanWide;
  ClippedSpanRoutine = SpanWideClipped;
  FillTriangle();
}

void DrawLit() {
  SpanRoutine = SpanLit;
  ClippedSpanRoutine = SpanTexturedClipped;
  FillTriangleLit();
}

void DrawTexturedDepth() {
  SpanRoutine = SpanDepth;
  ClippedSpanRoutine = SpanDepthClipped;
  FillTriangleDepth();
}

void DrawNothing() {}

// ---------------------------------------------------------------- pixel utilities

void ConvertScanline(int32_t Width, int32_t Row, uint32_t* Dest, const uint8_t* Source) {
  if (Width <= 0) return;
  // Source holds 3 bytes per pixel; the first lands in the low byte, the fourth output byte is 0.
  uint32_t* out = Dest + static_cast<int64_t>(Row) * Width;
  for (int32_t i = 0; i < Width; ++i) {
    const uint8_t* s = Source + 3 * static_cast<int64_t>(i);
    out[i] = static_cast<uint32_t>(s[0]) | (static_cast<uint32_t>(s[1]) << 8) | (static_cast<uint32_t>(s[2]) << 16);
  }
}

void DrawSprite(const uint8_t* Sprite, int32_t Top, int32_t Left) {
  if (Sprite == nullptr || TargetBuffer == nullptr) return;
  // A sprite starts with a little-endian 16-bit width and height, then 4 bytes per pixel.
  const int32_t w = Sprite[0] | (Sprite[1] << 8);
  const int32_t h = Sprite[2] | (Sprite[3] << 8);
  const uint8_t* pixels = Sprite + 4;
  uint8_t* target = reinterpret_cast<uint8_t*>(TargetBuffer);
  // Only the part inside the target is drawn; a sprite wholly inside is
  // drawn as the plain loop would, rows LineBytes apart from RowOffset[Top].
  const int64_t rowFirst = std::max<int64_t>(Top, 0);
  const int64_t rowEnd = std::min<int64_t>(static_cast<int64_t>(Top) + h, TargetHeight);
  const int64_t colFirst = std::max<int64_t>(Left, 0);
  const int64_t colEnd = std::min<int64_t>(static_cast<int64_t>(Left) + w, TargetWidth);
  if (rowFirst >= rowEnd || colFirst >= colEnd) return;
  for (int64_t t = rowFirst; t < rowEnd; ++t) {
    const int64_t sr = t - Top;
    const int64_t rowStart = Top >= 0 ? static_cast<int64_t>(RowOffset[Top]) + sr * LineBytes : RowOffset[t];
    const uint8_t* src = pixels + 4 * (sr * w + (colFirst - Left));
    uint8_t* dst = target + rowStart + 4 * colFirst;
    for (int64_t c = colFirst; c < colEnd; ++c, src += 4, dst += 4) {
      const uint32_t p = vek_internal::Load32(src);
      // A pixel of all zero bytes is transparent and leaves the target as it was.
      if (p != 0) vek_internal::Store32(dst, p);
    }
  }
}

std::vector<uint32_t> EnlargeSprite(const uint8_t* Sprite, int32_t Factor) {
  if (Sprite == nullptr || Factor <= 0) return {};
  const int32_t w = Sprite[0] | (Sprite[1] << 8);
  const int32_t h = Sprite[2] | (Sprite[3] << 8);
  const int64_t ow = int64_t{w} * Factor, oh = int64_t{h} * Factor;
  // The enlarged size must fit the 16-bit header fields.
  if (ow > 0xFFFF || oh > 0xFFFF) return {};
  // One extra 32-bit word holds the 4-byte header.
  std::vector<uint32_t> out(1 + static_cast<size_t>(ow * oh));
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  bytes[0] = static_cast<uint8_t>(ow & 0xFF);
  bytes[1] = static_cast<uint8_t>(ow >> 8);
  bytes[2] = static_cast<uint8_t>(oh & 0xFF);
  bytes[3] = static_cast<uint8_t>(oh >> 8);
  const uint8_t* pixels = Sprite + 4;
  uint8_t* dst = bytes + 4;
  for (int64_t y = 0; y < oh; ++y)
    for (int64_t x = 0; x < ow; ++x, dst += 4) std::memcpy(dst, pixels + 4 * ((y / Factor) * w + x / Factor), 4);
  return out;
}

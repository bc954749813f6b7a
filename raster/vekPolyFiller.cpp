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

int32_t RowOffset[kMaxRows];
int32_t TextureRowOffset[kMaxRows];
int32_t LineBytes = 0;
uint32_t* TargetBuffer = nullptr;
int16_t* DepthBuffer = nullptr;
const uint32_t* TextureBuffer = nullptr;
int32_t ClipTop = 0, ClipBottom = 199, ClipLeft = 0, ClipRight = 319;
uint8_t FadeStep = 50;
int32_t LightBase = 50;
TSpanRoutine SpanRoutine = nullptr;
TSpanRoutine ClippedSpanRoutine = nullptr;
TPolyFace PolyFace;
TPolyFace WorkFace;

TEdgeSlot EdgeA, EdgeB;
int32_t CurrentRow = 0;
bool LongEdgeLeft = false;
bool NeedsClip = false;

int32_t TargetWidth = 0, TargetHeight = 0;
int32_t WideRows = 0, WideColumns = 0;

// ---------------------------------------------------------------- set-up

void SetScreenGeometry(int32_t Width, int32_t Height, int32_t BitsPerPixel, int32_t LinePitch) {
  const int32_t bytesPerPixel = BitsPerPixel / 8;
  const uint32_t rowBytes = static_cast<uint32_t>(Width) * static_cast<uint32_t>(bytesPerPixel);
  // The tables hold 768 rows; a taller geometry fills them and no more.
  const int32_t rows = std::min(Height, kMaxRows);
  for (int32_t i = 0; i < rows; ++i) {
    RowOffset[i] = static_cast<int32_t>(static_cast<uint32_t>(i) * static_cast<uint32_t>(LinePitch));
    TextureRowOffset[i] = static_cast<int32_t>(static_cast<uint32_t>(i) * rowBytes);
  }
  LineBytes = static_cast<int32_t>(rowBytes);
  TargetWidth = Width;
  TargetHeight = std::max(rows, 0);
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

namespace vek_internal {
namespace {
constexpr std::array<uint64_t, kRecipMax + 1> MakeRecip() {
  std::array<uint64_t, kRecipMax + 1> m{};
  for (int32_t n = 2; n <= kRecipMax; ++n) m[n] = UINT64_MAX / static_cast<uint64_t>(n) + 1;
  return m;
}
}  // namespace
const std::array<uint64_t, kRecipMax + 1> Recip = MakeRecip();
}  // namespace vek_internal

// ---------------------------------------------------------------- triangles

bool NeedsClipping(const TPolyFace& Face) {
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

// Quantities a span routine advances, for skipping rows it cannot draw.
enum : unsigned { kQx = 1, kQu = 2, kQv = 4, kQz = 8, kQi = 16 };

// Built-in span routines draw nothing above the clip rectangle or past the
// row tables, so those rows can be skipped by advancing the edges at once
// (k additions of a step wrap to the same value as one multiplied step).
// Any other routine is called row by row.
bool BuiltInKind(TSpanRoutine r, Kind& kind) {
  if (r == SpanTextured || r == SpanTexturedClipped) { kind = Kind::Textured; return true; }
  if (r == SpanFade || r == SpanFadeClipped) { kind = Kind::Fade; return true; }
  if (r == SpanWide || r == SpanWideClipped) { kind = Kind::Wide; return true; }
  if (r == SpanDepth || r == SpanDepthClipped) { kind = Kind::Depth; return true; }
  if (r == SpanLit) { kind = Kind::Lit; return true; }
  return false;
}

void AdvanceKind(Kind k, uint32_t rows) {
  using vek_internal::AdvanceEdges;
  switch (k) {
    case Kind::Textured: AdvanceEdges<Kind::Textured>(rows); break;
    case Kind::Fade: AdvanceEdges<Kind::Fade>(rows); break;
    case Kind::Wide: AdvanceEdges<Kind::Wide>(rows); break;
    case Kind::Depth: AdvanceEdges<Kind::Depth>(rows); break;
    case Kind::Lit: AdvanceEdges<Kind::Lit>(rows); break;
  }
}

// The row loop of a built-in span routine, with the routine inlined and
// the edges held in locals for the walk.
template <Kind K>
void WalkInline(int64_t first, int64_t last) {
  const vek_internal::Surface f = vek_internal::SurfaceOf<K>();
  TEdgeSlot a = EdgeA, b = EdgeB;
  for (int64_t r = first; r <= last; ++r) vek_internal::SpanRowOf<K>(f, static_cast<int32_t>(r), a, b);
  if (first <= last) CurrentRow = static_cast<int32_t>(last);
  EdgeA = a;
  EdgeB = b;
}

// Walks rows first..last; false when the triangle stops (nothing below can
// be drawn).
bool WalkRows(int64_t first, int64_t last) {
  if (first > last) return true;
  const TSpanRoutine span = NeedsClip ? ClippedSpanRoutine : SpanRoutine;
  if (span == nullptr) return false;
  Kind kind;
  if (!BuiltInKind(span, kind)) {
    for (int64_t r = first; r <= last; ++r) {
      if (NeedsClip && r > ClipBottom) return false;
      CurrentRow = static_cast<int32_t>(r);
      span(CurrentRow);
    }
    return true;
  }
  const int64_t lo = std::max<int64_t>(ClipTop, 0);
  const int64_t hi = std::min<int64_t>(ClipBottom, kMaxRows - 1);
  if (first < lo) {
    const int64_t stop = std::min(last + 1, lo);
    AdvanceKind(kind, static_cast<uint32_t>(stop - first));
    first = stop;
  }
  const int64_t end = std::min(last, hi);
  if (vek_internal::UseAvx512 && kind == Kind::Textured) {
    vek_internal::WalkTexturedAvx512(first, end);
    return last <= hi;
  }
  if (vek_internal::UseAvx512 && kind == Kind::Depth) {
    vek_internal::WalkDepthAvx512(first, end);
    return last <= hi;
  }
  switch (kind) {
    case Kind::Textured: WalkInline<Kind::Textured>(first, end); break;
    case Kind::Fade: WalkInline<Kind::Fade>(first, end); break;
    case Kind::Wide: WalkInline<Kind::Wide>(first, end); break;
    case Kind::Depth: WalkInline<Kind::Depth>(first, end); break;
    case Kind::Lit: WalkInline<Kind::Lit>(first, end); break;
  }
  return last <= hi;
}

// Steps of an edge of height h >= 0 (h 0: only x, the step over one row).
template <bool WithZ, bool WithI>
void SetEdge(TEdgeSlot& e, const TPolyVertex& a, const TPolyVertex& b) {
  const int64_t h = static_cast<int64_t>(b.y) - a.y;
  if (h == 0) {
    e.dx = Fixed(Sub(b.x, a.x));
    e.du = e.dv = e.dz = e.di = 0;  // never used: the edge spans no row
    return;
  }
  auto step = [&](int32_t qa, int32_t qb) { return Fixed(Sub(qb, qa)); };
  if (h <= INT32_MAX) {
    const vek_internal::Divider div(static_cast<int32_t>(h));
    e.dx = div(step(a.x, b.x));
    e.du = div(step(a.u, b.u));
    e.dv = div(step(a.v, b.v));
    e.dz = WithZ ? div(step(a.z, b.z)) : 0;
    e.di = WithI ? div(step(a.intensity, b.intensity)) : 0;
    return;
  }
  // Same quotient as the integer division (see DivTrunc); h exceeds 32 bits.
  auto far = [&](int32_t qa, int32_t qb) { return static_cast<int32_t>(static_cast<double>(step(qa, qb)) / static_cast<double>(h)); };
  e.dx = far(a.x, b.x);
  e.du = far(a.u, b.u);
  e.dv = far(a.v, b.v);
  e.dz = WithZ ? far(a.z, b.z) : 0;
  e.di = WithI ? far(a.intensity, b.intensity) : 0;
}

template <bool WithZ, bool WithI>
void Seed(TEdgeSlot& e, const TPolyVertex& p) {
  e.x = Add(Fixed(p.x), kBias);
  e.u = Add(Fixed(p.u), kBias);
  e.v = Add(Fixed(p.v), kBias);
  e.z = WithZ ? Fixed(p.z) : 0;
  e.i = WithI ? Add(Fixed(p.intensity), kBias) : 0;
}

inline void CompareExchange(TPolyVertex& a, TPolyVertex& b) {
  if (b.y < a.y) std::swap(a, b);
}

template <bool WithZ, bool WithI>
void FillTriangleT() {
  WorkFace = PolyFace;
  NeedsClip = NeedsClipping(WorkFace);
  SetTexture(WorkFace.Texture);
  TPolyVertex* v = WorkFace.Vertex;
  CompareExchange(v[1], v[2]);
  CompareExchange(v[0], v[1]);
  CompareExchange(v[1], v[2]);
  const TPolyVertex& v0 = v[0];
  const TPolyVertex& v1 = v[1];
  const TPolyVertex& v2 = v[2];

  SetEdge<WithZ, WithI>(EdgeA, v0, v1);
  SetEdge<WithZ, WithI>(EdgeB, v0, v2);
  const int32_t s01 = EdgeA.dx;
  const int32_t s02 = EdgeB.dx;
  if ((v1.x > v0.x && (v1.x > v2.x || s01 > s02)) || (v1.x <= v0.x && v1.x > v2.x && s01 >= s02)) {
    std::swap(EdgeA, EdgeB);
    LongEdgeLeft = true;
  } else {
    LongEdgeLeft = false;
  }
  Seed<WithZ, WithI>(EdgeA, v0);
  Seed<WithZ, WithI>(EdgeB, v0);

  if (v0.y != v1.y) {
    if (!WalkRows(v0.y, static_cast<int64_t>(v1.y) - 1)) return;
  }
  TEdgeSlot& shortEdge = LongEdgeLeft ? EdgeB : EdgeA;
  // Only the steps change; the accumulators go on from the upper part.
  TEdgeSlot lower = shortEdge;
  SetEdge<WithZ, WithI>(lower, v1, v2);
  shortEdge.dx = lower.dx;
  shortEdge.du = lower.du;
  shortEdge.dv = lower.dv;
  shortEdge.dz = lower.dz;
  shortEdge.di = lower.di;
  if (v0.y == v1.y) {
    Seed<WithZ, WithI>(shortEdge, v1);
  }
  if (v1.y != v2.y) {
    WalkRows(v1.y, static_cast<int64_t>(v2.y) - 1);
  }
}

}  // namespace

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
  uint32_t* out = Dest + static_cast<int64_t>(Row) * Width;
  for (int32_t i = 0; i < Width; ++i) {
    const uint8_t* s = Source + 3 * static_cast<int64_t>(i);
    out[i] = static_cast<uint32_t>(s[0]) | (static_cast<uint32_t>(s[1]) << 8) | (static_cast<uint32_t>(s[2]) << 16);
  }
}

void DrawSprite(const uint8_t* Sprite, int32_t Top, int32_t Left) {
  if (Sprite == nullptr || TargetBuffer == nullptr) return;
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
      if (p != 0) vek_internal::Store32(dst, p);
    }
  }
}

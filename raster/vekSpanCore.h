// Internal to the rasterizer: the row frame shared by every span routine,
// kept inline so the triangle walkers can use it without an indirect call.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "raster/vekPolyFiller.h"

namespace vek_internal {

enum class Kind { Textured, Fade, Wide, Depth, Lit };

// 32-bit wrapping arithmetic without signed overflow.
inline int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Mul(int32_t a, uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(a) * k); }
inline int32_t Fixed(int32_t whole) { return static_cast<int32_t>(static_cast<uint32_t>(whole) << 16); }

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline int16_t Load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

constexpr bool HasZ(Kind k) { return k == Kind::Depth; }
constexpr bool HasI(Kind k) { return k == Kind::Lit; }

// Adds the slot's steps, `rows` times, to its accumulators for the kind's
// quantities (k additions of a step wrap to the same value as one
// multiplied step).
template <Kind K>
inline void AdvanceEdge(TEdgeSlot& e, uint32_t rows) {
  e.x = Add(e.x, Mul(e.dx, rows));
  e.u = Add(e.u, Mul(e.du, rows));
  e.v = Add(e.v, Mul(e.dv, rows));
  if constexpr (HasZ(K)) e.z = Add(e.z, Mul(e.dz, rows));
  if constexpr (HasI(K)) e.i = Add(e.i, Mul(e.di, rows));
}

// The rows of one triangle as its set-up hands them to a walk: the upper
// part from the slots as seeded, then the lower part once the short edge
// has taken its new steps (and, after a flat top, its new start). A part
// whose first row lies past its last is empty.
struct TriangleRows {
  int64_t upperFirst, upperLast;
  int64_t lowerFirst, lowerLast;
  TEdgeSlot lower;  // the lower short edge: its steps, and its start when restart is set
  bool lowerOnB;    // the short edge is slot B (the long edge is the left one)
  bool restart;     // flat top: the short edge starts again at vertex 1
};

// Puts the lower short edge's steps (and start after a flat top) into its slot.
inline void TakeLower(TEdgeSlot& e, const TriangleRows& t) {
  e.dx = t.lower.dx, e.du = t.lower.du, e.dv = t.lower.dv, e.dz = t.lower.dz, e.di = t.lower.di;
  if (t.restart) e.x = t.lower.x, e.u = t.lower.u, e.v = t.lower.v, e.z = t.lower.z, e.i = t.lower.i;
}

// The rows a built-in walk draws of one part. Built-in span routines draw
// nothing above the clip rectangle or past the row tables, so rows above
// are passed over by advancing the edges at once, and rows below end the
// triangle.
struct DrawnRows {
  uint32_t skip;        // rows passed over first
  int64_t first, last;  // rows drawn
  bool ends;            // the triangle ends with this part
};

inline DrawnRows RowsToDraw(int64_t first, int64_t last, int32_t clipTop, int32_t clipBottom) {
  DrawnRows d{0, first, last, false};
  if (first > last) return d;
  const int64_t lo = std::max<int64_t>(clipTop, 0);
  const int64_t hi = std::min<int64_t>(clipBottom, kMaxRows - 1);
  if (first < lo) {
    d.first = std::min(last + 1, lo);
    d.skip = static_cast<uint32_t>(d.first - first);
  }
  d.last = std::min(last, hi);
  d.ends = last > hi;
  return d;
}

// Running values of one span and their per-pixel steps.
struct SpanValues {
  int32_t u, du, v, dv, z, dz, i, di;
  void Skip(uint32_t k) {
    u = Add(u, Mul(du, k));
    v = Add(v, Mul(dv, k));
    z = Add(z, Mul(dz, k));
    i = Add(i, Mul(di, k));
  }
};

// Signed division of a 32-bit difference by a positive count, dropping the
// fraction. Done in double precision, which gives the same quotient: an
// exact quotient is representable, and any other one lies at least 1/d from
// a whole number while the rounding error stays below that.
inline int32_t DivTrunc(int32_t a, int32_t d) { return static_cast<int32_t>(static_cast<double>(a) / static_cast<double>(d)); }

// Reciprocals for dividing by small counts: Recip[n] = 2^64 / n rounded up
// (n >= 2). For |a| < 2^32, (|a| * Recip[n]) >> 64 is the exact quotient:
// the excess over a/n stays below 2^-32, less than the distance 1/n of a
// fraction to the next whole number.
constexpr int32_t kRecipMax = 1024;
extern const std::array<uint64_t, kRecipMax + 1> Recip;

// Divides several differences by one count d >= 1, as DivTrunc does; the
// reciprocal is looked up once. Where the processor has no 64 x 64-bit
// multiply to 128 bits (the browser's), the top 32 bits of the 96-bit
// product |a| * Recip[d] come from two 64-bit halves:
// floor((|a| * high + floor(|a| * low / 2^32)) / 2^32).
class Divider {
 public:
  explicit Divider(int32_t d) : d_(d), recip_(d >= 2 && d <= kRecipMax ? Recip[d] : 0) {}
  int32_t operator()(int32_t a) const {
    if (recip_ == 0) return d_ == 1 ? a : DivTrunc(a, d_);
    const uint32_t sign = a < 0 ? ~0u : 0u;
    const uint64_t mag = (static_cast<uint32_t>(a) ^ sign) - sign;
#if defined(__SIZEOF_INT128__) && (defined(__x86_64__) || defined(__aarch64__))
    __extension__ typedef unsigned __int128 U128;
    const uint32_t q = static_cast<uint32_t>((static_cast<U128>(mag) * recip_) >> 64);
#else
    const uint64_t low = (mag * (recip_ & 0xFFFFFFFFu)) >> 32;
    const uint32_t q = static_cast<uint32_t>((mag * (recip_ >> 32) + low) >> 32);
#endif
    return static_cast<int32_t>((q ^ sign) - sign);
  }

 private:
  int32_t d_;
  uint64_t recip_;
};

// Kernels for long spans that use instructions beyond the baseline; chosen
// at run time when the processor has them (vekSpansAvx2.cpp). With AVX-512
// the built-in walks of the textured and depth kinds run whole triangles'
// rows in vector registers; a span routine called on its own uses AVX2.
extern bool UseAvx2;    // tests may clear these to check the other loops
extern bool UseAvx512;
void TexturedAvx2(uint8_t* out, const uint32_t* tex, int32_t n, int32_t u, int32_t du, int32_t v, int32_t dv);
void DepthAvx2(uint8_t* out, uint8_t* depth, const uint32_t* tex, int32_t n, int32_t u, int32_t du, int32_t v, int32_t dv,
               int32_t z, int32_t dz);
constexpr int32_t kVectorMin = 8;
// Kernels for WebAssembly SIMD (vekSpansSimd128.cpp), in builds made with
// it; UseSimd128 is there for the tests to check the plain loops too.
#if defined(__wasm_simd128__)
extern bool UseSimd128;
void TexturedSimd128(uint8_t* out, const uint32_t* tex, int32_t n, int32_t u, int32_t du, int32_t v, int32_t dv);
void DepthSimd128(uint8_t* out, uint8_t* depth, const uint32_t* tex, int32_t n, int32_t u, int32_t du, int32_t v,
                  int32_t dv, int32_t z, int32_t dz);
void FadeSimd128(uint8_t* out, const uint32_t* tex, int32_t n, int32_t u, int32_t du, int32_t v, int32_t dv, int step);
void LitSimd128(uint8_t* out, int32_t n, int32_t i, int32_t di);
constexpr int32_t kSimd128Min = 4;
// Walks of the textured and depth kinds, spans and their steps computed in
// vector registers; only called when UseSimd128 is set.
void WalkTexturedSimd128(const TriangleRows& t);
void WalkDepthSimd128(const TriangleRows& t);
#endif
// Walks of the textured and depth kinds built for AVX-512, spans and their
// steps computed in vector registers; only called when UseAvx512 is set.
void WalkTexturedAvx512(const TriangleRows& t);
void WalkDepthAvx512(const TriangleRows& t);

inline uint32_t StandardIndex(int32_t u, int32_t v) {
  return ((static_cast<uint32_t>(v) >> 8) & 0xFF00u) | ((static_cast<uint32_t>(u) >> 16) & 0xFFu);
}

// Moves each colour byte of d toward t by at most s; the top byte of d stays.
inline uint32_t FadeToward(uint32_t d, uint32_t t, int s) {
  uint32_t out = d & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int db = static_cast<int>((d >> shift) & 0xFF);
    const int tb = static_cast<int>((t >> shift) & 0xFF);
    int r;
    if (db < tb) {
      r = db + s > tb ? tb : db + s;
    } else {
      r = db - s < tb ? tb : db - s;
    }
    out |= static_cast<uint32_t>(r) << shift;
  }
  return out;
}

// What the rows of one walk read from the program-wide state, taken once:
// the rows write nothing but pixels and depth entries.
struct Surface {
  uint8_t* target;
  uint8_t* depth;
  const uint32_t* texture;
  int32_t clipTop, clipBottom, clipLeft, clipRight;
  bool ready;  // every buffer the kind reads or writes is there
  uint32_t lastColumn, lastRow;  // of the wide texture
  int fadeStep;
};

template <Kind K>
inline Surface SurfaceOf() {
  Surface s;
  s.target = reinterpret_cast<uint8_t*>(TargetBuffer);
  s.depth = reinterpret_cast<uint8_t*>(DepthBuffer);
  s.texture = TextureBuffer;
  s.clipTop = std::max(ClipTop, BandTop);
  s.clipBottom = std::min(ClipBottom, BandBottom);
  s.clipLeft = ClipLeft;
  s.clipRight = ClipRight;
  s.ready = s.target != nullptr && (K == Kind::Lit || s.texture != nullptr) && (K != Kind::Depth || s.depth != nullptr) &&
            (K != Kind::Wide || (WideRows > 0 && WideColumns > 0));
  s.lastColumn = static_cast<uint32_t>(WideColumns - 1);
  s.lastRow = static_cast<uint32_t>(WideRows - 1);
  s.fadeStep = FadeStep;
  return s;
}

// The plain pixel loops: n >= 1 pixels from out (and depth), running values
// in s. They run a negative index up to zero from the span's end. Kept out
// of line so the row walk's registers do not crowd the loop's.
__attribute__((noinline)) inline void TexturedPixels(uint8_t* out, const uint32_t* tex, int32_t n, SpanValues s) {
  uint8_t* end = out + 4 * static_cast<int64_t>(n);
  for (int64_t i = -4 * static_cast<int64_t>(n); i != 0; i += 4) {
    Store32(end + i, tex[StandardIndex(s.u, s.v)]);
    s.u = Add(s.u, s.du);
    s.v = Add(s.v, s.dv);
  }
}

__attribute__((noinline)) inline void DepthPixels(uint8_t* out, uint8_t* depth, const uint32_t* tex, int32_t n, SpanValues s) {
  uint8_t* end = out + 4 * static_cast<int64_t>(n);
  uint8_t* depthEnd = depth + 2 * static_cast<int64_t>(n);
  for (int64_t i = -static_cast<int64_t>(n); i != 0; ++i) {
    const int16_t z16 = static_cast<int16_t>(static_cast<uint32_t>(s.z) >> 16);
    if (z16 <= Load16(depthEnd + 2 * i)) {
      Store16(depthEnd + 2 * i, z16);
      Store32(end + 4 * i, tex[StandardIndex(s.u, s.v)]);
    }
    s.z = Add(s.z, s.dz);
    s.u = Add(s.u, s.du);
    s.v = Add(s.v, s.dv);
  }
}

// The depth-tested loop without a branch on the test, for a span's last
// few pixels, where its outcome is hard to foresee (every texel read lies
// inside the texture).
inline void DepthPixelsUnbranched(uint8_t* out, uint8_t* depth, const uint32_t* tex, int32_t n, SpanValues s) {
  for (int32_t c = 0; c < n; ++c) {
    const int16_t z16 = static_cast<int16_t>(static_cast<uint32_t>(s.z) >> 16);
    const int16_t e = Load16(depth + 2 * c);
    const uint32_t texel = tex[StandardIndex(s.u, s.v)];
    const uint32_t old = Load32(out + 4 * c);
    const bool pass = z16 <= e;
    Store16(depth + 2 * c, pass ? z16 : e);
    Store32(out + 4 * c, pass ? texel : old);
    s.z = Add(s.z, s.dz);
    s.u = Add(s.u, s.du);
    s.v = Add(s.v, s.dv);
  }
}

__attribute__((noinline)) inline void FadePixels(uint8_t* out, const uint32_t* tex, int32_t n, SpanValues s, int step) {
  for (int32_t c = 0; c < n; ++c) {
    uint8_t* p = out + 4 * c;
    Store32(p, FadeToward(Load32(p), tex[StandardIndex(s.u, s.v)], step));
    s.u = Add(s.u, s.du);
    s.v = Add(s.v, s.dv);
  }
}

// Wide texture: the clamps keep a face that breaks the caller's limits inside it.
__attribute__((noinline)) inline void WidePixels(uint8_t* out, const uint32_t* tex, int32_t n, SpanValues s, uint32_t lastColumn,
                                                 uint32_t lastRow) {
  const uint8_t* texBytes = reinterpret_cast<const uint8_t*>(tex);
  for (int32_t c = 0; c < n; ++c) {
    uint32_t col = (static_cast<uint32_t>(s.u) >> 16) & 0xFFFFu;
    uint32_t row = (static_cast<uint32_t>(s.v) >> 16) & 0xFFFFu;
    if (col > lastColumn) col = lastColumn;
    if (row > lastRow) row = lastRow;
    Store32(out + 4 * c, Load32(texBytes + static_cast<int64_t>(TextureRowOffset[row]) + 4 * static_cast<int64_t>(col)));
    s.u = Add(s.u, s.du);
    s.v = Add(s.v, s.dv);
  }
}

// Lit: a grey level from the intensity.
__attribute__((noinline)) inline void LitPixels(uint8_t* out, int32_t n, SpanValues s) {
  for (int32_t c = 0; c < n; ++c) {
    uint8_t* p = out + 4 * c;
    const uint32_t g = (static_cast<uint32_t>(s.i) >> 16) & 0xFFu;
    Store32(p, (Load32(p) & 0xFF000000u) | (g * 0x010101u));
    s.i = Add(s.i, s.di);
  }
}

// Draws n >= 1 pixels of row r from column xl, which the caller has checked
// to lie inside the clip rectangle and the row tables.
template <Kind K>
inline void Pixels(const Surface& f, int32_t r, int32_t xl, int32_t n, SpanValues s) {
  if (!f.ready) return;
  const int64_t rowByte = RowOffset[r];
  uint8_t* out = f.target + rowByte + 4 * static_cast<int64_t>(xl);
  const uint32_t* tex = f.texture;
  if constexpr (K == Kind::Textured) {
#if defined(__x86_64__)
    if (n >= kVectorMin && UseAvx2) {
      TexturedAvx2(out, tex, n, s.u, s.du, s.v, s.dv);
      return;
    }
#endif
#if defined(__wasm_simd128__)
    if (n >= kSimd128Min && UseSimd128) {
      TexturedSimd128(out, tex, n, s.u, s.du, s.v, s.dv);
      return;
    }
#endif
    TexturedPixels(out, tex, n, s);
  } else if constexpr (K == Kind::Fade) {
#if defined(__wasm_simd128__)
    if (n >= kSimd128Min && UseSimd128) {
      FadeSimd128(out, tex, n, s.u, s.du, s.v, s.dv, f.fadeStep);
      return;
    }
#endif
    FadePixels(out, tex, n, s, f.fadeStep);
  } else if constexpr (K == Kind::Wide) {
    WidePixels(out, tex, n, s, f.lastColumn, f.lastRow);
  } else if constexpr (K == Kind::Depth) {
    uint8_t* depth = f.depth + (rowByte + 4 * static_cast<int64_t>(xl)) / 2;
#if defined(__x86_64__)
    if (n >= kVectorMin && UseAvx2) {
      DepthAvx2(out, depth, tex, n, s.u, s.du, s.v, s.dv, s.z, s.dz);
      return;
    }
#endif
#if defined(__wasm_simd128__)
    if (n >= kSimd128Min && UseSimd128) {
      DepthSimd128(out, depth, tex, n, s.u, s.du, s.v, s.dv, s.z, s.dz);
      return;
    }
#endif
    DepthPixels(out, depth, tex, n, s);
  } else {
#if defined(__wasm_simd128__)
    if (n >= kSimd128Min && UseSimd128) {
      LitSimd128(out, n, s.i, s.di);
      return;
    }
#endif
    LitPixels(out, n, s);
  }
}

// Cuts the span [xl, xr) to the clip rectangle and draws what is left.
// The steps were taken over the whole span, so each visible pixel gets the
// values the uncut span would give it.
template <Kind K>
inline void ClipAndDraw(const Surface& f, int32_t r, int32_t xl, int32_t xr, SpanValues s) {
  if (r < f.clipTop || r > f.clipBottom || r < 0 || r >= kMaxRows) return;
  if (xr < f.clipLeft || xl > f.clipRight) return;
  int64_t n = static_cast<int64_t>(xr) - xl;
  if (xl < f.clipLeft) {
    const int64_t k = static_cast<int64_t>(f.clipLeft) - xl;
    n -= k;
    if (n <= 0) return;
    s.Skip(static_cast<uint32_t>(k));
    xl = f.clipLeft;
  }
  if (static_cast<int64_t>(xl) + n - 1 > f.clipRight) n = static_cast<int64_t>(f.clipRight) - xl + 1;
  if (n <= 0) return;
  Pixels<K>(f, r, xl, static_cast<int32_t>(n), s);
}

// One row of the triangle from edges a (left) and b (right): span steps from
// the whole span, the pixels that lie inside the clip rectangle, then both
// edges advance. A span that the face's clip decision placed inside but
// that lies partly outside (wrapped edge arithmetic of a face beyond the
// range limit) is cut like a clipped one instead of written past the
// rectangle.
template <Kind K>
__attribute__((always_inline)) inline void SpanRowOf(const Surface& f, int32_t r, TEdgeSlot& a, TEdgeSlot& b) {
  const int32_t xl = a.x >> 16;
  const int32_t xr = b.x >> 16;
  const int32_t n = xr - xl;  // both are 16-bit integer parts
  if (n > 0 && r >= f.clipTop) {
    const Divider div(n);
    SpanValues s{};
    s.u = a.u;
    s.v = a.v;
    s.du = div(Sub(b.u, a.u));
    s.dv = div(Sub(b.v, a.v));
    if constexpr (HasZ(K)) {
      s.z = a.z;
      s.dz = div(Sub(b.z, a.z));
    }
    if constexpr (HasI(K)) {
      s.i = a.i;
      s.di = div(Sub(b.i, a.i));
    }
    if (r <= f.clipBottom && r < kMaxRows && r >= 0 && xl >= f.clipLeft && xr - 1 <= f.clipRight) {
      Pixels<K>(f, r, xl, n, s);
    } else {
      ClipAndDraw<K>(f, r, xl, xr, s);
    }
  }
  a.x = Add(a.x, a.dx);
  b.x = Add(b.x, b.dx);
  a.u = Add(a.u, a.du);
  b.u = Add(b.u, b.du);
  a.v = Add(a.v, a.dv);
  b.v = Add(b.v, b.dv);
  if constexpr (HasZ(K)) {
    a.z = Add(a.z, a.dz);
    b.z = Add(b.z, b.dz);
  }
  if constexpr (HasI(K)) {
    a.i = Add(a.i, a.di);
    b.i = Add(b.i, b.di);
  }
}

template <Kind K>
inline void SpanRow(int32_t r) {
  const Surface f = SurfaceOf<K>();
  SpanRowOf<K>(f, r, EdgeA, EdgeB);
}

}  // namespace vek_internal

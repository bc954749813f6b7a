// Span kernels for WebAssembly's 128-bit SIMD (four pixels per step), the
// browser's counterpart of the AVX2 ones. Lane k of the running values is the
// start plus k steps, and each step adds four steps: wrapping 32-bit sums, so
// every pixel gets the value the one-by-one loop gives it. Built only where
// the compiler targets wasm SIMD (-msimd128); a module built with it runs
// only in engines that have it, so there is nothing to choose at run time.
#include "raster/vekSpanCore.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

namespace vek_internal {

bool UseSimd128 = true;

namespace {

inline v128_t Lanes(int32_t start, int32_t step) {
  return wasm_i32x4_add(wasm_i32x4_splat(start), wasm_i32x4_mul(wasm_i32x4_make(0, 1, 2, 3), wasm_i32x4_splat(step)));
}

inline v128_t Index(v128_t u, v128_t v) {
  const v128_t hi = wasm_v128_and(wasm_u32x4_shr(v, 8), wasm_i32x4_splat(0xFF00));
  const v128_t lo = wasm_v128_and(wasm_u32x4_shr(u, 16), wasm_i32x4_splat(0xFF));
  return wasm_v128_or(hi, lo);
}

// The texels at four indices: WebAssembly has no gather, so four loads,
// each straight into its lane.
inline v128_t Texels4(const uint32_t* tex, v128_t index) {
  v128_t t = wasm_v128_load32_zero(tex + wasm_u32x4_extract_lane(index, 0));
  t = wasm_v128_load32_lane(tex + wasm_u32x4_extract_lane(index, 1), t, 1);
  t = wasm_v128_load32_lane(tex + wasm_u32x4_extract_lane(index, 2), t, 2);
  return wasm_v128_load32_lane(tex + wasm_u32x4_extract_lane(index, 3), t, 3);
}

// Each colour byte of d moved toward t's by at most `steps` (every byte
// the step): up, the smaller of d + step (saturated) and t; down, the
// larger of d - step (saturated) and t. The top byte of each pixel stays d's.
inline v128_t Toward(v128_t d, v128_t t, v128_t steps) {
  const v128_t up = wasm_u8x16_min(wasm_u8x16_add_sat(d, steps), t);
  const v128_t down = wasm_u8x16_max(wasm_u8x16_sub_sat(d, steps), t);
  const v128_t atOrAbove = wasm_i8x16_eq(wasm_u8x16_max(d, t), d);
  const v128_t moved = wasm_v128_bitselect(down, up, atOrAbove);
  return wasm_v128_bitselect(moved, d, wasm_i32x4_splat(0x00FFFFFF));
}

// One step of four (eight) pixels from pixel c of the span. A span's last
// step may start before the step ahead ended, so that it ends with the span:
// drawing a pixel twice gives what drawing it once gives, as its depth entry
// is already the nearer one and its texel the same.
struct TexturedSpan {
  uint8_t* out;
  const uint32_t* tex;
  int32_t u, du, v, dv;
  void Four(int32_t c) const {
    wasm_v128_store(out + 4 * c, Texels4(tex, Index(Lanes(Add(u, Mul(du, c)), du), Lanes(Add(v, Mul(dv, c)), dv))));
  }
};

struct DepthSpan {
  uint8_t* out;
  uint8_t* depth;
  const uint32_t* tex;
  int32_t u, du, v, dv, z, dz;

  void Four(int32_t c) const {
    const v128_t z16 = wasm_i32x4_shr(Lanes(Add(z, Mul(dz, c)), dz), 16);
    const v128_t e = wasm_i32x4_extend_low_i16x8(wasm_v128_load64_zero(depth + 2 * c));
    const v128_t pass = wasm_i32x4_le(z16, e);
    if (!wasm_v128_any_true(pass)) return;
    const v128_t nearer = wasm_i32x4_min(z16, e);
    wasm_v128_store64_lane(depth + 2 * c, wasm_i16x8_narrow_i32x4(nearer, nearer), 0);
    uint8_t* p = out + 4 * c;
    const v128_t texel = Texels4(tex, Index(Lanes(Add(u, Mul(du, c)), du), Lanes(Add(v, Mul(dv, c)), dv)));
    wasm_v128_store(p, wasm_v128_bitselect(texel, wasm_v128_load(p), pass));
  }

  // Eight pixels from the running values of pixels c..c+3 (U0, V0, Z0) and
  // c+4..c+7 (U1, V1, Z1): their depth entries are one vector of 16-bit lanes.
  // Both halves' texels are read once any pixel passes: a branch on each
  // half was measured slower, its outcome being hard to foresee.
  void Eight(int32_t c, v128_t U0, v128_t V0, v128_t Z0, v128_t U1, v128_t V1, v128_t Z1) const {
    // The depth integer part as a signed 16-bit value is z >> 16 itself, so
    // the narrowing never saturates. A pixel passes where it is not farther
    // than the entry, and the entry becomes the nearer of the two.
    const v128_t z16 = wasm_i16x8_narrow_i32x4(wasm_i32x4_shr(Z0, 16), wasm_i32x4_shr(Z1, 16));
    const v128_t e = wasm_v128_load(depth + 2 * c);
    const v128_t pass = wasm_i16x8_le(z16, e);
    if (!wasm_v128_any_true(pass)) return;
    wasm_v128_store(depth + 2 * c, wasm_i16x8_min(z16, e));
    uint8_t* p = out + 4 * c;
    const v128_t pass0 = wasm_i32x4_extend_low_i16x8(pass);
    wasm_v128_store(p, wasm_v128_bitselect(Texels4(tex, Index(U0, V0)), wasm_v128_load(p), pass0));
    const v128_t pass1 = wasm_i32x4_extend_high_i16x8(pass);
    wasm_v128_store(p + 16, wasm_v128_bitselect(Texels4(tex, Index(U1, V1)), wasm_v128_load(p + 16), pass1));
  }
};


inline void TexturedRun(uint8_t* out, const uint32_t* tex, int32_t n, int32_t u, int32_t du, int32_t v, int32_t dv) {
  const TexturedSpan span{out, tex, u, du, v, dv};
  if (n < 8) {  // n >= 4: one step, or two that overlap
    span.Four(0);
    if (n > 4) span.Four(n - 4);
    return;
  }
  // Eight pixels a step, two independent vectors of four, and a last step
  // of eight that ends with the span.
  v128_t U = Lanes(u, du), V = Lanes(v, dv);
  const v128_t DU = wasm_i32x4_splat(Mul(du, 4)), DV = wasm_i32x4_splat(Mul(dv, 4));
  v128_t U1 = wasm_i32x4_add(U, DU), V1 = wasm_i32x4_add(V, DV);
  const v128_t DU8 = wasm_i32x4_add(DU, DU), DV8 = wasm_i32x4_add(DV, DV);
  int32_t c = 0;
  for (; c + 8 <= n; c += 8) {
    wasm_v128_store(out + 4 * c, Texels4(tex, Index(U, V)));
    wasm_v128_store(out + 4 * c + 16, Texels4(tex, Index(U1, V1)));
    U = wasm_i32x4_add(U, DU8), U1 = wasm_i32x4_add(U1, DU8);
    V = wasm_i32x4_add(V, DV8), V1 = wasm_i32x4_add(V1, DV8);
  }
  if (c < n) {
    span.Four(n - 8);
    span.Four(n - 4);
  }
}

inline void DepthRun(uint8_t* out, uint8_t* depth, const uint32_t* tex, int32_t n, int32_t u, int32_t du, int32_t v,
                     int32_t dv, int32_t z, int32_t dz) {
  const DepthSpan span{out, depth, tex, u, du, v, dv, z, dz};
  if (n < 8) {  // n >= 4: one step, or two that overlap
    span.Four(0);
    if (n > 4) span.Four(n - 4);
    return;
  }
  const v128_t DU = wasm_i32x4_splat(Mul(du, 4)), DV = wasm_i32x4_splat(Mul(dv, 4)), DZ = wasm_i32x4_splat(Mul(dz, 4));
  const v128_t DU8 = wasm_i32x4_add(DU, DU), DV8 = wasm_i32x4_add(DV, DV), DZ8 = wasm_i32x4_add(DZ, DZ);
  v128_t U0 = Lanes(u, du), V0 = Lanes(v, dv), Z0 = Lanes(z, dz);
  v128_t U1 = wasm_i32x4_add(U0, DU), V1 = wasm_i32x4_add(V0, DV), Z1 = wasm_i32x4_add(Z0, DZ);
  int32_t c = 0;
  for (; c + 8 <= n; c += 8) {
    span.Eight(c, U0, V0, Z0, U1, V1, Z1);
    U0 = wasm_i32x4_add(U0, DU8), U1 = wasm_i32x4_add(U1, DU8);
    V0 = wasm_i32x4_add(V0, DV8), V1 = wasm_i32x4_add(V1, DV8);
    Z0 = wasm_i32x4_add(Z0, DZ8), Z1 = wasm_i32x4_add(Z1, DZ8);
  }
  if (c < n) {
    c = n - 8;
    U0 = Lanes(Add(u, Mul(du, c)), du), V0 = Lanes(Add(v, Mul(dv, c)), dv), Z0 = Lanes(Add(z, Mul(dz, c)), dz);
    span.Eight(c, U0, V0, Z0, wasm_i32x4_add(U0, DU), wasm_i32x4_add(V0, DV), wasm_i32x4_add(Z0, DZ));
  }
}

// The row walk of the textured and depth kinds, after the AVX-512 one: the
// edges' u, v (and z) in one vector each and the span drawn inline. The
// span steps come from the reciprocal divider: a vector division in double
// precision, as the AVX-512 walk does it, measured slower here. Spans
// shorter than a step of four take the plain loops (the depth one without
// a branch on the test).
template <bool Depth>
struct Simd128Walk {
  Surface f;
  int32_t ax, bx, adx, bdx;
  v128_t A, B, dA, dB;  // u, v, z of each edge and their steps

  explicit Simd128Walk(const Surface& surface) : f(surface) {
    ax = EdgeA.x, bx = EdgeB.x, adx = EdgeA.dx, bdx = EdgeB.dx;
    A = wasm_i32x4_make(EdgeA.u, EdgeA.v, Depth ? EdgeA.z : 0, 0);
    B = wasm_i32x4_make(EdgeB.u, EdgeB.v, Depth ? EdgeB.z : 0, 0);
    dA = wasm_i32x4_make(EdgeA.du, EdgeA.dv, Depth ? EdgeA.dz : 0, 0);
    dB = wasm_i32x4_make(EdgeB.du, EdgeB.dv, Depth ? EdgeB.dz : 0, 0);
  }

  void Store() const {
    EdgeA.x = ax, EdgeB.x = bx;
    EdgeA.u = wasm_i32x4_extract_lane(A, 0), EdgeA.v = wasm_i32x4_extract_lane(A, 1);
    EdgeB.u = wasm_i32x4_extract_lane(B, 0), EdgeB.v = wasm_i32x4_extract_lane(B, 1);
    if constexpr (Depth) {
      EdgeA.z = wasm_i32x4_extract_lane(A, 2);
      EdgeB.z = wasm_i32x4_extract_lane(B, 2);
    }
  }

  // The short edge takes the lower part's steps (and start after a flat top).
  void TakeLower(const TriangleRows& t) {
    const TEdgeSlot& e = t.lower;
    const v128_t steps = wasm_i32x4_make(e.du, e.dv, Depth ? e.dz : 0, 0);
    const v128_t start = wasm_i32x4_make(e.u, e.v, Depth ? e.z : 0, 0);
    if (t.lowerOnB) {
      bdx = e.dx, dB = steps;
      if (t.restart) bx = e.x, B = start;
    } else {
      adx = e.dx, dA = steps;
      if (t.restart) ax = e.x, A = start;
    }
  }

  // Walks rows first..last of one part; false when the triangle ends there.
  bool Part(int64_t first, int64_t last) {
    const DrawnRows rows = RowsToDraw(first, last, f.clipTop, f.clipBottom);
    if (rows.skip != 0) {
      const v128_t k = wasm_i32x4_splat(static_cast<int32_t>(rows.skip));
      ax = Add(ax, Mul(adx, rows.skip)), bx = Add(bx, Mul(bdx, rows.skip));
      A = wasm_i32x4_add(A, wasm_i32x4_mul(dA, k)), B = wasm_i32x4_add(B, wasm_i32x4_mul(dB, k));
    }
    for (int64_t r = rows.first; r <= rows.last; ++r) {
      Row(static_cast<int32_t>(r));
      ax = Add(ax, adx), bx = Add(bx, bdx);
      A = wasm_i32x4_add(A, dA), B = wasm_i32x4_add(B, dB);
    }
    if (rows.first <= rows.last) CurrentRow = static_cast<int32_t>(rows.last);
    return !rows.ends;
  }

  void Row(int32_t r) {
    int32_t xl = ax >> 16;
    const int32_t xr = bx >> 16;
    int32_t n = xr - xl;  // both are 16-bit integer parts
    if (n <= 0 || !f.ready) return;
    const v128_t whole = wasm_i32x4_sub(B, A);
    const Divider div(n);
    int32_t u = wasm_i32x4_extract_lane(A, 0), v = wasm_i32x4_extract_lane(A, 1);
    const int32_t du = div(wasm_i32x4_extract_lane(whole, 0)), dv = div(wasm_i32x4_extract_lane(whole, 1));
    int32_t z = 0, dz = 0;
    if constexpr (Depth) {
      z = wasm_i32x4_extract_lane(A, 2);
      dz = div(wasm_i32x4_extract_lane(whole, 2));
    }
    if (xl < f.clipLeft || xr - 1 > f.clipRight) {  // cut like ClipAndDraw
      if (xr < f.clipLeft || xl > f.clipRight) return;
      int64_t m = n;
      if (xl < f.clipLeft) {
        const int64_t k = static_cast<int64_t>(f.clipLeft) - xl;
        m -= k;
        const uint32_t skip = static_cast<uint32_t>(k);
        u = Add(u, Mul(du, skip)), v = Add(v, Mul(dv, skip)), z = Add(z, Mul(dz, skip));
        xl = f.clipLeft;
      }
      if (static_cast<int64_t>(xl) + m - 1 > f.clipRight) m = static_cast<int64_t>(f.clipRight) - xl + 1;
      if (m <= 0) return;
      n = static_cast<int32_t>(m);
    }
    const int64_t rowByte = RowOffset[r];
    uint8_t* out = f.target + rowByte + 4 * static_cast<int64_t>(xl);
    const SpanValues s{u, du, v, dv, z, dz, 0, 0};
    if constexpr (Depth) {
      uint8_t* depth = f.depth + (rowByte + 4 * static_cast<int64_t>(xl)) / 2;
      if (n >= kSimd128Min) DepthRun(out, depth, f.texture, n, u, du, v, dv, z, dz);
      else DepthPixelsUnbranched(out, depth, f.texture, n, s);
    } else {
      if (n >= kSimd128Min) TexturedRun(out, f.texture, n, u, du, v, dv);
      else TexturedPixels(out, f.texture, n, s);
    }
  }
};

template <bool Depth>
void WalkSimd128(const TriangleRows& t) {
  Simd128Walk<Depth> w(SurfaceOf<Depth ? Kind::Depth : Kind::Textured>());
  if (w.Part(t.upperFirst, t.upperLast)) {
    w.TakeLower(t);
    w.Part(t.lowerFirst, t.lowerLast);
  }
  w.Store();
}

}  // namespace

void TexturedSimd128(uint8_t* out, const uint32_t* tex, int32_t n, int32_t u, int32_t du, int32_t v, int32_t dv) {
  TexturedRun(out, tex, n, u, du, v, dv);
}

void DepthSimd128(uint8_t* out, uint8_t* depth, const uint32_t* tex, int32_t n, int32_t u, int32_t du, int32_t v,
                  int32_t dv, int32_t z, int32_t dz) {
  DepthRun(out, depth, tex, n, u, du, v, dv, z, dz);
}

void WalkTexturedSimd128(const TriangleRows& t) { WalkSimd128<false>(t); }
void WalkDepthSimd128(const TriangleRows& t) { WalkSimd128<true>(t); }

void FadeSimd128(uint8_t* out, const uint32_t* tex, int32_t n, int32_t u, int32_t du, int32_t v, int32_t dv, int step) {
  v128_t U = Lanes(u, du), V = Lanes(v, dv);
  const v128_t DU = wasm_i32x4_splat(Mul(du, 4)), DV = wasm_i32x4_splat(Mul(dv, 4));
  const v128_t steps = wasm_u8x16_splat(static_cast<uint8_t>(step));
  int32_t c = 0;
  for (; c + 4 <= n; c += 4) {
    uint8_t* p = out + 4 * c;
    wasm_v128_store(p, Toward(wasm_v128_load(p), Texels4(tex, Index(U, V)), steps));
    U = wasm_i32x4_add(U, DU);
    V = wasm_i32x4_add(V, DV);
  }
  u = wasm_i32x4_extract_lane(U, 0);
  v = wasm_i32x4_extract_lane(V, 0);
  for (; c < n; ++c) {
    Store32(out + 4 * c, FadeToward(Load32(out + 4 * c), tex[StandardIndex(u, v)], step));
    u = Add(u, du);
    v = Add(v, dv);
  }
}

void LitSimd128(uint8_t* out, int32_t n, int32_t i, int32_t di) {
  v128_t I = Lanes(i, di);
  const v128_t DI = wasm_i32x4_splat(Mul(di, 4));
  const v128_t top = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
  int32_t c = 0;
  for (; c + 4 <= n; c += 4) {
    uint8_t* p = out + 4 * c;
    const v128_t g = wasm_v128_and(wasm_u32x4_shr(I, 16), wasm_i32x4_splat(0xFF));
    wasm_v128_store(p, wasm_v128_or(wasm_v128_and(wasm_v128_load(p), top), wasm_i32x4_mul(g, wasm_i32x4_splat(0x010101))));
    I = wasm_i32x4_add(I, DI);
  }
  i = wasm_i32x4_extract_lane(I, 0);
  for (; c < n; ++c) {
    const uint32_t g = (static_cast<uint32_t>(i) >> 16) & 0xFFu;
    Store32(out + 4 * c, (Load32(out + 4 * c) & 0xFF000000u) | (g * 0x010101u));
    i = Add(i, di);
  }
}

}  // namespace vek_internal

#endif

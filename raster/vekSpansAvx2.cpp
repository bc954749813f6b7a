// Span kernels for processors with AVX2 (eight pixels per step) and row walks
// for processors with AVX-512 (sixteen). Lane k of the running values is the
// start plus k steps, and each step adds eight (sixteen) steps: wrapping
// 32-bit sums, so every pixel gets the value the one-by-one loop gives it.
// Selected at run time; other targets never call them.
#include "raster/vekSpanCore.h"

#if !defined(__x86_64__)
namespace vek_internal {
bool UseAvx2 = false;
bool UseAvx512 = false;
void WalkTexturedAvx512(const TriangleRows&) {}
void WalkDepthAvx512(const TriangleRows&) {}
}
#else
// GCC's AVX-512 headers trip this warning on their own helper variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace vek_internal {

namespace {
// Runs from a static initializer, so the processor model is read first.
bool Supports(bool avx512) {
  __builtin_cpu_init();
  if (!avx512) return __builtin_cpu_supports("avx2");
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}
}  // namespace

bool UseAvx2 = Supports(false);

namespace {

__attribute__((target("avx2"))) inline __m256i Lanes(int32_t start, int32_t step) {
  const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_add_epi32(_mm256_set1_epi32(start), _mm256_mullo_epi32(k, _mm256_set1_epi32(step)));
}

__attribute__((target("avx2"))) inline __m256i Index(__m256i u, __m256i v) {
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xFF00));
  const __m256i lo = _mm256_and_si256(_mm256_srli_epi32(u, 16), _mm256_set1_epi32(0xFF));
  return _mm256_or_si256(hi, lo);
}

// The texels at eight indices by plain loads, which cost less than a gather
// on the processors measured.
__attribute__((target("avx2"))) inline __m256i Texels8(const uint32_t* tex, __m256i index) {
  alignas(32) uint32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
  __m128i lo = _mm_cvtsi32_si128(static_cast<int>(tex[at[0]]));
  lo = _mm_insert_epi32(lo, static_cast<int>(tex[at[1]]), 1);
  lo = _mm_insert_epi32(lo, static_cast<int>(tex[at[2]]), 2);
  lo = _mm_insert_epi32(lo, static_cast<int>(tex[at[3]]), 3);
  __m128i hi = _mm_cvtsi32_si128(static_cast<int>(tex[at[4]]));
  hi = _mm_insert_epi32(hi, static_cast<int>(tex[at[5]]), 1);
  hi = _mm_insert_epi32(hi, static_cast<int>(tex[at[6]]), 2);
  hi = _mm_insert_epi32(hi, static_cast<int>(tex[at[7]]), 3);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

}  // namespace

__attribute__((target("avx2"))) void TexturedAvx2(uint8_t* out, const uint32_t* tex, int32_t n, int32_t u, int32_t du,
                                                  int32_t v, int32_t dv) {
  __m256i U = Lanes(u, du), V = Lanes(v, dv);
  const __m256i DU = _mm256_set1_epi32(Mul(du, 8)), DV = _mm256_set1_epi32(Mul(dv, 8));
  int32_t c = 0;
  for (; c + 8 <= n; c += 8) {
    const __m256i texel = Texels8(tex, Index(U, V));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * c), texel);
    U = _mm256_add_epi32(U, DU);
    V = _mm256_add_epi32(V, DV);
  }
  u = _mm256_cvtsi256_si32(U);
  v = _mm256_cvtsi256_si32(V);
  for (; c < n; ++c) {
    Store32(out + 4 * c, tex[StandardIndex(u, v)]);
    u = Add(u, du);
    v = Add(v, dv);
  }
}

__attribute__((target("avx2"))) void DepthAvx2(uint8_t* out, uint8_t* depth, const uint32_t* tex, int32_t n, int32_t u,
                                               int32_t du, int32_t v, int32_t dv, int32_t z, int32_t dz) {
  __m256i U = Lanes(u, du), V = Lanes(v, dv), Z = Lanes(z, dz);
  const __m256i DU = _mm256_set1_epi32(Mul(du, 8)), DV = _mm256_set1_epi32(Mul(dv, 8)), DZ = _mm256_set1_epi32(Mul(dz, 8));
  int32_t c = 0;
  for (; c + 8 <= n; c += 8) {
    // The depth integer part as a signed 16-bit value is z >> 16 itself.
    const __m256i z16 = _mm256_srai_epi32(Z, 16);
    const __m128i e16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + 2 * c));
    const __m256i e = _mm256_cvtepi16_epi32(e16);
    const __m256i fail = _mm256_cmpgt_epi32(z16, e);
    if (!_mm256_testc_si256(fail, _mm256_set1_epi32(-1))) {  // some pixel passes
      const __m256i keep = _mm256_blendv_epi8(z16, e, fail);
      const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(keep), _mm256_extracti128_si256(keep, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(depth + 2 * c), packed);
      const __m256i texel = Texels8(tex, Index(U, V));
      __m256i* p = reinterpret_cast<__m256i*>(out + 4 * c);
      _mm256_storeu_si256(p, _mm256_blendv_epi8(texel, _mm256_loadu_si256(p), fail));
    }
    U = _mm256_add_epi32(U, DU);
    V = _mm256_add_epi32(V, DV);
    Z = _mm256_add_epi32(Z, DZ);
  }
  if (c < n) {
    const SpanValues rest{_mm256_cvtsi256_si32(U), du, _mm256_cvtsi256_si32(V), dv, _mm256_cvtsi256_si32(Z), dz, 0, 0};
    DepthPixelsUnbranched(out + 4 * c, depth + 2 * c, tex, n - c, rest);
  }
}

// AVX-512 (F, BW, VL): sixteen pixels per step, and the masked loads and
// stores take the span's last pixels and short spans without a scalar tail.
// Only lanes of the span are written, and only depth entries of the span read.
bool UseAvx512 = Supports(true);

namespace {

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __mmask16 Remaining(int32_t left) {
  return left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
}

// The texels at sixteen indices by plain loads: for short spans cheaper
// than a gather, whose cost hardly depends on how many lanes it fetches.
// Lanes at and past `count` may hold anything (every index lies inside the
// texture, so they are read all the same when count is above 8).
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m128i Four(const uint32_t* tex, const uint32_t* at) {
  __m128i q = _mm_cvtsi32_si128(static_cast<int>(tex[at[0]]));
  q = _mm_insert_epi32(q, static_cast<int>(tex[at[1]]), 1);
  q = _mm_insert_epi32(q, static_cast<int>(tex[at[2]]), 2);
  return _mm_insert_epi32(q, static_cast<int>(tex[at[3]]), 3);
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i Texels(const uint32_t* tex, __m512i index, int32_t count) {
  alignas(64) uint32_t at[16];
  _mm512_store_si512(at, index);
  const __m128i q0 = Four(tex, at);
  if (count <= 4) return _mm512_castsi128_si512(q0);
  const __m256i h0 = _mm256_inserti128_si256(_mm256_castsi128_si256(q0), Four(tex, at + 4), 1);
  if (count <= 8) return _mm512_castsi256_si512(h0);
  const __m256i h1 = _mm256_inserti128_si256(_mm256_castsi128_si256(Four(tex, at + 8)), Four(tex, at + 12), 1);
  return _mm512_inserti64x4(_mm512_castsi256_si512(h0), h1, 1);
}

}  // namespace

namespace {

// The row walk with the edges' u, v (and z) held in vector registers: the
// span steps come from one vector division (see DivTrunc: the double
// quotient truncated is the integer one), the sixteen lanes' values from
// one multiply per quantity, and a span of up to sixteen pixels is one
// masked pass without a branch on its contents.
template <bool Depth>
struct Avx512Walk {
  Surface f;
  int32_t ax, bx, adx, bdx;
  __m128i A, B, dA, dB;  // u, v, z of each edge and their steps

  __attribute__((target("avx512f,avx512bw,avx512vl"))) explicit Avx512Walk(const Surface& surface) : f(surface) {
    ax = EdgeA.x, bx = EdgeB.x, adx = EdgeA.dx, bdx = EdgeB.dx;
    A = _mm_setr_epi32(EdgeA.u, EdgeA.v, Depth ? EdgeA.z : 0, 0);
    B = _mm_setr_epi32(EdgeB.u, EdgeB.v, Depth ? EdgeB.z : 0, 0);
    dA = _mm_setr_epi32(EdgeA.du, EdgeA.dv, Depth ? EdgeA.dz : 0, 0);
    dB = _mm_setr_epi32(EdgeB.du, EdgeB.dv, Depth ? EdgeB.dz : 0, 0);
  }

  __attribute__((target("avx512f,avx512bw,avx512vl"))) void Store() const {
    EdgeA.x = ax, EdgeB.x = bx;
    EdgeA.u = _mm_extract_epi32(A, 0), EdgeA.v = _mm_extract_epi32(A, 1);
    EdgeB.u = _mm_extract_epi32(B, 0), EdgeB.v = _mm_extract_epi32(B, 1);
    if constexpr (Depth) {
      EdgeA.z = _mm_extract_epi32(A, 2);
      EdgeB.z = _mm_extract_epi32(B, 2);
    }
  }

  // The short edge takes the lower part's steps (and start after a flat top).
  __attribute__((target("avx512f,avx512bw,avx512vl"))) void TakeLower(const TriangleRows& t) {
    const TEdgeSlot& e = t.lower;
    const __m128i steps = _mm_setr_epi32(e.du, e.dv, Depth ? e.dz : 0, 0);
    const __m128i start = _mm_setr_epi32(e.u, e.v, Depth ? e.z : 0, 0);
    if (t.lowerOnB) {
      bdx = e.dx, dB = steps;
      if (t.restart) bx = e.x, B = start;
    } else {
      adx = e.dx, dA = steps;
      if (t.restart) ax = e.x, A = start;
    }
  }

  // Walks rows first..last of one part; false when the triangle ends there.
  __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline bool Part(int64_t first, int64_t last) {
    const DrawnRows rows = RowsToDraw(first, last, f.clipTop, f.clipBottom);
    if (rows.skip != 0) {
      const __m128i k = _mm_set1_epi32(static_cast<int32_t>(rows.skip));
      ax = Add(ax, Mul(adx, rows.skip)), bx = Add(bx, Mul(bdx, rows.skip));
      A = _mm_add_epi32(A, _mm_mullo_epi32(dA, k)), B = _mm_add_epi32(B, _mm_mullo_epi32(dB, k));
    }
    for (int64_t r = rows.first; r <= rows.last; ++r) {
      Row(r);
      ax = Add(ax, adx), bx = Add(bx, bdx);
      A = _mm_add_epi32(A, dA), B = _mm_add_epi32(B, dB);
    }
    if (rows.first <= rows.last) CurrentRow = static_cast<int32_t>(rows.last);
    return !rows.ends;
  }

  __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void Row(int64_t r) {
    int32_t xl = ax >> 16;
    const int32_t xr = bx >> 16;
    int32_t n = xr - xl;  // both are 16-bit integer parts
    if (n <= 0 || !f.ready) return;
    const __m256d whole = _mm256_cvtepi32_pd(_mm_sub_epi32(B, A));
    const __m128i steps = _mm256_cvttpd_epi32(_mm256_div_pd(whole, _mm256_set1_pd(static_cast<double>(n))));
    __m128i start = A;
    if (xl < f.clipLeft || xr - 1 > f.clipRight) {  // cut like ClipAndDraw
      if (xr < f.clipLeft || xl > f.clipRight) return;
      int64_t m = n;
      if (xl < f.clipLeft) {
        const int64_t k = static_cast<int64_t>(f.clipLeft) - xl;
        m -= k;
        start = _mm_add_epi32(start, _mm_mullo_epi32(steps, _mm_set1_epi32(static_cast<int32_t>(k))));
        xl = f.clipLeft;
      }
      if (static_cast<int64_t>(xl) + m - 1 > f.clipRight) m = static_cast<int64_t>(f.clipRight) - xl + 1;
      if (m <= 0) return;
      n = static_cast<int32_t>(m);
    }
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i indexMask = _mm512_set1_epi32(0xFF00);
    const int64_t rowByte = RowOffset[r];
    uint8_t* out = f.target + rowByte + 4 * static_cast<int64_t>(xl);
    const __m512i s = _mm512_castsi128_si512(steps), a = _mm512_castsi128_si512(start);
    const __m512i du = _mm512_permutexvar_epi32(_mm512_set1_epi32(0), s), dv = _mm512_permutexvar_epi32(_mm512_set1_epi32(1), s);
    __m512i U = _mm512_add_epi32(_mm512_permutexvar_epi32(_mm512_set1_epi32(0), a), _mm512_mullo_epi32(lane, du));
    __m512i V = _mm512_add_epi32(_mm512_permutexvar_epi32(_mm512_set1_epi32(1), a), _mm512_mullo_epi32(lane, dv));
    const __m512i DU = _mm512_slli_epi32(du, 4), DV = _mm512_slli_epi32(dv, 4);
    if constexpr (Depth) {
      uint8_t* depth = f.depth + (rowByte + 4 * static_cast<int64_t>(xl)) / 2;
      const __m512i dz = _mm512_permutexvar_epi32(_mm512_set1_epi32(2), s);
      __m512i Z = _mm512_add_epi32(_mm512_permutexvar_epi32(_mm512_set1_epi32(2), a), _mm512_mullo_epi32(lane, dz));
      const __m512i DZ = _mm512_slli_epi32(dz, 4);
      for (int32_t c = 0; c < n; c += 16) {
        const __mmask16 m = Remaining(n - c);
        const __m512i z16 = _mm512_srai_epi32(Z, 16);
        const __m512i e = _mm512_cvtepi16_epi32(_mm256_maskz_loadu_epi16(m, depth + 2 * c));
        const __mmask16 pass = _mm512_mask_cmple_epi32_mask(m, z16, e);
        _mm256_mask_storeu_epi16(depth + 2 * c, pass, _mm512_cvtepi32_epi16(z16));
        const __m512i index = _mm512_ternarylogic_epi32(indexMask, _mm512_srli_epi32(V, 8), _mm512_srli_epi32(U, 16), 0xCA);
        _mm512_mask_storeu_epi32(out + 4 * c, pass, Texels(f.texture, index, n - c));
        U = _mm512_add_epi32(U, DU);
        V = _mm512_add_epi32(V, DV);
        Z = _mm512_add_epi32(Z, DZ);
      }
    } else {
      for (int32_t c = 0; c < n; c += 16) {
        const __mmask16 m = Remaining(n - c);
        const __m512i index = _mm512_ternarylogic_epi32(indexMask, _mm512_srli_epi32(V, 8), _mm512_srli_epi32(U, 16), 0xCA);
        // Whole steps of sixteen gather: measured a little faster there,
        // while the depth kind, whose texels wait on the depth test, and
        // shorter steps do better with plain loads.
        const __m512i texel = n - c >= 16 ? _mm512_i32gather_epi32(index, f.texture, 4) : Texels(f.texture, index, n - c);
        _mm512_mask_storeu_epi32(out + 4 * c, m, texel);
        U = _mm512_add_epi32(U, DU);
        V = _mm512_add_epi32(V, DV);
      }
    }
  }
};

template <bool Depth>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void WalkAvx512(const TriangleRows& t) {
  Avx512Walk<Depth> w(SurfaceOf<Depth ? Kind::Depth : Kind::Textured>());
  if (w.Part(t.upperFirst, t.upperLast)) {
    w.TakeLower(t);
    w.Part(t.lowerFirst, t.lowerLast);
  }
  w.Store();
}

}  // namespace

void WalkTexturedAvx512(const TriangleRows& t) { WalkAvx512<false>(t); }
void WalkDepthAvx512(const TriangleRows& t) { WalkAvx512<true>(t); }

}  // namespace vek_internal

#endif

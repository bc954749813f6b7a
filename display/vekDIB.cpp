/*
 * Owns the show's 32-bit frame and works on it. The constructor allocates a zeroed Width x Height
 * buffer and points ScreenBuffer, WorkBuffer and FrameBuffer at it. The pixel operations write
 * through WorkBuffer using the object's PixelCount and BytesPerLine, and Present passes Bits to
 * the installed hook. Brightness levels come from a compile-time table, while AVX2, SSE2 or
 * WebAssembly SIMD loops compute the same formula and a scalar loop finishes the pixels they
 * leave.
 */
#include "display/vekDIB.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "services/system/SystemCalls.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KELVRA_DIB_AVX2 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

uint32_t* ScreenBuffer = nullptr;
uint32_t* WorkBuffer = nullptr;
uint32_t* FrameBuffer = nullptr;

namespace {

// Built at compile time, so it is ready before any other unit starts.
struct TLevelTable {
  uint8_t Entry[65536] = {};
  constexpr TLevelTable() {
    for (int v = 0; v < 256; ++v) {
      for (int k = 0; k < 256; ++k) {
        // Below 128 the channel scales toward 0, and above it moves toward 255: v 200 at k 64
        // gives 100, at k 192 gives 200 + (64 * 55) / 128 = 227, and k 128 keeps v.
        int level = k < 128 ? (v * k) / 128 : v + ((k - 128) * (255 - v)) / 128;
        Entry[v * 256 + k] = static_cast<uint8_t>(level);
      }
    }
  }
};

constexpr TLevelTable kLevels{};

TPresentHook g_present;

}  // namespace

const uint8_t* const LevelTable = kLevels.Entry;

void SetPresentHook(TPresentHook Hook) { g_present = std::move(Hook); }

TvekDIB::TvekDIB(TWindowHandle WindowHandle, int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel)
    : Width(AWidth), Height(AHeight), BitsPerPixel(ABitsPerPixel) {
  // Wrapping products: absurd sizes are refused below, never overflowed.
  const uint32_t bytes = static_cast<uint32_t>(BitsPerPixel / 8);
  // For example, 320 x 200 at 32 bits gives 4 bytes, SizeInBytes 256000, BytesPerLine 1280 and
  // PixelCount 64000.
  SizeInBytes = static_cast<int32_t>(static_cast<uint32_t>(Width) * static_cast<uint32_t>(Height) * bytes);
  BytesPerLine = static_cast<int32_t>(bytes * static_cast<uint32_t>(Width));
  PixelCount = bytes != 0 ? static_cast<int32_t>(static_cast<uint32_t>(SizeInBytes) / bytes) : 0;

  // The check is computed in 64 bits: 30000 x 30000 x 4 passes INT32_MAX and sets EINVAL, as does
  // any depth but 32.
  const int64_t wanted = static_cast<int64_t>(Width) * Height * 4;
  if (Width <= 0 || Height <= 0 || BitsPerPixel != 32 || wanted > INT32_MAX) {
    ErrorCode = EINVAL;
  } else {
    // calloc leaves the frame black with a zero fourth byte.
    Bits = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(wanted), 1));
    if (Bits == nullptr) ErrorCode = ENOMEM;
  }
  if (ErrorCode == 0) {
    SetScreenBuffer(Bits);
    SetWorkBuffer(Bits);
    FrameBuffer = Bits;
    WindowDC = WindowHandle;
  } else {
    // On failure Bits stays null and the unit's buffer pointers are not touched.
    ShowMessage("Error on creating DIB screen! Error code: " + std::to_string(ErrorCode));
  }
}

TvekDIB::~TvekDIB() {
  // The unit's pointers are left as they are, like a deleted section's.
  std::free(Bits);
  Bits = nullptr;
}

void TvekDIB::SetScreenBuffer(uint32_t* Buffer) { ScreenBuffer = Buffer; }
void TvekDIB::SetWorkBuffer(uint32_t* Buffer) { WorkBuffer = Buffer; }

// PixelCount * 4 bytes is the whole frame, since only 32-bit frames are built.
void TvekDIB::ClearBuffer() { std::memset(WorkBuffer, 0, static_cast<size_t>(PixelCount) * 4); }

void TvekDIB::FillBuffer(uint32_t Value) {
  uint32_t* p = WorkBuffer;
  // Writes every pixel including its fourth byte, unlike ApplyLevel and the fade.
  for (int32_t i = 0; i < PixelCount; ++i) p[i] = Value;
}

#if defined(KELVRA_DIB_AVX2)
namespace {

// Eight pixels at a time where the processor has AVX2; returns how many
// pixels it did. Unpacking and packing stay within each 128-bit lane, so the
// pixel order comes back as it was.
__attribute__((target("avx2"))) int32_t ApplyLevelAvx2(uint8_t Level, const uint32_t* Source, uint32_t* Dest,
                                                       int32_t Count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i colours = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i all = _mm256_set1_epi16(255);
  const bool darken = Level < 128;
  // The table's formula is split by case: k is Level when darkening and Level - 128 when
  // brightening, so the 16-bit products stay at most 255 x 127 and never overflow.
  const __m256i k = _mm256_set1_epi16(static_cast<int16_t>(darken ? Level : Level - 128));
  int32_t i = 0;
  for (; i + 8 <= Count; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Source + i));
    // Widening each channel byte to 16 bits leaves room for the products; the pack later
    // saturates, though every result is already 0 to 255.
    __m256i lo = _mm256_unpacklo_epi8(p, zero);
    __m256i hi = _mm256_unpackhi_epi8(p, zero);
    if (darken) {
      lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, k), 7);
      hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, k), 7);
    } else {
      lo = _mm256_add_epi16(lo, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(all, lo), k), 7));
      hi = _mm256_add_epi16(hi, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(all, hi), k), 7));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dest + i),
                        _mm256_and_si256(_mm256_packus_epi16(lo, hi), colours));
  }
  return i;
}

bool HaveAvx2() {
  // Checked once; the static keeps the answer for later calls.
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

}  // namespace
#endif

// The level mapping and the fade run sixteen channel bytes at a time where
// SSE2 (or WebAssembly SIMD) is there. The vector form computes the level table's own formula, so
// the results are the table's to the byte; the fourth byte is written 0 by
// both forms of ApplyLevel and left alone by both forms of the fade.
void TvekDIB::ApplyLevel(uint8_t Level, const uint32_t* Source) {
  // Column Level of the table: entry v * 256 of it maps channel value v.
  const uint8_t* column = LevelTable + Level;
  uint32_t* dest = WorkBuffer;
  int32_t i = 0;
#if defined(KELVRA_DIB_AVX2)
  // AVX2 takes whole groups of eight, the SSE2 loop resumes at i, and the scalar loop finishes the
  // rest; with 64003 pixels AVX2 does 64000, SSE2 none and the scalar loop 3.
  if (HaveAvx2()) i = ApplyLevelAvx2(Level, Source, dest, PixelCount);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
  const __m128i all = _mm_set1_epi16(255);
  const bool darken = Level < 128;
  const __m128i k = _mm_set1_epi16(static_cast<int16_t>(darken ? Level : Level - 128));
  for (; i + 4 <= PixelCount; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + i));
    __m128i lo = _mm_unpacklo_epi8(p, zero);
    __m128i hi = _mm_unpackhi_epi8(p, zero);
    if (darken) {  // (v * k) div 128
      lo = _mm_srli_epi16(_mm_mullo_epi16(lo, k), 7);
      hi = _mm_srli_epi16(_mm_mullo_epi16(hi, k), 7);
    } else {  // v + ((k - 128) * (255 - v)) div 128
      lo = _mm_add_epi16(lo, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(all, lo), k), 7));
      hi = _mm_add_epi16(hi, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(all, hi), k), 7));
    }
    const __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), colours);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), out);
  }
#endif
#if defined(__wasm_simd128__)
  {
    const v128_t colours = wasm_i32x4_splat(0x00FFFFFF);
    const v128_t all = wasm_i16x8_splat(255);
    const bool darken = Level < 128;
    const v128_t k = wasm_i16x8_splat(static_cast<int16_t>(darken ? Level : Level - 128));
    for (; i + 4 <= PixelCount; i += 4) {
      const v128_t p = wasm_v128_load(Source + i);
      v128_t lo = wasm_u16x8_extend_low_u8x16(p);
      v128_t hi = wasm_u16x8_extend_high_u8x16(p);
      if (darken) {  // (v * k) div 128
        lo = wasm_u16x8_shr(wasm_i16x8_mul(lo, k), 7);
        hi = wasm_u16x8_shr(wasm_i16x8_mul(hi, k), 7);
      } else {  // v + ((k - 128) * (255 - v)) div 128
        lo = wasm_i16x8_add(lo, wasm_u16x8_shr(wasm_i16x8_mul(wasm_i16x8_sub(all, lo), k), 7));
        hi = wasm_i16x8_add(hi, wasm_u16x8_shr(wasm_i16x8_mul(wasm_i16x8_sub(all, hi), k), 7));
      }
      // Narrowing saturates signed 16-bit lanes into unsigned bytes, but every lane is already 0
      // to 255, so nothing clips.
      wasm_v128_store(dest + i, wasm_v128_and(wasm_u8x16_narrow_i16x8(lo, hi), colours));
    }
  }
#endif
  for (; i < PixelCount; ++i) {
    const uint32_t p = Source[i];
    // column[v << 8] is LevelTable[v * 256 + Level], the table entry for channel value v at this
    // level.
    const uint32_t b = column[(p & 0xFFu) << 8];
    const uint32_t g = column[((p >> 8) & 0xFFu) << 8];
    const uint32_t r = column[((p >> 16) & 0xFFu) << 8];
    dest[i] = b | (g << 8) | (r << 16);
  }
}

void TvekDIB::CopyRect(int32_t Rows, int32_t AWidth, int32_t DestOffset, int32_t SourceOffset,
                       const uint32_t* Source) {
  // Offsets are in bytes: pixel (20, 30) of a 320-wide frame is (30 * 320 + 20) * 4 = 38480.
  // Destination rows step by the frame's BytesPerLine, while source rows are packed AWidth pixels
  // apart.
  auto* dest = reinterpret_cast<uint8_t*>(WorkBuffer) + DestOffset;
  const auto* src = reinterpret_cast<const uint8_t*>(Source) + SourceOffset;
  const size_t rowBytes = static_cast<size_t>(AWidth) * 4;
  for (int32_t row = 0; row < Rows; ++row) {
    std::memcpy(dest, src, rowBytes);
    dest += BytesPerLine;
    src += rowBytes;
  }
}

void TvekDIB::FadeRectToward(uint8_t Step, int32_t Rows, int32_t AWidth, int32_t DestOffset,
                             int32_t SourceOffset, const uint32_t* Source) {
  auto* dest = reinterpret_cast<uint8_t*>(WorkBuffer) + DestOffset;
  const auto* src = reinterpret_cast<const uint8_t*>(Source) + SourceOffset;
  const int step = Step;
#if defined(__SSE2__)
  const __m128i steps = _mm_set1_epi8(static_cast<char>(Step));
  const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
#endif
#if defined(__wasm_simd128__)
  const v128_t steps = wasm_u8x16_splat(Step);
  const v128_t colours = wasm_i32x4_splat(0x00FFFFFF);
#endif
  // Each colour channel moves at most Step toward the source's value and stops on it: destination
  // 100 toward 110 at Step 4 becomes 104, and 108 becomes 110.
  for (int32_t row = 0; row < Rows; ++row) {
    int32_t x = 0;
#if defined(__SSE2__)
    // Up: the smaller of d + Step (saturated) and t; down: the larger of
    // d - Step (saturated) and t.
    for (; x + 4 <= AWidth; x += 4) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + x * 4));
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
      // Saturating adds and subtracts keep d from wrapping: d 2, Step 4 and target 0 give max(0,
      // 0) = 0 instead of 254.
      const __m128i up = _mm_min_epu8(_mm_adds_epu8(d, steps), t);
      const __m128i down = _mm_max_epu8(_mm_subs_epu8(d, steps), t);
      // Lanes where d is at or above t take the downward result and the others the upward one;
      // equal lanes end at t either way.
      const __m128i atOrAbove = _mm_cmpeq_epi8(_mm_max_epu8(d, t), d);
      __m128i moved = _mm_or_si128(_mm_and_si128(atOrAbove, down), _mm_andnot_si128(atOrAbove, up));
      // The colours mask keeps d's fourth byte as it was.
      moved = _mm_or_si128(_mm_and_si128(colours, moved), _mm_andnot_si128(colours, d));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + x * 4), moved);
    }
#endif
#if defined(__wasm_simd128__)
    for (; x + 4 <= AWidth; x += 4) {  // as the SSE2 loop above
      const v128_t d = wasm_v128_load(dest + x * 4);
      const v128_t t = wasm_v128_load(src + x * 4);
      const v128_t up = wasm_u8x16_min(wasm_u8x16_add_sat(d, steps), t);
      const v128_t down = wasm_u8x16_max(wasm_u8x16_sub_sat(d, steps), t);
      const v128_t atOrAbove = wasm_i8x16_eq(wasm_u8x16_max(d, t), d);
      // bitselect takes down where the mask is set and up elsewhere, matching the SSE2 and/or
      // pair.
      const v128_t moved = wasm_v128_bitselect(down, up, atOrAbove);
      wasm_v128_store(dest + x * 4, wasm_v128_bitselect(moved, d, colours));
    }
#endif
    for (; x < AWidth; ++x) {
      uint8_t* d = dest + x * 4;
      const uint8_t* t = src + x * 4;
      for (int c = 0; c < 3; ++c) {  // blue, green, red; the fourth byte stays
        const int dv = d[c];
        const int tv = t[c];
        if (dv < tv) {
          d[c] = static_cast<uint8_t>(dv + step > tv ? tv : dv + step);
        } else {
          d[c] = static_cast<uint8_t>(dv - step < tv ? tv : dv - step);
        }
      }
    }
    dest += BytesPerLine;
    // The source advances by its packed row width, not the frame's.
    src += static_cast<size_t>(AWidth) * 4;
  }
}

bool TvekDIB::Present() {
  // The hook receives Bits, which the pixel operations reach only while WorkBuffer points at it.
  if (!g_present) return true;
  return g_present(WindowDC, Bits, Width, Height, BitsPerPixel, BytesPerLine);
}

std::vector<uint32_t> EnlargeImage(const uint32_t* Source, int32_t Width, int32_t Height, int32_t Factor) {
  // Returns empty for a null source or any size or factor below 1.
  if (Source == nullptr || Width <= 0 || Height <= 0 || Factor <= 0) return {};
  const size_t outWidth = static_cast<size_t>(Width) * static_cast<size_t>(Factor);
  std::vector<uint32_t> out(outWidth * static_cast<size_t>(Height) * static_cast<size_t>(Factor));
  uint32_t* row = out.data();
  for (int32_t y = 0; y < Height; ++y) {
    const uint32_t* src = Source + static_cast<size_t>(y) * static_cast<size_t>(Width);
    for (int32_t x = 0; x < Width; ++x) std::fill_n(row + static_cast<size_t>(x) * Factor, Factor, src[x]);
    // The first output row of each block is built pixel by pixel, then copied Factor - 1 times
    // below it: source row a b at Factor 3 becomes a a a b b b on three rows, a 6 x 3 result.
    for (int32_t copy = 1; copy < Factor; ++copy) std::copy_n(row, outWidth, row + outWidth * copy);
    row += outWidth * static_cast<size_t>(Factor);
  }
  return out;
}

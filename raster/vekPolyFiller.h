// vekPolyFiller: the software rasterizer. One program-wide drawing state,
// textured triangles drawn one at a time into a 32-bit target, clipped per
// row to an inclusive rectangle, plus two pixel utilities for the shell.
#pragma once

#include <cstdint>
#include <vector>

// One projected vertex: whole pixels, whole texels, depth in whole units.
struct TPolyVertex {
  int32_t x;
  int32_t y;
  int32_t z;          // read only by the depth-buffered mode
  int32_t u;
  int32_t v;
  int32_t intensity;  // read only by the lit mode
  int32_t spare1;
  int32_t spare2;
};

// A render-mode entry point: draws the triangle in PolyFace.
using TDrawRoutine = void (*)();
// A span routine: draws one row of the triangle being walked.
using TSpanRoutine = void (*)(int32_t row);

// The polygon record the engine hands over; copied as a whole.
struct TPolyFace {
  TPolyVertex Vertex[3];
  const uint32_t* Texture;
  int32_t Tag;  // carried through, never read here
  TDrawRoutine Draw;
};

// Rows of the tallest frame (7680 x 4320).
constexpr int kMaxRows = 4320;

// ---- program-wide state (zero or null at start unless a default is given)
extern int32_t RowOffset[kMaxRows];         // byte offset of target row i
extern int32_t TextureRowOffset[kMaxRows];  // byte offset of wide-texture row i
extern int32_t LineBytes;
extern uint32_t* TargetBuffer;
extern int16_t* DepthBuffer;
// Where threads share the drawing (a band of rows each), the state below
// is each thread's own; a build without threads (the page's WebAssembly,
// which has no atomics for thread-local storage) keeps it plain.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define KELVRA_THREAD_STATE
#else
#define KELVRA_THREAD_STATE thread_local
#endif

// The drawing state of one triangle is each thread's own (thread_local):
// several threads may draw the same faces, each into its own band of rows.
extern KELVRA_THREAD_STATE const uint32_t* TextureBuffer;
extern int32_t ClipTop, ClipBottom, ClipLeft, ClipRight;  // inclusive: 0,199,0,319
extern uint8_t FadeStep;                                   // 50
extern int32_t LightBase;                                  // 50
extern KELVRA_THREAD_STATE TSpanRoutine SpanRoutine;
extern KELVRA_THREAD_STATE TSpanRoutine ClippedSpanRoutine;
extern KELVRA_THREAD_STATE TPolyFace PolyFace;  // input: the engine fills it before each draw call
extern KELVRA_THREAD_STATE TPolyFace WorkFace;  // the draw routine's own sorted copy

// Edge state of the triangle being walked. After the side decision slot A is
// the left edge and slot B the right one. Accumulators and steps are 16.16.
struct TEdgeSlot {
  int32_t x, dx;
  int32_t u, du;
  int32_t v, dv;
  int32_t z, dz;  // depth mode only
  int32_t i, di;  // lit mode only
};
extern KELVRA_THREAD_STATE TEdgeSlot EdgeA, EdgeB;
extern KELVRA_THREAD_STATE int32_t CurrentRow;
extern KELVRA_THREAD_STATE bool LongEdgeLeft;
extern KELVRA_THREAD_STATE bool NeedsClip;

// ---- bands: a frame drawn by several threads at once. Each thread draws
// every face in the same order, clipped to its own band of rows, so the
// frame is the same for any number of threads.
// The rows this thread draws, inclusive, within the clip rectangle (which
// alone decides whether a face needs clipping); all rows by default.
extern KELVRA_THREAD_STATE int32_t BandTop, BandBottom;
using TBandTask = void (*)(int32_t Band, void* Context);
// Runs Task(0, Context) .. Task(Threads - 1, Context) at once and returns
// when all are done.
using TBandRunner = void (*)(TBandTask Task, void* Context);
// Null (or Threads 1): the frame's own thread draws alone.
void SetBandRunner(TBandRunner Runner, int32_t Threads);
int32_t BandThreads();
// Task for every band, through the runner when there is one.
void RunBands(TBandTask Task, void* Context);
// Makes this thread's band Band of Bands equal bands of the clip
// rectangle's rows; ClearBand gives it every row again.
void SetBand(int32_t Band, int32_t Bands);
void ClearBand();

// Geometry kept for the bounds of the wide texture and of DrawSprite:
// Width and Height as last given to SetScreenGeometry (Height capped to kMaxRows).
extern int32_t TargetWidth, TargetHeight;
// The wide texture: WideRows rows, WideColumns 32-bit texels per row,
// fixed whenever SetScreenGeometry fills the row tables.
extern int32_t WideRows, WideColumns;

// ---- set-up
void SetScreenGeometry(int32_t Width, int32_t Height, int32_t BitsPerPixel, int32_t LinePitch);
void SetTargetBuffer(uint32_t* Buffer);
void SetDepthBuffer(int16_t* Buffer);
void SetClipRect(int32_t Top, int32_t Bottom, int32_t Left, int32_t Right);
void SetTexture(const uint32_t* Texture);

// ---- render-mode entry points (read PolyFace)
void DrawTextured();
void DrawTexturedFade();
void DrawTexturedWide();
void DrawLit();
void DrawTexturedDepth();
void DrawNothing();

// ---- triangle set-ups (read PolyFace)
void FillTriangle();
void FillTriangleDepth();
void FillTriangleLit();
bool NeedsClipping(const TPolyFace& Face);

// ---- span routines
void SpanTextured(int32_t row);
void SpanTexturedClipped(int32_t row);
void SpanFade(int32_t row);
void SpanFadeClipped(int32_t row);
void SpanWide(int32_t row);
void SpanWideClipped(int32_t row);
void SpanDepth(int32_t row);
void SpanDepthClipped(int32_t row);
void SpanLit(int32_t row);

// ---- pixel utilities for the shell
// Row Row of Dest (Width pixels) from 3*Width source bytes b0,b1,b2 -> b0 + 256 b1 + 65536 b2.
void ConvertScanline(int32_t Width, int32_t Row, uint32_t* Dest, const uint8_t* Source);
// Sprite: u16 w, u16 h, then w*h 32-bit pixels; 0 is transparent.
void DrawSprite(const uint8_t* Sprite, int32_t Top, int32_t Left);
// Sprite enlarged Factor times (nearest neighbour), in the same format, held
// in 32-bit words; empty when Sprite is null or the result would not fit
// the format's 16-bit sizes.
std::vector<uint32_t> EnlargeSprite(const uint8_t* Sprite, int32_t Factor);

/*
 * Saves every program-wide setting the engines and the rasterizer share and puts it back later.
 * The guard's constructor copies each global into a heap TEngineState, and its destructor copies
 * each one back, so a second engine run inside the guard's scope can change any of them freely.
 * The guard should be created before that engine touches anything and destroyed after it is done.
 * Copying is deleted, so each saved record is restored exactly once.
 */
#include "engine/vek3DeState.h"

#include <algorithm>
#include <iterator>

#include "engine/vek3De.h"
#include "raster/vekPolyFiller.h"

// One field for each global that Exchange moves; a new shared global needs both a field here and a
// Move line below.
struct TEngineState {
  int32_t RowOffset[kMaxRows];
  int32_t TextureRowOffset[kMaxRows];
  int32_t LineBytes;
  uint32_t* TargetBuffer;
  int16_t* DepthBuffer;
  const uint32_t* TextureBuffer;
  int32_t ClipTop, ClipBottom, ClipLeft, ClipRight;
  uint8_t FadeStep;
  int32_t LightBase;
  TSpanRoutine SpanRoutine, ClippedSpanRoutine;
  int32_t TargetWidth, TargetHeight, WideRows, WideColumns;
  TEngineList CurrentList;
  TCameraView CurrentView;
  T3DObject CurrentObject;
  TSortRoutine SortRoutine;
  TSortEntry* SortCursor;
  TPolyFace* FaceCursor;
  int32_t ViewTop, ViewBottom, ViewLeft, ViewRight;
  int32_t LightX, LightY, LightZ;
  bool DrawAll;
};

namespace {

// Copies every field one way or the other: Keep true from the program's
// state into S, false back.
void Exchange(TEngineState& S, bool Keep) {
  // The same call list serves both directions; Keep picks which side is the target.
  const auto Move = [Keep](auto& Program, auto& Kept) {
    if (Keep)
      Kept = Program;
    else
      Program = Kept;
  };
  if (Keep) {
    // The row tables are arrays, which cannot be assigned, so they are copied element by element.
    std::copy(std::begin(::RowOffset), std::end(::RowOffset), S.RowOffset);
    std::copy(std::begin(::TextureRowOffset), std::end(::TextureRowOffset), S.TextureRowOffset);
  } else {
    std::copy(std::begin(S.RowOffset), std::end(S.RowOffset), ::RowOffset);
    std::copy(std::begin(S.TextureRowOffset), std::end(S.TextureRowOffset), ::TextureRowOffset);
  }
  Move(::LineBytes, S.LineBytes);
  Move(::TargetBuffer, S.TargetBuffer);
  Move(::DepthBuffer, S.DepthBuffer);
  Move(::TextureBuffer, S.TextureBuffer);
  Move(::ClipTop, S.ClipTop);
  Move(::ClipBottom, S.ClipBottom);
  Move(::ClipLeft, S.ClipLeft);
  Move(::ClipRight, S.ClipRight);
  Move(::FadeStep, S.FadeStep);
  Move(::LightBase, S.LightBase);
  Move(::SpanRoutine, S.SpanRoutine);
  Move(::ClippedSpanRoutine, S.ClippedSpanRoutine);
  Move(::TargetWidth, S.TargetWidth);
  Move(::TargetHeight, S.TargetHeight);
  Move(::WideRows, S.WideRows);
  Move(::WideColumns, S.WideColumns);
  Move(::CurrentList, S.CurrentList);
  Move(::CurrentView, S.CurrentView);
  Move(::CurrentObject, S.CurrentObject);
  Move(::SortRoutine, S.SortRoutine);
  Move(::SortCursor, S.SortCursor);
  Move(::FaceCursor, S.FaceCursor);
  Move(::ViewTop, S.ViewTop);
  Move(::ViewBottom, S.ViewBottom);
  Move(::ViewLeft, S.ViewLeft);
  Move(::ViewRight, S.ViewRight);
  Move(::LightX, S.LightX);
  Move(::LightY, S.LightY);
  Move(::LightZ, S.LightZ);
  Move(::DrawAll, S.DrawAll);
}

}  // namespace

// Captures the state at construction.
TEngineStateGuard::TEngineStateGuard() : Kept(std::make_unique<TEngineState>()) { Exchange(*Kept, true); }

// Restores everything, including the current list, view, object and cursors, as it was at
// construction.
TEngineStateGuard::~TEngineStateGuard() { Exchange(*Kept, false); }

// The span routines: one row each, installed by the render-mode entry points.
// The clipped and unclipped forms share one frame; the unclipped form only
// skips the cut when the span lies inside the clip rectangle.
#include "raster/vekPolyFiller.h"
#include "raster/vekSpanCore.h"

using vek_internal::Kind;
using vek_internal::SpanRow;

void SpanTextured(int32_t row) { SpanRow<Kind::Textured>(row); }
void SpanTexturedClipped(int32_t row) { SpanRow<Kind::Textured>(row); }
void SpanFade(int32_t row) { SpanRow<Kind::Fade>(row); }
void SpanFadeClipped(int32_t row) { SpanRow<Kind::Fade>(row); }
void SpanWide(int32_t row) { SpanRow<Kind::Wide>(row); }
void SpanWideClipped(int32_t row) { SpanRow<Kind::Wide>(row); }
void SpanDepth(int32_t row) { SpanRow<Kind::Depth>(row); }
void SpanDepthClipped(int32_t row) { SpanRow<Kind::Depth>(row); }
void SpanLit(int32_t row) { SpanRow<Kind::Lit>(row); }

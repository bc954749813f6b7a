// Face pass, visibility tests, light, depth ordering and drawing.
#include <utility>

#include "engine/vek3DePipeline.h"

// The sign of the screen-space cross product of edges (v1 - v0) and (v2 - v0) decides the facing,
// and a zero area counts as front-facing; e.g. (0,0),(0,10),(10,0) gives t = 10*10 - 0*0 = 100, so
// it is kept, while (0,0),(10,0),(0,10) gives -100. The products wrap in 32 bits, so very large
// coordinates can flip the sign.
bool FrontFacing(const TPolyVertex* Tri) {
  const int32_t t = WrapSub(WrapMul(WrapSub(Tri[1].y, Tri[0].y), WrapSub(Tri[2].x, Tri[0].x)),
                            WrapMul(WrapSub(Tri[2].y, Tri[0].y), WrapSub(Tri[1].x, Tri[0].x)));
  return t >= 0;
}

namespace {

// Bits 1, 2, 4 and 8 mark above, below, left of and right of the View rectangle; a corner exactly
// on an edge gets no bit.
inline uint32_t OutCode(const TPolyVertex& v) {
  uint32_t code = 0;
  if (v.y < ViewTop) code |= 1;
  if (v.y > ViewBottom) code |= 2;
  if (v.x < ViewLeft) code |= 4;
  if (v.x > ViewRight) code |= 8;
  return code;
}

}  // namespace

bool OffScreen(const TPolyVertex* Tri) {
  // Only a side shared by all three corners rejects the face; e.g. codes 5, 4 and 6 AND to 4 (all
  // left). A triangle whose corners lie off different sides (codes 1, 2, 0) gives 0 and is kept.
  return (OutCode(Tri[0]) & OutCode(Tri[1]) & OutCode(Tri[2])) != 0;
}

// The corner's offset from the light is normalised, dotted with E and scaled by 1 -
// dist/kLightRange; e.g. a corner 100 units along x from the light with E = (200,0,0) gives 200 *
// 0.8 = 160.
int32_t CornerIntensity(int32_t x, int32_t y, int32_t z, const TTriple& E) {
  const int32_t dx = WrapSub(x, LightX);
  const int32_t dy = WrapSub(y, LightY);
  const int32_t dz = WrapSub(z, LightZ);
  const int32_t q = WrapAdd(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy)), WrapMul(dz, dz));
  // A negative q (wrapped) gives NaN, and dist 0 gives 0/0: both end as 0.
  const double dist = std::sqrt(static_cast<double>(q));
  const float dirX = static_cast<float>(static_cast<double>(dx) / dist);
  const float dirY = static_cast<float>(static_cast<double>(dy) / dist);
  const float dirZ = static_cast<float>(static_cast<double>(dz) / dist);
  const float atten = static_cast<float>(1.0 - dist / static_cast<double>(kLightRange));
  const double lit = (static_cast<double>(E.x) * dirX + static_cast<double>(E.y) * dirY +
                      static_cast<double>(E.z) * dirZ) *
                     static_cast<double>(atten);
  if (std::isnan(lit)) return 0;
  const int32_t i = RoundToInt32(lit);
  // Negative light clamps to 0, and only the low 8 bits are kept, so 300 comes out as 44.
  return i < 0 ? 0 : (i & 255);
}

// Faces are 1-based corner indices into ScreenVertices; each face whose three depths lie in
// kNearDepth..kFarDepth is copied into WorkTriangle and culled, then gets a sort entry and a face
// record at the frame's two cursors.
void FacePass() {
  const T3DObject& o = CurrentObject;
  const TTriple* faces = o.Faces;
  const TTriple* screen = o.ScreenVertices;
  if (faces == nullptr || screen == nullptr) return;
  const int32_t mode = o.FaceMode;
  // Modes 5 and 8 texture from TexCoords, the other modes from EnvCoords; only modes 5 and up copy
  // u and v, and only 8 and up compute light.
  const TTriple* uvSource = (mode == 5 || mode == 8) ? o.TexCoords : o.EnvCoords;
  const bool withUV = mode >= 5 && uvSource != nullptr;
  const bool lit = mode >= 8 && o.EnvCoords != nullptr;
  const int32_t bias = o.DepthBias;
  const bool drawAll = DrawAll;

  for (int32_t f = 0; f < o.FaceCount; ++f) {
    const int32_t corners[3] = {faces[f].x - 1, faces[f].y - 1, faces[f].z - 1};
    int32_t key = 0;
    bool usable = true;
    for (int k = 0; k < 3; ++k) {
      const int32_t i = corners[k];
      TPolyVertex& w = WorkTriangle[k];
      w.x = screen[i].x;
      w.y = screen[i].y;
      const int32_t z = screen[i].z;
      // A face with any corner out of depth range is dropped before its key is complete.
      if (z < kNearDepth || z > kFarDepth) {
        usable = false;
        break;
      }
      w.z = z;
      // The key sums (z + bias) over the three corners; depths 100, 200 and 300 with bias 10 give
      // 630.
      key = WrapAdd(key, WrapAdd(z, bias));
      if (withUV) {
        w.u = uvSource[i].x;
        w.v = uvSource[i].y;
      }
    }
    if (!usable) continue;
    // DrawAll turns off both the back-face test and the off-screen test.
    if (!drawAll && (!FrontFacing(WorkTriangle) || OffScreen(WorkTriangle))) continue;
    // Full only when a record grew after Prepare; such faces are not drawn.
    if (CurrentList.DrawnFaces >= CurrentList.FaceCapacity) continue;

    // Each entry points at the record about to be filled at FaceCursor, so SortCursor and
    // FaceCursor must advance together.
    SortCursor->Key = key;
    SortCursor->Face = FaceCursor;
    ++SortCursor;
    if (lit) {
      for (int k = 0; k < 3; ++k) {
        TPolyVertex& w = WorkTriangle[k];
        w.intensity = CornerIntensity(w.x, w.y, w.z, o.EnvCoords[corners[k]]);
      }
    }
    TPolyFace& rec = *FaceCursor;
    rec.Vertex[0] = WorkTriangle[0];
    rec.Vertex[1] = WorkTriangle[1];
    rec.Vertex[2] = WorkTriangle[2];
    rec.Texture = o.Texture;
    rec.Tag = o.Tag;
    rec.Draw = o.DrawRoutine;
    ++FaceCursor;
    ++CurrentList.DrawnFaces;
  }
}

namespace {

// Hoare partition around the middle entry; the smaller side recurses and
// the larger one loops, so the depth stays logarithmic. Sorting the two
// disjoint sides in either order gives the same result.
template <typename Before>
void QuickSort(TSortEntry* a, int32_t lo, int32_t hi, Before before) {
  while (lo < hi) {
    int32_t i = lo, j = hi;
    // The pivot is the key's value, not its position, so the swaps below cannot move it.
    const int32_t pivot = a[lo + (hi - lo) / 2].Key;
    do {
      while (before(a[i].Key, pivot)) ++i;
      while (before(pivot, a[j].Key)) --j;
      if (i <= j) {
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recursing into the smaller side keeps the stack depth logarithmic.
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(a, lo, j, before);
      lo = i;
    } else {
      if (i < hi) QuickSort(a, i, hi, before);
      hi = j;
    }
  }
}

}  // namespace

void SortFarFirst(TSortEntry* Entries, int32_t Low, int32_t High) {
  // Larger keys come first, so the largest depth sums are drawn first.
  QuickSort(Entries, Low, High, [](int32_t a, int32_t b) { return a > b; });
}

void SortNearFirst(TSortEntry* Entries, int32_t Low, int32_t High) {
  QuickSort(Entries, Low, High, [](int32_t a, int32_t b) { return a < b; });
}

namespace {

void DrawSortedFaces() {
  const int32_t n = CurrentList.DrawnFaces;
  for (int32_t e = 0; e < n; ++e) {
    // Each face is copied into the global PolyFace before its Draw routine runs; a face without a
    // routine is skipped.
    PolyFace = *CurrentList.SortList[e].Face;
    if (PolyFace.Draw != nullptr) PolyFace.Draw();
  }
}

// One thread's share of the frame: every face, clipped to its band.
void DrawBand(int32_t Band, void* /*Context*/) {
  // Every band thread walks the whole sorted list; SetBand restricts the output to its band, and
  // ClearBand lifts that restriction again.
  SetBand(Band, BandThreads());
  DrawSortedFaces();
  ClearBand();
}

}  // namespace

void DrawFrame() {
  const int32_t n = CurrentList.DrawnFaces;
  if (n <= 0) return;
  // Without a SortRoutine the faces are drawn in the order FacePass appended them.
  if (SortRoutine != nullptr) SortRoutine(CurrentList.SortList, 0, n - 1);
  if (BandThreads() > 1)
    RunBands(DrawBand, nullptr);
  else
    DrawSortedFaces();
}

// The engine object: tables, object list, frame buffers and the order of
// work of one frame.
#include "engine/vek3De.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/vek3DePipeline.h"

// ---- engine-wide state
TEngineList CurrentList{};
TCameraView CurrentView{};
T3DObject CurrentObject{};
TSortRoutine SortRoutine = nullptr;
TSortEntry* SortCursor = nullptr;
TPolyFace* FaceCursor = nullptr;
int32_t FineSin[kFineAngles];
int32_t FineCos[kFineAngles];
int32_t ViewTop = 0, ViewBottom = 0, ViewLeft = 0, ViewRight = 0;
int32_t LightX = 0, LightY = 0, LightZ = -150;
bool DrawAll = false;
TPolyVertex WorkTriangle[3]{};

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// llrint rounds to nearest in the current rounding mode, which by default sends halves to even.
int32_t RoundTable(long double v) { return static_cast<int32_t>(std::llrint(v)); }

}  // namespace

Tvek3D::Tvek3D(int32_t Width, int32_t Height, int32_t BitsPerPixel, int32_t Top, int32_t Bottom,
               int32_t Left, int32_t Right)
    : TEngineList{}, View{}, SinTable{}, CosTable{}, Width(Width), Height(Height),
      BitsPerPixel(BitsPerPixel) {
  ViewTop = Top;
  ViewBottom = Bottom;
  ViewLeft = Left;
  ViewRight = Right;
  SetScreenGeometry(Width, Height, BitsPerPixel, WrapMul(BitsPerPixel / 8, Width));
  SetClipRect(Top, Bottom, Left, Right);

  for (int i = 0; i < 360; ++i) {
    const long double a = (static_cast<long double>(i) * kPi) / 180.0L;
    // Whole degrees are scaled by 128: CosTable[60] = 64, SinTable[90] = 128, CosTable[180] =
    // -128.
    CosTable[i] = RoundTable(std::cos(a) * 128.0L);
    SinTable[i] = RoundTable(std::sin(a) * 128.0L);
  }
  // The fine tables are the same for every engine; extended-precision trig
  // is slow where long double is emulated, so they are computed once.
  static bool fineTablesReady = false;
  if (!fineTablesReady) {
    for (int i = 0; i < kFineAngles; ++i) {
      // Index i is i / 100 degrees scaled by 1024: FineSin[3000] = sin 30 degrees x 1024 = 512.
      const long double a = ((static_cast<long double>(i) / 100.0L) * kPi) / 180.0L;
      FineCos[i] = RoundTable(std::cos(a) * 1024.0L);
      FineSin[i] = RoundTable(std::sin(a) * 1024.0L);
    }
    fineTablesReady = true;
  }
  // Focal is 400, with the camera at the origin and all angles 0.
  View = TCameraView{400, 0, 0, 0, 0, 0, 0};
}

Tvek3D::~Tvek3D() = default;

void Tvek3D::AddObject(T3DObject* Obj, uint8_t RenderType, const uint32_t* Texture, int32_t Tag) {
  struct TRenderType {
    int32_t FaceMode;
    TDrawRoutine Draw;
  };
  // Indexed by RenderType: types 1 and 2, 3 and 4, 5 and 6, 7 and 8 share a draw routine and
  // differ only in FaceMode; type 0 draws nothing.
  static const TRenderType kRenderTypes[9] = {
      {0, DrawNothing},      {5, DrawTextured},      {6, DrawTextured},
      {5, DrawTexturedFade}, {6, DrawTexturedFade},  {5, DrawTexturedWide},
      {6, DrawTexturedWide}, {8, DrawLit},           {9, DrawLit},
  };
  Obj->Texture = Texture;
  Obj->Tag = Tag;
  // A type above 8 leaves the record's FaceMode and DrawRoutine as they were.
  if (RenderType <= 8) {
    Obj->FaceMode = kRenderTypes[RenderType].FaceMode;
    Obj->DrawRoutine = kRenderTypes[RenderType].Draw;
  }
  // Prepare sizes its face buffers from TotalFaces, so objects added after Prepare are not counted
  // in them until Prepare runs again.
  TotalFaces = WrapAdd(TotalFaces, Obj->FaceCount);
  TotalVertices = WrapAdd(TotalVertices, Obj->VertexCount);

  // Nodes are appended at the tail and freed by Clear, while the record itself stays the caller's.
  auto* node = new TObjectNode{Obj, nullptr, nullptr};
  if (FirstNode == nullptr) {
    FirstNode = LastNode = node;
    NodeCount = 1;
  } else {
    node->Prev = LastNode;
    LastNode->Next = node;
    LastNode = node;
    ++NodeCount;
  }
}

void Tvek3D::Prepare(bool UseZBuffer, bool DrawAllFaces) {
  // A second Prepare replaces the buffers of the first.
  delete[] SortList;
  delete[] FaceList;
  delete[] ZBuffer;
  ZBuffer = nullptr;

  // A negative total gives empty buffers.
  FaceCapacity = std::max(TotalFaces, 0);
  SortList = new TSortEntry[static_cast<size_t>(FaceCapacity)]();
  FaceList = new TPolyFace[static_cast<size_t>(FaceCapacity)]();
  this->UseZBuffer = UseZBuffer;
  if (UseZBuffer) {
    int64_t entries =
        Width > 0 && Height > 0 ? static_cast<int64_t>(Width) * static_cast<int64_t>(Height) : 0;
    if (entries > INT32_MAX / 2) entries = 0;  // beyond any frame the rasterizer can address
    // Each entry takes two bytes, and ZBufferWords counts 4-byte words: 320 x 200 gives 64000
    // entries, 128000 bytes and 32000 words.
    ZBufferBytes = static_cast<int32_t>(entries * 2);
    ZBufferWords = static_cast<int32_t>(entries / 2);
    ZBuffer = new int16_t[static_cast<size_t>(entries)]();
    for (TObjectNode* n = FirstNode; n != nullptr; n = n->Next) {
      T3DObject* o = n->Obj;
      // Only objects already added are switched: modes 5 and 6 get the depth-tested textured
      // routine, and the lit modes 8 and 9 draw nothing.
      if (o->FaceMode == 5 || o->FaceMode == 6) o->DrawRoutine = DrawTexturedDepth;
      if (o->FaceMode == 8 || o->FaceMode == 9) o->DrawRoutine = DrawNothing;
    }
    SetDepthBuffer(ZBuffer);
    SortRoutine = SortNearFirst;
  } else {
    SortRoutine = SortFarFirst;
  }
  DrawAll = DrawAllFaces;
}

void Tvek3D::Render() {
  // An empty list draws nothing, DrawFrame included.
  if (FirstNode == nullptr) return;
  CurrentView = View;
  // The passes read the shared globals, so this engine's block and camera are copied in first, and
  // only one engine can render at a time.
  CurrentList = static_cast<const TEngineList&>(*this);

  CurrentList.DrawnFaces = 0;
  SortCursor = CurrentList.SortList;
  FaceCursor = CurrentList.FaceList;
  if (CurrentList.UseZBuffer && CurrentList.ZBuffer != nullptr) {
    // Every entry, also the last one of an odd-sized frame.
    const int64_t entries = static_cast<int64_t>(CurrentList.ZBufferBytes) / 2;
    // Reset to 32767, the largest int16 value, before each frame.
    std::fill_n(CurrentList.ZBuffer, entries, static_cast<int16_t>(32767));
  }

  for (TObjectNode* n = CurrentList.FirstNode; n != nullptr; n = n->Next) {
    if (n->Obj->Visible == 0) continue;
    // The passes work on a copy of the record, while the arrays behind its pointers are the
    // object's own.
    CurrentObject = *n->Obj;
    LoadTransformRegisters();
    VertexPass();
    // Normals are processed only for FaceMode 6 and above, which among the render types means 6, 8
    // and 9.
    if (CurrentObject.FaceMode >= 6) NormalPass();
    FacePass();
  }
  DrawFrame();
}

void Tvek3D::Clear() {
  delete[] SortList;
  delete[] FaceList;
  // The depth buffer is freed here only when the last Prepare used one.
  if (UseZBuffer) delete[] ZBuffer;
  for (TObjectNode* n = FirstNode; n != nullptr;) {
    TObjectNode* next = n->Next;
    delete n;
    n = next;
  }
  // Zeroing the block readies the engine for new AddObject and Prepare calls; the object records
  // are untouched.
  static_cast<TEngineList&>(*this) = TEngineList{};
}

// vek3De: the software 3D engine. An engine keeps a list of object records,
// transforms them through its camera in fixed point, builds their visible
// faces and hands them, ordered by depth, to the rasterizer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/vekPolyFiller.h"

struct TTriple {
  int32_t x, y, z;
};

// The camera: projection multiplier, position, angles in hundredths of a degree.
struct TCameraView {
  int32_t Focal;
  int32_t CamX, CamY, CamZ;
  int32_t CamAngleZ;  // x/y plane, applied third
  int32_t CamAngleY;  // x/z plane, applied first
  int32_t CamAngleX;  // y/z plane, applied second
};

// The 3D object record. The caller allocates it; LoadObject fills it and
// allocates the arrays behind fields 4 to 9, which belong to the record.
struct T3DObject {
  int32_t VertexCount;
  int32_t FaceCount;
  int32_t FaceCountCopy;
  TTriple* TexCoords;       // (u, v, 0)
  TTriple* Vertices;        // object coordinates
  TTriple* Normals;         // length about 100
  TTriple* Faces;           // vertex numbers counted from 1
  TTriple* ScreenVertices;  // (screen x, screen y, view depth)
  TTriple* EnvCoords;       // (u, v, depth)
  int32_t Reserved;
  int32_t AngleZ, AngleY, AngleX;
  int32_t CenterX, CenterY;
  int32_t FaceMode;
  int32_t DepthBias;
  const uint32_t* Texture;
  int32_t Tag;
  TDrawRoutine DrawRoutine;
  int32_t Visible;
  int32_t BaseX, BaseY, BaseZ;
  int32_t PosX, PosY, PosZ;
};

// Releases the arrays LoadObject allocated and zeroes the record.
void FreeObjectArrays(T3DObject& Obj);

struct TObjectNode {
  T3DObject* Obj;
  TObjectNode* Prev;
  TObjectNode* Next;
};

struct TSortEntry {
  int32_t Key;
  TPolyFace* Face;
};

// Fields 1 to 13 of the engine: Render copies this block into CurrentList,
// Clear zeroes it.
struct TEngineList {
  TObjectNode* FirstNode;
  TObjectNode* LastNode;
  int32_t NodeCount;
  int32_t TotalFaces;
  int32_t TotalVertices;
  TSortEntry* SortList;
  TPolyFace* FaceList;
  int32_t FaceCapacity;
  int32_t DrawnFaces;
  bool UseZBuffer;
  int32_t ZBufferBytes;
  int32_t ZBufferWords;
  int16_t* ZBuffer;
};

class Tvek3D : public TEngineList {
 public:
  Tvek3D(int32_t Width, int32_t Height, int32_t BitsPerPixel, int32_t Top, int32_t Bottom,
         int32_t Left, int32_t Right);  // Create
  ~Tvek3D();                           // Destroy: the object only; Clear releases the rest
  Tvek3D(const Tvek3D&) = delete;
  Tvek3D& operator=(const Tvek3D&) = delete;

  // Fills Obj from V3D data of Length bytes. False (and Obj without vertices
  // and faces) when the data is malformed.
  bool LoadObject(const uint8_t* Data, size_t Length, T3DObject& Obj, uint8_t MapMode,
                  double ScaleX, double ScaleY, double ScaleZ, int32_t OffsetX, int32_t OffsetY,
                  int32_t OffsetZ);
  void AddObject(T3DObject* Obj, uint8_t RenderType, const uint32_t* Texture, int32_t Tag);
  void Prepare(bool UseZBuffer, bool DrawAll);
  void Render();
  void Clear();

  TCameraView View;
  int32_t SinTable[360];  // sin(i degrees) * 128, rounded
  int32_t CosTable[360];
  int32_t Width;
  int32_t Height;
  int32_t BitsPerPixel;
};

// ---- engine-wide state, shared by all engines
extern TEngineList CurrentList;
extern TCameraView CurrentView;
extern T3DObject CurrentObject;
using TSortRoutine = void (*)(TSortEntry* Entries, int32_t Low, int32_t High);
extern TSortRoutine SortRoutine;
extern TSortEntry* SortCursor;
extern TPolyFace* FaceCursor;
constexpr int kFineAngles = 36000;
extern int32_t FineSin[kFineAngles];  // sin(i/100 degrees) * 1024, rounded
extern int32_t FineCos[kFineAngles];
extern int32_t ViewTop, ViewBottom, ViewLeft, ViewRight;
extern int32_t LightX, LightY, LightZ;  // 0, 0, -150
extern bool DrawAll;
extern TPolyVertex WorkTriangle[3];

void SortFarFirst(TSortEntry* Entries, int32_t Low, int32_t High);
void SortNearFirst(TSortEntry* Entries, int32_t Low, int32_t High);

// Brings an angle into 0..35999 (the identity inside that range).
inline int32_t WrapAngle(int32_t Angle) {
  int32_t a = Angle % kFineAngles;
  return a < 0 ? a + kFineAngles : a;
}

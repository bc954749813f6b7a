// vekCamera: the animated 3D set. One record, Scene, holds the cameras the
// view flies along, the objects with their key tracks, the registries of
// textures and V3D data the objects are built from, and the archive handle
// the whole show is read through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/vek3De.h"

// ---- the runtime's untyped file, record size one byte

constexpr int kIoShortRead = 100;  // fewer bytes left than asked for
constexpr int kIoNotOpen = 103;

// A file read strictly forward by exact byte counts. Like the runtime's I/O
// result, a failed read leaves its code pending: later reads do nothing
// until IOResult() has taken the code.
class TArchiveFile {
 public:
  TArchiveFile() = default;
  ~TArchiveFile();
  TArchiveFile(const TArchiveFile&) = delete;
  TArchiveFile& operator=(const TArchiveFile&) = delete;

  // Opens Path read-only (closing what was open first). Returns 0 or the
  // system's error code (2 for a missing file); the code is not left pending.
  int Open(const std::string& Path);
  // Reads from Size bytes at Data, which must outlive the handle.
  void OpenMemory(const uint8_t* Data, size_t Size);
  // Reads exactly Count bytes into Buffer. Returns the pending code after the
  // read: 0, 100 short read (what was there has been read), 103 not open, or
  // the system's error code.
  int Read(void* Buffer, size_t Count);
  // Returns the pending code and clears it.
  int IOResult();
  // Bytes between the read position and the end; 0 when not open.
  uint64_t BytesLeft() const;
  bool IsOpen() const { return Fd >= 0 || Memory != nullptr; }
  // Closes the file; a pending code stays for IOResult().
  void Close();

 private:
  int Fd = -1;
  const uint8_t* Memory = nullptr;
  uint64_t Size = 0;
  uint64_t Position = 0;
  int Pending = 0;
};

// ---- scene data layout

constexpr size_t kFirstHeaderSize = 568;
constexpr size_t kSecondHeaderSize = 152;
constexpr size_t kCameraRecordSize = 136;
constexpr size_t kObjectRecordSize = 864;
constexpr size_t kKeyRecordSize = 116;

using TFirstHeader = std::array<uint8_t, kFirstHeaderSize>;
using TSecondHeader = std::array<uint8_t, kSecondHeaderSize>;
using TCameraRecord = std::array<uint8_t, kCameraRecordSize>;
using TObjectRecord = std::array<uint8_t, kObjectRecordSize>;
using TKeyRecord = std::array<uint8_t, kKeyRecordSize>;

constexpr size_t kNameCapacity = 20;
constexpr size_t kFileCapacity = 200;
constexpr size_t kTextureNameCapacity = 100;
constexpr size_t kObjectDataNameCapacity = 50;

// A direction byte: 1 turns toward increasing angles, 2 toward decreasing
// ones, anything else does not turn.
constexpr uint8_t kDirUp = 1;
constexpr uint8_t kDirDown = 2;

// What one camera or key describes: a turn phase in place, then a travel
// phase toward its successor. Angles are whole degrees as read and
// hundredths of a degree after StartAnimation; times are milliseconds.
struct TMotionFields {
  int32_t X = 0, Y = 0, Z = 0;
  int32_t AngleZ = 0, AngleY = 0, AngleX = 0;
  uint8_t ApproachDirZ = 0, ApproachDirY = 0, ApproachDirX = 0;
  int32_t TurnAngleZ = 0, TurnAngleY = 0, TurnAngleX = 0;
  uint8_t TurnDirZ = 0, TurnDirY = 0, TurnDirX = 0;
  int32_t TurnY = 0;
  uint32_t TurnTime = 0;
  uint32_t TravelTime = 0;
};

struct TSceneCamera : TMotionFields {
  std::string Name;
  TSceneCamera* Next = nullptr;
};

struct TSceneObject;

struct TSceneKey : TMotionFields {
  TSceneObject* Owner = nullptr;
  TSceneKey* Next = nullptr;
};

// Clock, rates (per millisecond) and accumulators of one playing track.
struct TTrackState {
  int32_t TurnStart = 0;
  uint32_t TurnElapsed = 0;
  int32_t TravelStart = 0;
  uint32_t TravelElapsed = 0;
  uint32_t TurnLast = 0;
  uint32_t TravelLast = 0;
  float TravelRateX = 0, TravelRateY = 0, TravelRateZ = 0;
  float TravelRateAngleZ = 0, TravelRateAngleY = 0, TravelRateAngleX = 0;
  float TurnRateY = 0, TurnRateAngleZ = 0, TurnRateAngleY = 0, TurnRateAngleX = 0;
  float AccX = 0, AccY = 0, AccZ = 0;
  float TravelAccZ = 0, TravelAccY = 0, TravelAccX = 0;
  float TurnAccZ = 0, TurnAccY = 0, TurnAccX = 0;
};

struct TSceneObject {
  std::string ModelFile;
  std::string Name;
  std::string TextureFile;
  float ScaleX = 0, ScaleY = 0, ScaleZ = 0;
  int32_t BaseX = 0, BaseY = 0, BaseZ = 0;
  uint8_t RenderType = 0;
  uint8_t MapMode = 0;
  uint8_t Visible = 0;
  int32_t KeyCount = 0;
  TSceneKey* FirstKey = nullptr;
  TSceneKey* LastKey = nullptr;
  T3DObject* Model = nullptr;  // owned; made by BuildObjects
  // track state
  TSceneKey* CurrentKey = nullptr;
  TTrackState Track;
  float AppliedX = 0, AppliedY = 0, AppliedZ = 0;  // parts of Acc already in PosX/Y/Z
  uint32_t KeyTurnTime = 0;
  uint32_t KeyTravelTime = 0;
  TSceneObject* Next = nullptr;
};

struct TTextureEntry {
  std::string Name;  // upper-cased, at most 100 characters
  const uint32_t* Pixels = nullptr;
  TTextureEntry* Next = nullptr;
};

struct TObjectDataEntry {
  std::string Name;  // upper-cased, at most 50 characters
  const uint8_t* Data = nullptr;
  size_t Length = 0;
  TObjectDataEntry* Next = nullptr;
};

// Rates of the animation, per millisecond.
float LinearRate(int32_t From, int32_t To, uint32_t Duration);
float AngleRate(uint8_t Dir, int32_t From, int32_t To, uint32_t Duration);

// Upper-cases a..z only.
std::string UpperCase(std::string Text);
// The file-name part of a path: the text after the last '\' or ':'.
std::string FileNamePart(const std::string& Path);

struct Scene {
  Scene() = default;
  ~Scene();  // releases entries, registries and models
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  int32_t Focal = 0;
  TTrackState CameraTrack;
  uint32_t Overshoot = 0;  // travel time run past the camera's end in the last update
  bool ObjectsIdle = false;
  TArchiveFile ArchiveFile;
  TSceneObject* FirstObject = nullptr;
  TSceneObject* LastObject = nullptr;
  TSceneCamera* FirstCamera = nullptr;
  TSceneCamera* LastCamera = nullptr;
  TTextureEntry* FirstTexture = nullptr;
  TTextureEntry* LastTexture = nullptr;
  TObjectDataEntry* FirstObjectData = nullptr;
  TObjectDataEntry* LastObjectData = nullptr;
  TSceneCamera* CurrentCamera = nullptr;
  TCameraView CameraView{};

  // ---- model and data
  // Empties the lists and registries (the pixels and V3D bytes are the
  // caller's) and sets Focal to 400. Models still listed in an engine must
  // be taken out of it (Clear) before a second reset.
  void ResetScene();
  void SetFocal(int32_t Value) { Focal = Value; }
  // Reads the main scene data from ArchiveFile at its position. False after
  // a read error, which has been shown; what was read before it stays.
  bool ReadScene(TFirstHeader& FirstHeader, TSecondHeader& SecondHeader, bool Reset);
  TSceneCamera& AddCamera(const TCameraRecord& Record);
  TSceneObject& AddSceneObject(const TObjectRecord& Record);
  TSceneKey& AddKey(TSceneObject& Owner, const TKeyRecord& Record);

  // ---- registries; the pointers are kept, not owned
  void AddTexture(const std::string& Name, const uint32_t* Pixels);
  bool FindTexture(const std::string& Name, const uint32_t*& Pixels) const;
  void ClearTextures();
  void AddObjectData(const std::string& Name, const uint8_t* Data, size_t Length);
  bool FindObjectData(const std::string& Name, const uint8_t*& Data, size_t& Length) const;
  void ClearObjectData();
  // Makes every object's engine record from its registered V3D data and lists
  // it with its texture in Engine; each missing piece is shown and skipped.
  void BuildObjects(Tvek3D& Engine);

  // ---- animation; Time in milliseconds, never decreasing
  void StartAnimation(int32_t Time);
  void Animate(int32_t Time, bool& Running);
  void StartClock(TTrackState& Track, int32_t Time);
  void StartClock(TSceneObject& Object, int32_t Time);
  void UpdateCameraClock(int32_t Time);
  void UpdateClock(TSceneObject& Object, int32_t Time);
  void PrepareCamera();
  void PrepareKey(TSceneObject& Object);
  void TurnStep();
  void TravelStep();
  void TurnStep(TSceneObject& Object);
  void TravelStep(TSceneObject& Object);
  void NextCamera(int32_t Time);
  void NextKey(TSceneObject& Object, int32_t Time);

 private:
  void ReleaseEntries();
};

// The scene record: its lists of cameras, objects and keys, and the reader of
// the main scene data.
#include "scene/vekCamera.h"

#include <cstring>

#include "services/system/SystemCalls.h"

namespace {

// Little-endian: the bytes 10 27 00 00 give 10000.
uint32_t GetU32(const uint8_t* At) {
  return static_cast<uint32_t>(At[0]) | static_cast<uint32_t>(At[1]) << 8 |
         static_cast<uint32_t>(At[2]) << 16 | static_cast<uint32_t>(At[3]) << 24;
}

// Reinterprets the bits as two's complement, so FF FF FF FF gives -1.
int32_t GetI32(const uint8_t* At) { return static_cast<int32_t>(GetU32(At)); }

float GetF32(const uint8_t* At) {
  uint32_t Bits = GetU32(At);
  float Value;
  // memcpy reinterprets the four bytes as a float without breaking aliasing rules; 00 00 80 3F
  // gives 1.0.
  std::memcpy(&Value, &Bits, sizeof(Value));
  return Value;
}

// A short string: a length byte, then Capacity characters; a length above
// the capacity is cut to it.
std::string GetShortString(const uint8_t* At, size_t Capacity) {
  // The field takes Capacity + 1 bytes. For example, a length byte of 25 with a capacity of 20
  // yields 20 characters.
  size_t Length = At[0] <= Capacity ? At[0] : Capacity;
  return std::string(reinterpret_cast<const char*>(At + 1), Length);
}

// The motion fields X .. TravelTime, at offset 28 of a camera record and 8 of
// a key record.
void GetMotion(const uint8_t* At, TMotionFields& M) {
  M.X = GetI32(At + 0);
  M.Y = GetI32(At + 4);
  M.Z = GetI32(At + 8);
  M.AngleZ = GetI32(At + 12);
  M.AngleY = GetI32(At + 16);
  M.AngleX = GetI32(At + 20);
  M.ApproachDirZ = At[24];
  M.ApproachDirY = At[25];
  M.ApproachDirX = At[26];
  M.TurnAngleZ = GetI32(At + 28);
  M.TurnAngleY = GetI32(At + 32);
  M.TurnAngleX = GetI32(At + 36);
  M.TurnDirZ = At[40];
  M.TurnDirY = At[41];
  M.TurnDirX = At[42];
  M.TurnY = GetI32(At + 44);
  M.TurnTime = GetU32(At + 48);
  M.TravelTime = GetU32(At + 52);
}

bool IsBlank(const std::string& Text) {
  for (char C : Text) {
    if (static_cast<unsigned char>(C) > 32) return false;
  }
  return true;
}

template <typename T>
void DeleteList(T*& First, T*& Last) {
  // Frees only the nodes; nothing they point at is touched.
  while (First != nullptr) {
    T* Next = First->Next;
    delete First;
    First = Next;
  }
  Last = nullptr;
}

}  // namespace

Scene::~Scene() {
  ReleaseEntries();
  ClearTextures();
  ClearObjectData();
}

void Scene::ReleaseEntries() {
  // Each object's keys and model are freed while the object is still alive, because this loop
  // reads Object->Next. The object list itself is deleted after the loop.
  for (TSceneObject* Object = FirstObject; Object != nullptr; Object = Object->Next) {
    DeleteList(Object->FirstKey, Object->LastKey);
    if (Object->Model != nullptr) {
      FreeObjectArrays(*Object->Model);
      delete Object->Model;
      Object->Model = nullptr;
    }
  }
  DeleteList(FirstObject, LastObject);
  DeleteList(FirstCamera, LastCamera);
  // CurrentCamera pointed into the freed camera list.
  CurrentCamera = nullptr;
}

void Scene::ResetScene() {
  ReleaseEntries();
  ClearTextures();
  ClearObjectData();
  // A reset scene gets Focal 400, while a freshly constructed one has 0.
  Focal = 400;
}

bool Scene::ReadScene(TFirstHeader& FirstHeader, TSecondHeader& SecondHeader, bool Reset) {
  // Without Reset, the cameras and objects read here are appended to the existing lists.
  if (Reset) ResetScene();

  // Entries are made only as their records arrive, so an absurd count ends
  // in a short read instead of a large allocation.
  int Code = 0;
  // IOResult takes the pending code after every read, so it cannot block a later read. Code is
  // kept for the message in Fail.
  auto Take = [&](void* Buffer, size_t Count) {
    ArchiveFile.Read(Buffer, Count);
    Code = ArchiveFile.IOResult();
    return Code == 0;
  };
  auto Fail = [&] {
    ShowErrorBox("File read error!(" + std::to_string(Code) + ")");
    return false;
  };

  uint8_t CountBytes[4];
  // The order is: both headers, the camera count and its records, then the object count, with each
  // object record followed directly by its key records.
  if (!Take(FirstHeader.data(), FirstHeader.size())) return Fail();
  if (!Take(SecondHeader.data(), SecondHeader.size())) return Fail();
  if (!Take(CountBytes, sizeof(CountBytes))) return Fail();
  // A zero or negative count reads no records.
  int32_t CameraCount = GetI32(CountBytes);
  TCameraRecord CameraWork;
  for (int32_t I = 0; I < CameraCount; ++I) {
    if (!Take(CameraWork.data(), CameraWork.size())) return Fail();
    AddCamera(CameraWork);
  }

  if (!Take(CountBytes, sizeof(CountBytes))) return Fail();
  int32_t ObjectCount = GetI32(CountBytes);
  TObjectRecord ObjectWork;
  TKeyRecord KeyWork;
  for (int32_t I = 0; I < ObjectCount; ++I) {
    if (!Take(ObjectWork.data(), ObjectWork.size())) return Fail();
    TSceneObject& Object = AddSceneObject(ObjectWork);
    // The count from the record drives the loop. Object.KeyCount restarts at 0 and AddKey raises
    // it, so it ends as the number of keys actually read. For example, a record claiming 3 keys
    // whose second read fails leaves 1.
    int32_t KeyCount = Object.KeyCount;
    if (KeyCount > 0) {
      Object.KeyCount = 0;
      for (int32_t K = 0; K < KeyCount; ++K) {
        if (!Take(KeyWork.data(), KeyWork.size())) return Fail();
        AddKey(Object, KeyWork);
      }
    }
  }
  return true;
}

TSceneCamera& Scene::AddCamera(const TCameraRecord& Record) {
  auto* Camera = new TSceneCamera;
  std::string Name = GetShortString(Record.data(), kNameCapacity);
  // A name that is empty or all spaces or control bytes becomes "Camera".
  Camera->Name = IsBlank(Name) ? "Camera" : Name;
  GetMotion(Record.data() + 28, *Camera);
  if (LastCamera != nullptr) {
    LastCamera->Next = Camera;
  } else {
    FirstCamera = Camera;
  }
  LastCamera = Camera;
  return *Camera;
}

TSceneObject& Scene::AddSceneObject(const TObjectRecord& Record) {
  auto* Object = new TSceneObject;
  const uint8_t* R = Record.data();
  // The string fields take 201, 21 and 201 bytes: offsets 0..200, 201..221 and 222..422.
  Object->ModelFile = GetShortString(R + 0, kFileCapacity);
  Object->Name = GetShortString(R + 201, kNameCapacity);
  Object->TextureFile = GetShortString(R + 222, kFileCapacity);
  Object->ScaleX = GetF32(R + 648);
  Object->ScaleY = GetF32(R + 652);
  Object->ScaleZ = GetF32(R + 656);
  Object->BaseX = GetI32(R + 660);
  Object->BaseY = GetI32(R + 664);
  Object->BaseZ = GetI32(R + 668);
  Object->RenderType = R[700];
  Object->MapMode = R[701];
  Object->KeyCount = GetI32(R + 816);
  Object->Visible = R[840];
  if (LastObject != nullptr) {
    LastObject->Next = Object;
  } else {
    FirstObject = Object;
  }
  LastObject = Object;
  return *Object;
}

TSceneKey& Scene::AddKey(TSceneObject& Owner, const TKeyRecord& Record) {
  auto* Key = new TSceneKey;
  // Each key points back to the object whose list holds it.
  Key->Owner = &Owner;
  GetMotion(Record.data() + 8, *Key);
  if (Owner.LastKey != nullptr) {
    Owner.LastKey->Next = Key;
  } else {
    Owner.FirstKey = Key;
  }
  Owner.LastKey = Key;
  // The increment is done as unsigned, so going past the int32 maximum wraps instead of being
  // signed overflow.
  Owner.KeyCount = static_cast<int32_t>(static_cast<uint32_t>(Owner.KeyCount) + 1u);
  return *Key;
}

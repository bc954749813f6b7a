/*
 * Encodes scene structures into fixed-size little-endian records and joins them into the scene
 * data block. Each Encode function zero-fills a std::array of its record size and writes fields at
 * the scenefmt offsets. PutMotion serves both camera and key records, at different base offsets.
 * WriteSceneData copies the two header blocks verbatim, then writes a camera count and the camera
 * records, then an object count and each object directly followed by its keys; SceneDataSize
 * mirrors that layout for the reserve.
 */
#include "tools/writers/SceneWriter.h"

#include <cstring>
#include <stdexcept>

using namespace scenefmt;

namespace {

// Low byte first: 0x01020304 becomes 04 03 02 01.
void PutU32(uint8_t* At, uint32_t Value) {
  At[0] = static_cast<uint8_t>(Value & 0xFF);
  At[1] = static_cast<uint8_t>((Value >> 8) & 0xFF);
  At[2] = static_cast<uint8_t>((Value >> 16) & 0xFF);
  At[3] = static_cast<uint8_t>(Value >> 24);
}

// Two's complement through the unsigned cast: -1 becomes FF FF FF FF.
void PutI32(uint8_t* At, int32_t Value) { PutU32(At, static_cast<uint32_t>(Value)); }

// memcpy copies the IEEE bits without aliasing problems: 1.0f (0x3F800000) becomes 00 00 80 3F.
void PutF32(uint8_t* At, float Value) {
  uint32_t Bits = 0;
  static_assert(sizeof(Bits) == sizeof(Value));
  std::memcpy(&Bits, &Value, sizeof(Bits));
  PutU32(At, Bits);
}

// A length byte, then the characters, with no terminator. The rest of the area stays zero from the
// zero-filled record. A capacity-200 string occupies 201 bytes, which is why the model file at 0
// is followed by the name at 201.
void PutShortString(uint8_t* At, const std::string& Text, size_t Capacity, const char* What) {
  if (Text.size() > Capacity) {
    throw std::invalid_argument(std::string("scene data: ") + What + " \"" + Text +
                                "\" is longer than " + std::to_string(Capacity));
  }
  At[0] = static_cast<uint8_t>(Text.size());
  std::memcpy(At + 1, Text.data(), Text.size());
}

// Each direction triple is three consecutive bytes Z, Y, X. TravelTime ends the 56-byte motion
// area, which fits both the camera record (28 + 56 of 136) and the key record (8 + 56 of 116).
void PutMotion(uint8_t* At, const TSceneMotion& M) {
  PutI32(At + kMotionX, M.X);
  PutI32(At + kMotionY, M.Y);
  PutI32(At + kMotionZ, M.Z);
  PutI32(At + kMotionAngleZ, M.AngleZ);
  PutI32(At + kMotionAngleY, M.AngleY);
  PutI32(At + kMotionAngleX, M.AngleX);
  At[kMotionApproachDirZ] = M.ApproachDirZ;
  At[kMotionApproachDirZ + 1] = M.ApproachDirY;
  At[kMotionApproachDirZ + 2] = M.ApproachDirX;
  PutI32(At + kMotionTurnAngleZ, M.TurnAngleZ);
  PutI32(At + kMotionTurnAngleY, M.TurnAngleY);
  PutI32(At + kMotionTurnAngleX, M.TurnAngleX);
  At[kMotionTurnDirZ] = M.TurnDirZ;
  At[kMotionTurnDirZ + 1] = M.TurnDirY;
  At[kMotionTurnDirZ + 2] = M.TurnDirX;
  PutI32(At + kMotionTurnY, M.TurnY);
  PutU32(At + kMotionTurnTime, M.TurnTime);
  PutU32(At + kMotionTravelTime, M.TravelTime);
}

template <size_t N>
void Append(std::vector<uint8_t>& Out, const std::array<uint8_t, N>& Block) {
  Out.insert(Out.end(), Block.begin(), Block.end());
}

void AppendI32(std::vector<uint8_t>& Out, int32_t Value) {
  uint8_t Bytes[4];
  PutI32(Bytes, Value);
  Out.insert(Out.end(), Bytes, Bytes + 4);
}

// Counts are written as signed 32-bit, so larger sizes throw instead of wrapping.
int32_t CountOf(size_t Size, const char* What) {
  if (Size > static_cast<size_t>(INT32_MAX)) {
    throw std::invalid_argument(std::string("scene data: too many ") + What);
  }
  return static_cast<int32_t>(Size);
}

}  // namespace

std::array<uint8_t, kCameraRecordSize> EncodeCameraRecord(const TSceneCameraRecord& Camera) {
  std::array<uint8_t, kCameraRecordSize> R{};
  PutShortString(R.data() + kCameraName, Camera.Name, kNameCapacity, "camera name");
  PutMotion(R.data() + kCameraMotionOffset, Camera.Motion);
  return R;
}

std::array<uint8_t, kKeyRecordSize> EncodeKeyRecord(const TSceneKeyRecord& Key) {
  std::array<uint8_t, kKeyRecordSize> R{};
  PutMotion(R.data() + kKeyMotionOffset, Key);
  return R;
}

// KeyCount is written as passed, independent of Object.Keys.
std::array<uint8_t, kObjectRecordSize> EncodeObjectRecord(const TSceneObjectRecord& Object,
                                                          int32_t KeyCount) {
  std::array<uint8_t, kObjectRecordSize> R{};
  PutShortString(R.data() + kObjectModelFile, Object.ModelFile, kFileCapacity, "model file");
  PutShortString(R.data() + kObjectName, Object.Name, kNameCapacity, "object name");
  PutShortString(R.data() + kObjectTextureFile, Object.TextureFile, kFileCapacity,
                 "texture file");
  PutF32(R.data() + kObjectScaleX, Object.ScaleX);
  PutF32(R.data() + kObjectScaleX + 4, Object.ScaleY);
  PutF32(R.data() + kObjectScaleX + 8, Object.ScaleZ);
  PutI32(R.data() + kObjectBaseX, Object.BaseX);
  PutI32(R.data() + kObjectBaseX + 4, Object.BaseY);
  PutI32(R.data() + kObjectBaseX + 8, Object.BaseZ);
  R[kObjectRenderType] = Object.RenderType;
  R[kObjectMapMode] = Object.MapMode;
  PutI32(R.data() + kObjectKeyCount, KeyCount);
  R[kObjectVisible] = Object.Visible;
  return R;
}

std::array<uint8_t, kObjectRecordSize> EncodeObjectRecord(const TSceneObjectRecord& Object) {
  // Derives the count from Keys and throws above INT32_MAX.
  return EncodeObjectRecord(Object, CountOf(Object.Keys.size(), "keys"));
}

size_t SceneDataSize(const TSceneData& Data) {
  // The headers (720), the camera count, the cameras and the object count. One camera plus one
  // object with 2 keys gives 720 + 4 + 136 + 4 + 864 + 232 = 1960.
  size_t Size = kFirstHeaderSize + kSecondHeaderSize + 4 + kCameraRecordSize * Data.Cameras.size() + 4;
  for (const auto& O : Data.Objects) Size += kObjectRecordSize + kKeyRecordSize * O.Keys.size();
  return Size;
}

std::vector<uint8_t> WriteSceneData(const TSceneData& Data) {
  std::vector<uint8_t> Out;
  Out.reserve(SceneDataSize(Data));
  Append(Out, Data.FirstHeader);
  Append(Out, Data.SecondHeader);
  AppendI32(Out, CountOf(Data.Cameras.size(), "cameras"));
  for (const auto& C : Data.Cameras) Append(Out, EncodeCameraRecord(C));
  AppendI32(Out, CountOf(Data.Objects.size(), "objects"));
  for (const auto& O : Data.Objects) {
    Append(Out, EncodeObjectRecord(O));
    // Keys follow their own object directly; there is no separate key table.
    for (const auto& K : O.Keys) Append(Out, EncodeKeyRecord(K));
  }
  return Out;
}

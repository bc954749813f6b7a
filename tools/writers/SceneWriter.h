// Writes the main scene data: two header blocks (568 and 152 bytes), the
// camera count and 136-byte camera records, the object count and the object
// groups (an 864-byte object record followed by its 116-byte key records).
// Numbers are little-endian; strings are short strings (length byte, then a
// fixed area of the string's capacity); every field the format leaves unused
// is zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scenefmt {
constexpr size_t kFirstHeaderSize = 568;
constexpr size_t kSecondHeaderSize = 152;
constexpr size_t kCameraCountOffset = 720;
constexpr size_t kCameraRecordSize = 136;
constexpr size_t kObjectRecordSize = 864;
constexpr size_t kKeyRecordSize = 116;

// Where the motion fields (X .. TravelTime) start in a camera and a key record.
constexpr size_t kCameraMotionOffset = 28;
constexpr size_t kKeyMotionOffset = 8;

// Camera record
constexpr size_t kCameraName = 0;  // capacity 20

// Offsets inside the motion fields, relative to the motion offset above.
constexpr size_t kMotionX = 0;
constexpr size_t kMotionY = 4;
constexpr size_t kMotionZ = 8;
constexpr size_t kMotionAngleZ = 12;
constexpr size_t kMotionAngleY = 16;
constexpr size_t kMotionAngleX = 20;
constexpr size_t kMotionApproachDirZ = 24;  // then Y, X: one byte each
constexpr size_t kMotionTurnAngleZ = 28;
constexpr size_t kMotionTurnAngleY = 32;
constexpr size_t kMotionTurnAngleX = 36;
constexpr size_t kMotionTurnDirZ = 40;  // then Y, X: one byte each
constexpr size_t kMotionTurnY = 44;
constexpr size_t kMotionTurnTime = 48;
constexpr size_t kMotionTravelTime = 52;

// Object record
constexpr size_t kObjectModelFile = 0;      // capacity 200
constexpr size_t kObjectName = 201;         // capacity 20
constexpr size_t kObjectTextureFile = 222;  // capacity 200
constexpr size_t kObjectScaleX = 648;       // single-precision floats X, Y, Z
constexpr size_t kObjectBaseX = 660;        // signed 32-bit X, Y, Z
constexpr size_t kObjectRenderType = 700;
constexpr size_t kObjectMapMode = 701;
constexpr size_t kObjectKeyCount = 816;
constexpr size_t kObjectVisible = 840;

constexpr size_t kNameCapacity = 20;
constexpr size_t kFileCapacity = 200;
}  // namespace scenefmt

// A direction byte: turn toward increasing or decreasing angles; others hold.
enum : uint8_t { kTurnNone = 0, kTurnUp = 1, kTurnDown = 2 };

// The motion fields shared by camera and key records. Angles in whole
// degrees, times in milliseconds.
struct TSceneMotion {
  int32_t X = 0, Y = 0, Z = 0;
  int32_t AngleZ = 0, AngleY = 0, AngleX = 0;
  uint8_t ApproachDirZ = 0, ApproachDirY = 0, ApproachDirX = 0;
  int32_t TurnAngleZ = 0, TurnAngleY = 0, TurnAngleX = 0;
  uint8_t TurnDirZ = 0, TurnDirY = 0, TurnDirX = 0;
  int32_t TurnY = 0;
  uint32_t TurnTime = 0;
  uint32_t TravelTime = 0;
};

struct TSceneCameraRecord {
  std::string Name;  // at most 20 characters
  TSceneMotion Motion;
};

using TSceneKeyRecord = TSceneMotion;

struct TSceneObjectRecord {
  std::string ModelFile;    // at most 200 characters
  std::string Name;         // at most 20 characters
  std::string TextureFile;  // at most 200 characters
  float ScaleX = 1.0f, ScaleY = 1.0f, ScaleZ = 1.0f;
  int32_t BaseX = 0, BaseY = 0, BaseZ = 0;
  uint8_t RenderType = 0;
  uint8_t MapMode = 0;
  uint8_t Visible = 1;
  std::vector<TSceneKeyRecord> Keys;  // KeyCount is Keys.size()
};

struct TSceneData {
  std::array<uint8_t, scenefmt::kFirstHeaderSize> FirstHeader{};
  std::array<uint8_t, scenefmt::kSecondHeaderSize> SecondHeader{};
  std::vector<TSceneCameraRecord> Cameras;
  std::vector<TSceneObjectRecord> Objects;
};

// Single records, for feeding AddCamera / AddSceneObject / AddKey directly.
// EncodeObjectRecord writes KeyCount = Keys.size() unless KeyCount is given.
// Throw std::invalid_argument when a string exceeds its capacity.
std::array<uint8_t, scenefmt::kCameraRecordSize> EncodeCameraRecord(const TSceneCameraRecord& Camera);
std::array<uint8_t, scenefmt::kKeyRecordSize> EncodeKeyRecord(const TSceneKeyRecord& Key);
std::array<uint8_t, scenefmt::kObjectRecordSize> EncodeObjectRecord(const TSceneObjectRecord& Object);
std::array<uint8_t, scenefmt::kObjectRecordSize> EncodeObjectRecord(const TSceneObjectRecord& Object,
                                                                    int32_t KeyCount);

// The whole main scene data block.
std::vector<uint8_t> WriteSceneData(const TSceneData& Data);

// Size of the block WriteSceneData makes for Data.
size_t SceneDataSize(const TSceneData& Data);

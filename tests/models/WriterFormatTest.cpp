// Byte layout of the V3D and main scene data writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tools/writers/SceneWriter.h"
#include "tools/writers/V3DWriter.h"

namespace {

// Assembles four bytes little-endian, lowest byte first, and reinterprets them as signed, so FF FF
// FF FF reads as -1; the caller keeps At + 3 inside B.
int32_t I32At(const std::vector<uint8_t>& B, size_t At) {
  return static_cast<int32_t>(static_cast<uint32_t>(B[At]) | static_cast<uint32_t>(B[At + 1]) << 8 |
                              static_cast<uint32_t>(B[At + 2]) << 16 |
                              static_cast<uint32_t>(B[At + 3]) << 24);
}

// Two bytes little-endian, narrowed to 16 bits and then read as signed, so the bytes 00 80 give
// 0x8000 and then -32768.
int16_t I16At(const std::vector<uint8_t>& B, size_t At) {
  return static_cast<int16_t>(static_cast<uint16_t>(B[At] | B[At + 1] << 8));
}

// Reads a length-prefixed string: the byte at At is the length, and that many characters follow
// it.
std::string ShortStringAt(const std::vector<uint8_t>& B, size_t At) {
  return std::string(reinterpret_cast<const char*>(B.data() + At + 1), B[At]);
}

// The V3D layout these checks pin down is an int16 vertex count, an int16 face count, 6 bytes per
// vertex (three int16) and 6 bytes per face (three int16 vertex numbers counted from 1), so 3
// vertices and 1 face give 4 + 18 + 6 = 28 bytes.
TEST(V3DWriter, LaysOutCountsVerticesFacesAndTexels) {
  TV3DMesh M;
  M.Vertices = {{0, 0, 0}, {-10, 0, 32767}, {0, -32768, 5}};
  M.Faces = {{1, 2, 3}};
  auto Plain = WriteV3D(M);
  ASSERT_EQ(Plain.size(), 4u + 18u + 6u);
  EXPECT_EQ(Plain.size(), V3DSize(3, 1, false));
  EXPECT_EQ(I16At(Plain, 0), 3);
  EXPECT_EQ(I16At(Plain, 2), 1);
  // Vertex 1 takes bytes 4..9 and vertex 2 bytes 10..15, so 4 + 6 is vertex 2's first coordinate
  // and 4 + 10 its third; 4 + 14 is the second coordinate of vertex 3.
  EXPECT_EQ(I16At(Plain, 4 + 6), -10);
  EXPECT_EQ(I16At(Plain, 4 + 10), 32767);
  EXPECT_EQ(I16At(Plain, 4 + 14), -32768);
  // The face block starts right after the 18 vertex bytes, at 22, and its third number is at 26.
  EXPECT_EQ(I16At(Plain, 22), 1);
  EXPECT_EQ(I16At(Plain, 26), 3);

  // Texels form a block after the faces of one int16 pair (4 bytes) per vertex, so pair 3 starts
  // at 28 + 8.
  M.TexCoords = {{0, 255}, {128, 128}, {-3, 7}};
  auto Textured = WriteV3D(M);
  ASSERT_EQ(Textured.size(), V3DSize(3, 1, true));
  // Adding texels only appends; the 28 bytes before them are unchanged.
  EXPECT_EQ(std::vector<uint8_t>(Textured.begin(), Textured.begin() + 28), Plain);
  EXPECT_EQ(I16At(Textured, 28 + 2), 255);
  EXPECT_EQ(I16At(Textured, 28 + 8), -3);
  EXPECT_EQ(I16At(Textured, 28 + 10), 7);
}

// Each case breaks one rule, and each must throw invalid_argument. A mesh needs at least one
// vertex and one face, face numbers from 1 to the vertex count, and coordinates in int16 range.
// The texel list needs exactly one pair per vertex, with values in int16 range. The vertex count
// must fit its int16 field.
TEST(V3DWriter, RejectsWhatTheEngineCannotRead) {
  // Aggregate order is Vertices, Faces, TexCoords; an empty TexCoords means no texel block.
  const TV3DMesh Good{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, {}};
  struct Case {
    const char* What;
    TV3DMesh Mesh;
  };
  std::vector<Case> Cases;
  Cases.push_back({"no vertices", {{}, {{1, 2, 3}}, {}}});
  Cases.push_back({"no faces", {Good.Vertices, {}, {}}});
  Cases.push_back({"vertex number 0", {Good.Vertices, {{0, 1, 2}}, {}}});
  Cases.push_back({"vertex number past the count", {Good.Vertices, {{1, 2, 4}}, {}}});
  Cases.push_back({"coordinate too large", {{{0, 0, 32768}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, {}}});
  Cases.push_back({"coordinate too small", {{{-32769, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, {}}});
  Cases.push_back({"texel pairs short", {Good.Vertices, Good.Faces, {{0, 0}, {1, 1}}}});
  Cases.push_back({"texel out of range", {Good.Vertices, Good.Faces, {{0, 0}, {1, 1}, {0, 40000}}}});
  // 32768 vertices is one more than the int16 count field can hold.
  TV3DMesh Many;
  Many.Vertices.assign(32768, {0, 0, 0});
  Many.Faces = {{1, 2, 3}};
  Cases.push_back({"too many vertices", Many});
  for (const auto& C : Cases) {
    EXPECT_THROW(WriteV3D(C.Mesh), std::invalid_argument) << C.What;
  }
  EXPECT_NO_THROW(WriteV3D(Good));
}

// The first header lies at offset 0 and the second at 568. The camera count follows at 720 and the
// object count at 724, both zero for an empty scene, for 728 bytes in all.
TEST(SceneWriter, EmptySceneIs728Bytes) {
  TSceneData D;
  D.FirstHeader[0] = 0xAB;
  D.SecondHeader[151] = 0xCD;
  auto B = WriteSceneData(D);
  ASSERT_EQ(B.size(), 728u);
  EXPECT_EQ(SceneDataSize(D), 728u);
  EXPECT_EQ(B[0], 0xAB);
  EXPECT_EQ(B[568 + 151], 0xCD);
  EXPECT_EQ(I32At(B, 720), 0);
  EXPECT_EQ(I32At(B, 724), 0);
}

// The expected layout after the headers is the camera count, 136-byte camera records from 724, the
// object count, and then each 864-byte object record followed by its 116-byte keys. Two cameras
// and two objects with two and zero keys give 724 + 272 + 4 + 864 + 232 + 864 = 2960 bytes.
TEST(SceneWriter, PlacesRecordsAndFields) {
  TSceneData D;
  TSceneMotion M;
  M.X = -1;
  M.Y = 2;
  M.Z = 3000;
  M.AngleZ = 4;
  M.AngleY = 5;
  M.AngleX = -6;
  M.ApproachDirZ = 1;
  M.ApproachDirY = 2;
  M.ApproachDirX = 3;
  M.TurnAngleZ = 7;
  M.TurnAngleY = 8;
  M.TurnAngleX = 9;
  M.TurnDirZ = 2;
  M.TurnDirY = 1;
  M.TurnDirX = 4;
  M.TurnY = -10;
  M.TurnTime = 1500;
  // The maximum unsigned value checks that all 32 bits of the travel time are stored.
  M.TravelTime = 0xFFFFFFFFu;
  D.Cameras.push_back({"Cam one", M});
  D.Cameras.push_back({"", {}});
  TSceneObjectRecord O;
  O.ModelFile = "models\\JKOCKA.V3D";
  O.Name = "CHILD HEAD";
  O.TextureFile = "WoodRed.jpg";
  O.ScaleX = 1.5f;
  O.ScaleY = 0.1f;
  O.BaseX = 100;
  O.BaseY = -200;
  O.BaseZ = 300;
  O.RenderType = 1;
  O.MapMode = 3;
  O.Visible = 0;
  // A default-constructed second key shows that an unset key writes all zeros.
  O.Keys = {M, {}};
  D.Objects.push_back(O);
  D.Objects.push_back(TSceneObjectRecord{});

  auto B = WriteSceneData(D);
  const size_t Cams = 724;
  const size_t ObjCount = Cams + 2 * 136;
  const size_t Obj1 = ObjCount + 4;
  const size_t Key1 = Obj1 + 864;
  const size_t Obj2 = Key1 + 2 * 116;
  ASSERT_EQ(B.size(), Obj2 + 864);
  EXPECT_EQ(B.size(), SceneDataSize(D));

  EXPECT_EQ(I32At(B, 720), 2);
  EXPECT_EQ(ShortStringAt(B, Cams), "Cam one");
  EXPECT_EQ(B[Cams + 136], 0);  // empty name
  EXPECT_EQ(I32At(B, ObjCount), 2);

  // The motion fields of camera and key records, at their documented offsets.
  for (size_t Base : {Cams + 28, Key1 + 8}) {
    // The motion block starts 28 bytes into a camera record and 8 into a key. Its int32 position
    // is at 0..8 and its int32 angles at 12..20. Approach directions are single bytes at 24..26,
    // byte 27 stays zero, and the turn angles are int32 at 28..36. Turn directions are bytes at
    // 40..42, followed by TurnY at 44, TurnTime at 48 and TravelTime at 52, ending at 56.
    EXPECT_EQ(I32At(B, Base + 0), -1);
    EXPECT_EQ(I32At(B, Base + 8), 3000);
    EXPECT_EQ(I32At(B, Base + 20), -6);
    EXPECT_EQ(B[Base + 24], 1);
    EXPECT_EQ(B[Base + 26], 3);
    EXPECT_EQ(B[Base + 27], 0);
    EXPECT_EQ(I32At(B, Base + 28), 7);
    EXPECT_EQ(I32At(B, Base + 36), 9);
    EXPECT_EQ(B[Base + 40], 2);
    EXPECT_EQ(B[Base + 42], 4);
    EXPECT_EQ(I32At(B, Base + 44), -10);
    EXPECT_EQ(I32At(B, Base + 48), 1500);
    EXPECT_EQ(static_cast<uint32_t>(I32At(B, Base + 52)), 0xFFFFFFFFu);
  }
  // Camera 1: everything past the travel time is zero.
  for (size_t I = Cams + 84; I < Cams + 136; ++I) EXPECT_EQ(B[I], 0) << I;

  // An object record holds the model file at 0 (length byte plus up to 200 characters), the name
  // at 201 and the texture file at 222.
  EXPECT_EQ(ShortStringAt(B, Obj1 + 0), "models\\JKOCKA.V3D");
  EXPECT_EQ(ShortStringAt(B, Obj1 + 201), "CHILD HEAD");
  EXPECT_EQ(ShortStringAt(B, Obj1 + 222), "WoodRed.jpg");
  float Sx = 0, Sy = 0, Sz = 0;
  // memcpy reads the raw float bits without the alignment or aliasing issues of a pointer cast.
  std::memcpy(&Sx, B.data() + Obj1 + 648, 4);
  std::memcpy(&Sy, B.data() + Obj1 + 652, 4);
  std::memcpy(&Sz, B.data() + Obj1 + 656, 4);
  EXPECT_EQ(Sx, 1.5f);
  EXPECT_EQ(Sy, 0.1f);
  // ScaleZ was never set, so the record carries its default of 1.0.
  EXPECT_EQ(Sz, 1.0f);
  EXPECT_EQ(I32At(B, Obj1 + 660), 100);
  EXPECT_EQ(I32At(B, Obj1 + 664), -200);
  EXPECT_EQ(I32At(B, Obj1 + 668), 300);
  EXPECT_EQ(B[Obj1 + 700], 1);
  EXPECT_EQ(B[Obj1 + 701], 3);
  // The key count field at 816 is taken from the number of keys, here 2.
  EXPECT_EQ(I32At(B, Obj1 + 816), 2);
  EXPECT_EQ(B[Obj1 + 840], 0);
  // A default object is written with Visible 1.
  EXPECT_EQ(B[Obj2 + 840], 1);  // visible by default
  EXPECT_EQ(I32At(B, Obj2 + 816), 0);
  // The second key is all zero.
  for (size_t I = Key1 + 116; I < Key1 + 232; ++I) EXPECT_EQ(B[I], 0) << I;
}

// The key count defaults to Keys.size(), and the optional second argument overrides it, even with
// a negative value. The name is limited to 20 characters, the camera name to 20 and the texture
// file to 200. One character over the limit throws.
TEST(SceneWriter, SingleRecordsMatchTheBlockAndCheckCapacities) {
  TSceneObjectRecord O;
  O.Name = std::string(20, 'N');
  O.ModelFile = std::string(200, 'm');
  O.Keys.resize(3);
  auto R = EncodeObjectRecord(O);
  std::vector<uint8_t> V(R.begin(), R.end());
  EXPECT_EQ(I32At(V, 816), 3);
  EXPECT_EQ(ShortStringAt(V, 201), O.Name);
  auto Forced = EncodeObjectRecord(O, -4);
  EXPECT_EQ(I32At(std::vector<uint8_t>(Forced.begin(), Forced.end()), 816), -4);

  TSceneData D;
  D.Objects.push_back(O);
  auto B = WriteSceneData(D);
  // With no cameras the object count sits at 724, so the first object record starts at 728 and
  // must equal the stand-alone encoding byte for byte.
  EXPECT_TRUE(std::equal(R.begin(), R.end(), B.begin() + 728));

  O.Name += "X";
  EXPECT_THROW(EncodeObjectRecord(O), std::invalid_argument);
  EXPECT_THROW(EncodeCameraRecord({std::string(21, 'c'), {}}), std::invalid_argument);
  TSceneObjectRecord LongTexture;
  LongTexture.TextureFile = std::string(201, 't');
  EXPECT_THROW(EncodeObjectRecord(LongTexture), std::invalid_argument);
}

}  // namespace

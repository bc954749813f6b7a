// The texture and object-data registries and the building of engine objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/vekCamera.h"
#include "tests/scene/SceneTestSupport.h"
#include "tools/writers/SceneWriter.h"
#include "tools/writers/V3DWriter.h"

namespace {

// Two one-element pixel buffers whose distinct addresses let the tests tell which registered
// texture a lookup returned; only the pointers are compared, never the contents.
const uint32_t kPixelsA[1] = {1};
const uint32_t kPixelsB[1] = {2};

// Names are stored upper-cased and lookups ignore case, so the second "child_skin" entry equals
// the first after upper-casing and is never returned. Only a..z change case: the non-ASCII byte
// stays as it is, so a lookup that differs only in that byte finds nothing.
TEST(SceneRegistry, NamesAreUpperCasedAndTheFirstMatchWins) {
  Scene S;
  S.ResetScene();
  S.AddTexture("child_skin.jpg", kPixelsA);
  S.AddTexture("CHILD_SKIN.JPG", kPixelsB);  // a duplicate is never reached
  S.AddTexture("caf\xe9-x.jpg", kPixelsB);   // only a..z change case

  struct Case {
    std::string Name;
    const uint32_t* Expected;
  };
  const std::vector<Case> Cases = {
      {"child_skin.jpg", kPixelsA},  {"CHILD_SKIN.JPG", kPixelsA}, {"Child_Skin.Jpg", kPixelsA},
      {"child_skin.jpeg", nullptr},  {"child_skin", nullptr},      {"CAF\xe9-X.JPG", kPixelsB},
      {"CAF\xc9-X.JPG", nullptr},     {"", nullptr},
  };
  for (const Case& C : Cases) {
    // One past kPixelsB is an address no texture uses, so the check below proves that FindTexture
    // leaves the out-parameter untouched on a miss.
    const uint32_t* Found = kPixelsB + 1;  // a marker: unchanged when not found
    bool Ok = S.FindTexture(C.Name, Found);
    EXPECT_EQ(Ok, C.Expected != nullptr) << C.Name;
    EXPECT_EQ(Found, C.Expected != nullptr ? C.Expected : kPixelsB + 1) << C.Name;
  }
  // The stored name is the upper-cased form, so names are changed when registered and not only
  // when compared.
  EXPECT_EQ(S.FirstTexture->Name, "CHILD_SKIN.JPG");

  // Clearing empties the whole list: lookups then fail and both ends of the list are null.
  S.ClearTextures();
  const uint32_t* Found = nullptr;
  EXPECT_FALSE(S.FindTexture("child_skin.jpg", Found));
  EXPECT_EQ(S.FirstTexture, nullptr);
  EXPECT_EQ(S.LastTexture, nullptr);
}

// Texture names keep at most 100 characters and object-data names at most 50. Longer names are cut
// when stored, so the full name no longer matches while its cut prefix does: 97 't' plus ".jpg" is
// 101 characters and is stored as 97 't' plus ".JP".
TEST(SceneRegistry, NamesAreCutToTheRegistryCapacity) {
  Scene S;
  S.ResetScene();
  const std::string LongTexture = std::string(97, 't') + ".jpg";  // 101 characters
  const std::string LongModel = std::string(47, 'm') + ".v3d";    // 51 characters
  const uint8_t Data[1] = {0};
  S.AddTexture(LongTexture, kPixelsA);
  S.AddObjectData(LongModel, Data, sizeof(Data));

  const uint32_t* Pixels = nullptr;
  EXPECT_FALSE(S.FindTexture(LongTexture, Pixels));
  EXPECT_TRUE(S.FindTexture(LongTexture.substr(0, 100), Pixels));
  EXPECT_EQ(S.FirstTexture->Name.size(), 100u);

  // The 51-character model name is stored as 47 'M' plus ".V3", so only the 50-character prefix
  // finds it.
  const uint8_t* Found = nullptr;
  size_t Length = 0;
  EXPECT_FALSE(S.FindObjectData(LongModel, Found, Length));
  ASSERT_TRUE(S.FindObjectData(LongModel.substr(0, 50), Found, Length));
  // The lookup hands back the very pointer and length given to AddObjectData, so the caller's
  // buffer must outlive its use through the registry.
  EXPECT_EQ(Found, Data);
  EXPECT_EQ(Length, 1u);
  EXPECT_EQ(S.FirstObjectData->Name, UpperCase(LongModel.substr(0, 50)));

  // A reset empties both registries.
  S.ResetScene();
  EXPECT_FALSE(S.FindTexture(LongTexture.substr(0, 100), Pixels));
  EXPECT_FALSE(S.FindObjectData(LongModel.substr(0, 50), Found, Length));
}

// FileNamePart keeps whatever follows the last backslash or colon, whichever comes later. Forward
// slashes do not split a path, and a trailing separator leaves an empty name.
TEST(SceneRegistry, FileNamePartFollowsTheLastBackslashOrColon) {
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {"BODY.V3D", "BODY.V3D"},
      {"C:\\demo\\models\\BODY.V3D", "BODY.V3D"},
      {"d:wood.jpg", "wood.jpg"},
      {"a\\b:c.jpg", "c.jpg"},
      {"a:b\\c.jpg", "c.jpg"},
      {"dir/unix.jpg", "dir/unix.jpg"},
      {"C:\\trailing\\", ""},
      {"", ""},
  };
  for (const auto& [Path, Name] : Cases) EXPECT_EQ(FileNamePart(Path), Name) << Path;
}

// Each test builds into a fresh engine from a registry that holds one triangle model and one
// 256x256 texture; TearDown clears the engine so nodes linked by BuildObjects do not outlive the
// test.
class BuildObjectsTest : public ::testing::Test {
 protected:
  MessageCapture Messages;
  Tvek3D Engine{320, 200, 32, 0, 199, 0, 319};
  Scene S;
  // One triangle with vertices (0,0,0), (10,0,0) and (0,10,0) and a single face, written in V3D
  // form.
  std::vector<uint8_t> Triangle = WriteV3D({{{{0, 0, 0}}, {{10, 0, 0}}, {{0, 10, 0}}}, {{{1, 2, 3}}}, {}});
  std::vector<uint32_t> Wood = std::vector<uint32_t>(256 * 256, 0x00806040u);

  void SetUp() override {
    S.ResetScene();
    S.AddObjectData("TRIANGLE.V3D", Triangle.data(), Triangle.size());
    S.AddTexture("WOOD.JPG", Wood.data());
  }
  void TearDown() override { Engine.Clear(); }

  // Every object gets ScaleX 2 and base 11, -12, 13, so the tests can see the record's fields
  // carried into the built model; the returned reference lets a test change the object before
  // BuildObjects runs.
  TSceneObject& Add(const std::string& Model, const std::string& Name, const std::string& Texture) {
    TSceneObjectRecord R;
    R.ModelFile = Model;
    R.Name = Name;
    R.TextureFile = Texture;
    R.ScaleX = 2.0f;
    R.BaseX = 11;
    R.BaseY = -12;
    R.BaseZ = 13;
    R.RenderType = 1;
    R.MapMode = 2;
    R.Visible = 1;
    return S.AddSceneObject(EncodeObjectRecord(R));
  }

  // Walks the engine's node list from FirstNode, giving the models in the order BuildObjects
  // linked them.
  std::vector<T3DObject*> Listed() const {
    std::vector<T3DObject*> Out;
    for (TObjectNode* N = Engine.FirstNode; N != nullptr; N = N->Next) Out.push_back(N->Obj);
    return Out;
  }
};

// Model and texture are matched by the file-name part of the record's paths, in any case. Visible
// and MapMode changed on B after Add still reach its built model.
TEST_F(BuildObjectsTest, BuildsAndListsObjectsFoundByFileNameInAnyCase) {
  TSceneObject& A = Add("C:\\models\\triangle.v3d", "A", "D:\\art\\Wood.jpg");
  TSceneObject& B = Add("triangle.V3D", "B", "wood.JPG");
  B.Visible = 0;
  B.MapMode = 5;
  S.BuildObjects(Engine);

  EXPECT_TRUE(Messages.Texts.empty());
  EXPECT_EQ(Listed(), (std::vector<T3DObject*>{A.Model, B.Model}));
  const T3DObject& M = *A.Model;
  EXPECT_EQ(M.VertexCount, 3);
  EXPECT_EQ(M.FaceCount, 1);
  // Vertex x 10 times ScaleX 2 gives 20.
  EXPECT_EQ(M.Vertices[1].x, 20);  // scaled by the object's ScaleX
  EXPECT_EQ(M.BaseX, 11);
  EXPECT_EQ(M.BaseY, -12);
  EXPECT_EQ(M.BaseZ, 13);
  EXPECT_EQ(M.PosX, 0);
  EXPECT_EQ(M.Visible, 1);
  EXPECT_EQ(M.Texture, Wood.data());
  EXPECT_EQ(M.FaceMode, 5);
  EXPECT_EQ(M.Tag, 0);
  EXPECT_EQ(B.Model->Visible, 0);
  EXPECT_EQ(B.Model->TexCoords[1].x, 118);  // MapMode 5 mirrors u: -10 + 128
}

// Every failure is shown with the caption "Error" and building goes on. All model failures are
// reported before any texture failure, although the objects are added interleaved.
TEST_F(BuildObjectsTest, EachMissingPieceIsShownAndBuildingGoesOn) {
  std::vector<uint8_t> Broken = {0xFF, 0xFF, 0x01, 0x00};  // -1 vertices
  S.AddObjectData("BROKEN.V3D", Broken.data(), Broken.size());
  TSceneObject& Missing = Add("C:\\models\\gone.v3d", "Missing", "wood.jpg");
  TSceneObject& Blank = Add("TRIANGLE.V3D", "Blank", "  \t ");
  // "C:\art\" has an empty file-name part, so it counts as no texture given, just like the blank
  // name above.
  TSceneObject& Empty = Add("TRIANGLE.V3D", "Empty", "C:\\art\\");
  TSceneObject& NoTexture = Add("TRIANGLE.V3D", "NoTexture", "c:\\art\\stone.jpg");
  TSceneObject& Rejected = Add("broken.v3d", "Rejected", "wood.jpg");
  TSceneObject& Good = Add("TRIANGLE.V3D", "Good", "WOOD.JPG");
  S.BuildObjects(Engine);

  EXPECT_EQ(Messages.Texts, (std::vector<std::string>{
                                "3D object init error after load!(gone.v3d)",
                                "3D object init error after load!(broken.v3d)",
                                "Texture not specified for object: (Blank)",
                                "Texture not specified for object: (Empty)",
                                "Texture not found!(STONE.JPG)",
                            }));
  for (const std::string& Caption : Messages.Captions) EXPECT_EQ(Caption, "Error");

  // Objects without a texture are not listed; those without a model are,
  // with an all-zero record that is never drawn.
  EXPECT_EQ(Listed(), (std::vector<T3DObject*>{Missing.Model, Rejected.Model, Good.Model}));
  for (TSceneObject* O : {&Missing, &Rejected}) {
    ASSERT_NE(O->Model, nullptr);
    EXPECT_EQ(O->Model->VertexCount, 0);
    EXPECT_EQ(O->Model->FaceCount, 0);
    EXPECT_EQ(O->Model->Vertices, nullptr);
    EXPECT_EQ(O->Model->Visible, 0);
    EXPECT_EQ(O->Model->BaseX, 0);
  }
  for (TSceneObject* O : {&Blank, &Empty, &NoTexture}) {
    ASSERT_NE(O->Model, nullptr);
    EXPECT_EQ(O->Model->VertexCount, 3);  // built, but not listed
  }
  // Only Good's face is counted: objects without a texture are not listed, and the listed ones
  // without a model have no faces.
  EXPECT_EQ(Engine.TotalFaces, 1);
}

// An empty scene builds silently and links no nodes.
TEST_F(BuildObjectsTest, NoObjectsShowNothingAndListNothing) {
  S.BuildObjects(Engine);
  EXPECT_TRUE(Messages.Texts.empty());
  EXPECT_EQ(Engine.NodeCount, 0);
}

}  // namespace

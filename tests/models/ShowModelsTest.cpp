// The show's meshes and scene as the archive stores them.
#include <gtest/gtest.h>

#include "shell/ResourceTable.h"
#include "tools/models/ShowModels.h"

namespace {

TEST(ShowModels, EveryArchiveV3DLabelHasValidData) {
  size_t Seen = 0;
  for (const auto& E : kResourceTable) {
    const std::string_view Label = E.Label;
    if (Label.find(".V3D") == std::string_view::npos && Label.find(".v3d") == std::string_view::npos) {
      continue;
    }
    ++Seen;
    SCOPED_TRACE(E.Label);
    const auto Bytes = MakeV3D(Label);
    ASSERT_GE(Bytes.size(), 4u);
    const int V = static_cast<int16_t>(Bytes[0] | Bytes[1] << 8);
    const int F = static_cast<int16_t>(Bytes[2] | Bytes[3] << 8);
    EXPECT_GE(V, 3);
    EXPECT_GE(F, 1);
    EXPECT_TRUE(Bytes.size() == V3DSize(V, F, false) || Bytes.size() == V3DSize(V, F, true));
  }
  EXPECT_EQ(Seen, ShowModelLabels().size());
  EXPECT_THROW(MakeV3D("NOSUCH.V3D"), std::invalid_argument);
}

TEST(ShowModels, TitleBackdropHas67Vertices) {
  EXPECT_EQ(MakeMesh("TitleBack.v3d").Vertices.size(), 67u);
}

TEST(ShowModels, SceneDataIsDeterministicAndNamesTheChild) {
  const auto A = MakeSceneData();
  EXPECT_EQ(A, MakeSceneData());
  const auto Scene = MakeScene();
  for (const char* Name : {"CHILD BODY", "CHILD HEAD", "CHILD SHORT", "CHILD CUBE"}) {
    const auto It = std::find_if(Scene.Objects.begin(), Scene.Objects.end(),
                                 [&](const TSceneObjectRecord& O) { return O.Name == Name; });
    ASSERT_NE(It, Scene.Objects.end()) << Name;
    EXPECT_EQ(It->Visible, 0) << Name;
  }
}

}  // namespace

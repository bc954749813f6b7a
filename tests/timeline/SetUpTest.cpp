// The form's own SetUp with a small archive: the title and the child objects
// are set up from what the archive holds, and frames run on it even though
// its models are single triangles (the spots' vertices are not there).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "loader/ArchiveFixture.h"
#include "shell/LoadResources.h"
#include "timeline/ShowHarness.h"

namespace {

class FormSetUp : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() / ("kelvra-timeline-setup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
    OldDir = std::filesystem::current_path();
    std::filesystem::current_path(Dir);
    SaveBytes("Kelvra.dat", fixture::Archive());
    SetMessageHandler([this](const std::string&, const std::string& Text) { Messages.push_back(Text); });
    SetClock([this] { return Clock; });
    SetStartMenuRunner([](TfrmKelvraStartMenu& Menu) {
      Menu.rgbResolutionItemIndex = 4;
      Menu.chbWindowedChecked = true;
      Menu.btnOkClick();
      return TModalResult::Ok;
    });
  }

  void TearDown() override {
    Form.reset();  // releases the title objects with the form
    ReleaseLoadedResources();
    SetTargetBuffer(nullptr);
    SetStartMenuRunner(nullptr);
    SetClock(nullptr);
    SetMessageHandler(nullptr);
    SongPosition = 0;
    SongRow = 0;
    std::filesystem::current_path(OldDir);
    std::filesystem::remove_all(Dir);
  }

  std::filesystem::path Dir, OldDir;
  std::vector<std::string> Messages;
  uint32_t Clock = 1000;
  std::unique_ptr<TfrmKelvra> Form;
};

TEST_F(FormSetUp, BuildsTheTitleAndLooksForTheChildren) {
  Form = std::make_unique<TfrmKelvra>();
  testing::internal::CaptureStderr();
  Form->SetUp();
  const std::string err = testing::internal::GetCapturedStderr();
  // Without the music the form closes; everything before it is set up.
  ASSERT_EQ(Messages, std::vector<std::string>{"Music file (Kelvra.xm not exists!"});
  // The archive's scene names its first four objects after the children:
  // they are found, in order, and hidden.
  EXPECT_EQ(err, "");
  const TSceneObject* object = Form->Scene.FirstObject;
  for (int i = 45; i <= 48; ++i, object = object->Next) {
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Form->Objects[i], object->Model) << i;
    EXPECT_EQ(Form->Objects[i]->Visible, 0) << i;
  }
  EXPECT_FALSE(Form->ChildrenShown);

  EXPECT_EQ(Form->TitleEngine->NodeCount, 45);
  EXPECT_EQ(Form->TitleEngine->View.Focal, 480);
  EXPECT_NE(Form->TitleEngine->SortList, nullptr);
  EXPECT_EQ(Form->Objects[0]->VertexCount, 3);
  EXPECT_EQ(Form->SpotTable[43].Vertex, 62);
  EXPECT_EQ(FadeStep, 40);
  EXPECT_FALSE(Form->SceneStarted);

  // A frame of every part: spots whose vertex the backdrop lacks keep their
  // place and get no sprite.
  Form->LastTick = Clock;  // where the music would have started
  const std::pair<uint32_t, uint32_t> song[] = {{0, 0}, {1, 10}, {1, 50}, {2, 20}, {3, 20},
                                                {12, 16}, {12, 60}, {13, 10}, {15, 0}};
  for (const auto& [position, row] : song) {
    Clock += 500;
    SongPosition = position;
    SongRow = row;
    Form->DXTimerTimer(Form->DXTimer, 0);
  }
  EXPECT_EQ(Form->Objects[10]->Visible, 1);
  EXPECT_EQ(Form->Objects[10]->CenterX, 320);
  EXPECT_TRUE(Form->ChildrenShown);
  for (int i = 45; i <= 48; ++i) EXPECT_EQ(Form->Objects[i]->Visible, 1) << i;
  EXPECT_EQ(Form->Elapsed, 9 * 500);
}

}  // namespace

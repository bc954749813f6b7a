// The folder watcher: every way an editor saves gives one report once the
// file has settled, never one while a file is half written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <chrono>

#include "frontends/preview/ShowWatcher.h"

namespace fs = std::filesystem;

namespace {

// Each instance takes a bool: false watches through file notifications and true through the poll.
// The TEST_F case below uses this fixture without reading the parameter.
class WatcherTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Parameterised test names contain a '/', such as
    // "EachSaveStyleGivesOneReportAfterItSettles/Poll". Turning it into '-' keeps the folder one
    // level deep under the temp directory.
    std::string Name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& C : Name)
      if (C == '/') C = '-';
    Dir = fs::temp_directory_path() / ("kelvra-watch-" + std::to_string(::getpid()) + "-" + Name);
    // Clears anything left by an earlier run with the same pid and name, so the watcher starts
    // from only scene.toml.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Write("scene.toml", "old\n");
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Write(const std::string& Name, const std::string& Text) { std::ofstream(Dir / Name) << Text; }
  fs::path Dir;
};

struct TSaveStyle {
  const char* Name;
  std::function<void(const fs::path&)> Save;
};

// Each style leaves scene.toml holding new text. The backup style also writes scene.toml~, yet the
// test expects only scene.toml to be reported.
const TSaveStyle kStyles[] = {
    {"in place", [](const fs::path& D) { std::ofstream(D / "scene.toml") << "new\n"; }},
    {"write then rename",
     [](const fs::path& D) {
       std::ofstream(D / "scene.toml.tmp") << "new\n";
       fs::rename(D / "scene.toml.tmp", D / "scene.toml");
     }},
    {"delete then create",
     [](const fs::path& D) {
       fs::remove(D / "scene.toml");
       std::ofstream(D / "scene.toml") << "new\n";
     }},
    {"several writes",
     [](const fs::path& D) {
       // Opens and closes the file five times, appending one line each time, so one save arrives
       // as several events.
       for (int I = 0; I < 5; ++I) std::ofstream(D / "scene.toml", std::ios::app) << "line " << I << "\n";
     }},
    {"with a backup file",
     [](const fs::path& D) {
       std::ofstream(D / "scene.toml~") << "old\n";
       std::ofstream(D / "scene.toml") << "new\n";
     }},
};

}  // namespace

// Notifications (false) and the poll (true).
INSTANTIATE_TEST_SUITE_P(Ways, WatcherTest, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Poll" : "Notify"; });

TEST_P(WatcherTest, EachSaveStyleGivesOneReportAfterItSettles) {
  for (const TSaveStyle& Style : kStyles) {
    SCOPED_TRACE(Style.Name);
    // A fresh watcher and a fresh set for each style, so no report carries over from the previous
    // style.
    TShowWatcher Watcher(Dir.string(), GetParam());
    std::set<std::string> Changed;
    uint32_t Now = 1000;
    ASSERT_FALSE(Watcher.Poll(Now, Changed));
    // The poll looks at sizes and times: a save in the same instant as the
    // first look could go unseen.
    if (GetParam()) fs::last_write_time(Dir / "scene.toml", fs::file_time_type::clock::now() - std::chrono::hours(1));
    Style.Save(Dir);
    if (GetParam()) Now += TShowWatcher::kPollMs;
    EXPECT_FALSE(Watcher.Poll(Now, Changed)) << "reported before it settled";
    Now += TShowWatcher::kSettleMs;
    if (GetParam()) {
      // The poll waits for a second look.
      EXPECT_FALSE(Watcher.Poll(Now, Changed)) << "reported before a second look";
      Now += TShowWatcher::kPollMs;
    }
    // Traced for Notify: save at 1000, quiet at 1000, reported at 1000+kSettleMs. For Poll: 1000,
    // then +kPollMs, then +kSettleMs, then +kPollMs.
    ASSERT_TRUE(Watcher.Poll(Now, Changed));
    EXPECT_EQ(Changed, std::set<std::string>{"scene.toml"});
    Now += 5000;
    EXPECT_FALSE(Watcher.Poll(Now, Changed)) << "one save reported twice";
  }
}

TEST_F(WatcherTest, AFileStillOpenForWritingIsNotReportedUntilItCloses) {
  TShowWatcher Watcher(Dir.string());
  // The test needs close events, which only notification mode sees.
  if (!Watcher.Notifying()) GTEST_SKIP() << "no file notifications here";
  std::set<std::string> Changed;
  uint32_t Now = 0;
  {
    std::FILE* File = std::fopen((Dir / "BODY.obj").c_str(), "w");
    ASSERT_NE(File, nullptr);
    std::fputs("v 1 2", File);
    // The flush puts "v 1 2" in the file while it stays open.
    std::fflush(File);
    Now += 10;
    EXPECT_FALSE(Watcher.Poll(Now, Changed));
    // Three settle periods pass without a report, so quiet time alone is not enough while the file
    // is open.
    Now += TShowWatcher::kSettleMs * 3;
    EXPECT_FALSE(Watcher.Poll(Now, Changed)) << "half a file reported";
    std::fputs(" 3\n", File);
    std::fclose(File);
  }
  // After the close, the settle period starts again from this time.
  Now += 1;
  EXPECT_FALSE(Watcher.Poll(Now, Changed));
  Now += TShowWatcher::kSettleMs;
  ASSERT_TRUE(Watcher.Poll(Now, Changed));
  EXPECT_EQ(Changed, std::set<std::string>{"BODY.obj"});
}

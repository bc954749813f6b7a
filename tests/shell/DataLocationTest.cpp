// Where the show looks for its data: --data, the current directory, then the
// share directory installed beside the program.
#include "shell/DataLocation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class DataLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::temp_directory_path() /
           ("kelvra-data-location-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Root);
    fs::create_directories(Root / "work");
    fs::create_directories(Root / "prefix/bin");
    fs::create_directories(Root / "prefix/share/kelvra");
    Program = (Root / "prefix/bin/kelvra").string();
    Installed = (Root / "prefix/share/kelvra").string();
    Saved = fs::current_path();
    fs::current_path(Root / "work");
  }
  void TearDown() override {
    fs::current_path(Saved);
    fs::remove_all(Root);
  }
  static void PutArchive(const fs::path& Directory) { std::ofstream(Directory / "Kelvra.dat") << "x"; }

  fs::path Root, Saved;
  std::string Program, Installed;
};

TEST_F(DataLocation, GivenDirectoryIsTheOnlyPlace) {
  PutArchive(Root / "work");
  PutArchive(Installed);
  const fs::path Given = Root / "mine";
  fs::create_directories(Given);
  TDataLocation L = LocateShowData(Given.string(), Program, "../share/kelvra");
  EXPECT_FALSE(L.Found);  // not looked for elsewhere, although both other places hold it
  EXPECT_EQ(L.Directory, Given.string());
  ASSERT_EQ(L.Tried.size(), 1u);
  EXPECT_EQ(MissingDataMessage(L), "kelvra: the show's data (Kelvra.dat) is not in this place:\n  " +
                                       Given.string() +
                                       " (given with --data)\n"
                                       "kelvra: --data DIR names the directory that holds Kelvra.dat "
                                       "and Kelvra.xm\n");
  PutArchive(Given);
  L = LocateShowData(Given.string(), Program, "../share/kelvra");
  EXPECT_TRUE(L.Found);
  EXPECT_EQ(L.Directory, Given.string());
}

TEST_F(DataLocation, CurrentDirectoryComesBeforeTheInstalledData) {
  PutArchive(Root / "work");
  PutArchive(Installed);
  const TDataLocation L = LocateShowData("", Program, "../share/kelvra");
  EXPECT_TRUE(L.Found);
  EXPECT_EQ(L.Directory, "");  // stay where the program was started
  ASSERT_EQ(L.Tried.size(), 1u);
  EXPECT_EQ(L.Tried[0].Directory, (Root / "work").string());
}

TEST_F(DataLocation, InstalledDataFoundFromTheProgramsOwnPath) {
  PutArchive(Installed);
  const TDataLocation L = LocateShowData("", Program, "../share/kelvra");
  EXPECT_TRUE(L.Found);
  EXPECT_EQ(L.Directory, Installed);  // normalised: no "bin/.." left in it
  ASSERT_EQ(L.Tried.size(), 2u);
}

TEST_F(DataLocation, NothingFoundNamesEveryPlaceTried) {
  // A directory called Kelvra.dat is not the archive.
  fs::create_directories(Root / "work/Kelvra.dat");
  TDataLocation L = LocateShowData("", Program, "../share/kelvra");
  EXPECT_FALSE(L.Found);
  EXPECT_EQ(L.Directory, "");  // the loader then says what it says for a missing archive
  const std::string Message = MissingDataMessage(L);
  EXPECT_NE(Message.find("not in any of these places:\n  " + (Root / "work").string() +
                         " (the current directory)\n  " + Installed + " (installed with the program)\n"),
            std::string::npos)
      << Message;

  // The program's path unknown: only the current directory is looked at.
  L = LocateShowData("", "", "../share/kelvra");
  EXPECT_FALSE(L.Found);
  EXPECT_EQ(L.Tried.size(), 1u);
}

TEST_F(DataLocation, RunningProgramIsThisTest) {
  EXPECT_EQ(fs::path(RunningProgramFile()).filename(), "shell_tests");
}

}  // namespace

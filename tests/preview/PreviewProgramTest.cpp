// The preview as the program runs it, without a display or a sound card
// (SDL's offscreen and dummy drivers): a folder of loose files is shown, a
// typo in scene.toml is named and the show goes on, the mended file is
// reloaded, and the program ends normally when asked to. A folder whose files
// do not make a show is refused before anything starts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

struct TFolder {
  std::string Path;
  TFolder() {
    char Name[] = "/tmp/kelvra-preview-program-XXXXXX";
    Path = mkdtemp(Name);
    const std::string Show = Path + "/show";
    const std::string Command = std::string(KELVRA_ARCHIVE_TOOL) + " extract " KELVRA_DATA_DIR "/Kelvra.dat " + Show +
                                " > /dev/null && rm " + Show + "/scene.dat && cp " KELVRA_DATA_DIR "/Kelvra.xm " + Show;
    if (std::system(Command.c_str()) != 0) ADD_FAILURE() << Command;
  }
  ~TFolder() { fs::remove_all(Path); }
};

std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

int ExitCodeOf(int Status) { return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1; }

}  // namespace

TEST(PreviewProgram, ABadSaveIsNamedAndTheMendedOneReloaded) {
  TFolder F;
  const std::string Show = F.Path + "/show", Log = F.Path + "/log";
  // The program runs in the background; the script saves a typo, then the
  // mended file, and at last asks the program to end (SIGTERM closes the
  // show as the window's close button does).
  const std::string Script =
      "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " KELVRA_PROGRAM " --data " + Show +
      " --watch --no-dialogs --resolution 0 --windowed 2>" + Log + " >/dev/null & pid=$!; sleep 3; "
      "cp " + Show + "/scene.toml " + F.Path + "/good.toml; "
      "echo \"[[[camera\" >> " + Show + "/scene.toml; sleep 2; "
      "cp " + F.Path + "/good.toml " + Show + "/scene.toml; sleep 2; "
      "kill -TERM $pid; wait $pid";
  const int Status = std::system(("timeout 60 sh -c '" + Script + "'").c_str());
  const std::string Text = ReadAll(Log);
  EXPECT_EQ(ExitCodeOf(Status), 0) << Text;
  const size_t Refused = Text.find("REFUSED: scene.toml line");
  ASSERT_NE(Refused, std::string::npos) << Text;
  EXPECT_NE(Text.find("the show goes on with the last good data"), std::string::npos) << Text;
  EXPECT_NE(Text.find("reloaded after a change to scene.toml", Refused), std::string::npos) << Text;
}

TEST(PreviewProgram, AFolderThatMakesNoShowIsRefusedAtTheStart) {
  TFolder F;
  const std::string Show = F.Path + "/show", Log = F.Path + "/log";
  fs::resize_file(Show + "/BODY.obj", 300);
  fs::remove(Show + "/BODY.V3D");
  const int Status = std::system(("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " KELVRA_PROGRAM " --data " + Show +
                                  " --watch --no-dialogs --resolution 0 --windowed 2>" + Log + " >/dev/null")
                                     .c_str());
  const std::string Text = ReadAll(Log);
  EXPECT_EQ(ExitCodeOf(Status), 2) << Text;
  EXPECT_NE(Text.find("BODY.obj"), std::string::npos) << Text;
  EXPECT_NE(Text.find("do not make a show"), std::string::npos) << Text;
}

/*
 * Finds the directory that holds Kelvra.dat, in a fixed order: a --data value is taken as given
 * and only checked, never replaced by another place; otherwise the current directory; otherwise
 * the path from the program's own directory. Each place looked at is appended to Tried, so
 * MissingDataMessage can name them all. Filesystem errors count as "not there" instead of being
 * reported.
 */
#include "shell/DataLocation.h"

#include "services/system/SystemFiles.h"

#include <filesystem>
#include <system_error>

#ifndef KELVRA_INSTALLED_DATA_FROM_PROGRAM
#define KELVRA_INSTALLED_DATA_FROM_PROGRAM "../share/kelvra"
#endif

const char* const kInstalledDataFromProgram = KELVRA_INSTALLED_DATA_FROM_PROGRAM;

namespace {

namespace fs = std::filesystem;

bool HoldsArchive(const fs::path& Directory) {
  std::error_code Code;
  return fs::is_regular_file(Directory / "Kelvra.dat", Code);
}

std::string CurrentDirectoryName() {
  std::error_code Code;
  const fs::path Here = fs::current_path(Code);
  // When the current directory cannot be read, "." is recorded so the message still names
  // something.
  return Code ? std::string(".") : Here.string();
}

}  // namespace

TDataLocation LocateShowData(const std::string& DataOption, const std::string& ProgramFile,
                             const std::string& DataFromProgram) {
  TDataLocation Location;
  if (!DataOption.empty()) {
    Location.Tried.push_back({DataOption, "given with --data"});
    Location.Directory = DataOption;
    Location.Found = HoldsArchive(DataOption);
    return Location;
  }
  // Directory stays empty on this path, which callers read as the current directory.
  Location.Tried.push_back({CurrentDirectoryName(), "the current directory"});
  if (HoldsArchive(".")) {
    Location.Found = true;
    return Location;
  }
  if (!ProgramFile.empty()) {
    // For example, a program at /usr/bin/kelvra with "../share/kelvra" gives /usr/share/kelvra
    // once normalised.
    const fs::path Installed =
        (fs::path(ProgramFile).parent_path() / DataFromProgram).lexically_normal();
    Location.Tried.push_back({Installed.string(), "installed with the program"});
    if (HoldsArchive(Installed)) {
      Location.Found = true;
      Location.Directory = Installed.string();
    }
  }
  return Location;
}

std::string MissingDataMessage(const TDataLocation& Location) {
  std::string Text = "kelvra: the show's data (Kelvra.dat) is not in ";
  // Only one place is tried when --data was given or the program's path is unknown.
  Text += Location.Tried.size() == 1 ? "this place:\n" : "any of these places:\n";
  for (const TDataPlace& Place : Location.Tried)
    Text += "  " + Place.Directory + " (" + Place.Why + ")\n";
  Text += "kelvra: --data DIR names the directory that holds Kelvra.dat and Kelvra.xm\n";
  return Text;
}

std::string RunningProgramFile() {
  return RunningProgramPath();
}

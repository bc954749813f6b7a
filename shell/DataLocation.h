// Where the show finds Kelvra.dat and Kelvra.xm: the directory given with
// --data; otherwise the current directory when it holds Kelvra.dat; otherwise
// the share directory installed beside the program, found from the program's
// own path so that a moved installation still finds its data.
#pragma once

#include <string>
#include <vector>

struct TDataPlace {
  std::string Directory;
  std::string Why;  // how the place came to be looked at, for messages
};

struct TDataLocation {
  bool Found = false;        // Kelvra.dat is in Directory
  std::string Directory;     // the directory to open the files in; empty: the current one
  std::vector<TDataPlace> Tried;  // every place looked at, in order
};

// The path from the program's directory to the installed data, as the
// install rules lay it out ("../share/kelvra" for the usual prefix).
extern const char* const kInstalledDataFromProgram;

// DataOption: --data's value, empty when not given. ProgramFile: the running
// program's own path, empty when unknown (the installed place is then not
// looked at). DataFromProgram: see kInstalledDataFromProgram.
TDataLocation LocateShowData(const std::string& DataOption, const std::string& ProgramFile,
                             const std::string& DataFromProgram = kInstalledDataFromProgram);

// The lines that say Kelvra.dat was found nowhere, naming every place tried.
std::string MissingDataMessage(const TDataLocation& Location);

// The running program's path (Linux: /proc/self/exe), empty when unknown.
std::string RunningProgramFile();

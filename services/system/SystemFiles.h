// File and process calls whose form differs between POSIX systems and
// Windows, so that the code above uses one form. Paths are UTF-8 on every
// system (on Windows the program's manifest makes UTF-8 its code page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Opens Path for reading, in binary mode and not inherited by child
// processes: a descriptor, or -1 with errno set.
int OpenForReading(const std::string& Path);
// Creates or empties Path for writing, in the same way.
int OpenForWriting(const std::string& Path);
// Writes Size bytes at Offset; a descriptor's own position is kept, so
// a stream on it goes on where it was. False with errno set on failure.
bool WriteAt(int Fd, const void* Data, size_t Size, int64_t Offset);
// Makes one directory: 0, or -1 with errno set.
int MakeDirectory(const std::string& Path);
// Whether Path names a file this process may start.
bool IsRunnable(const std::string& Path);
// Whether Path names its place from a root (a drive or a share on Windows)
// rather than from the current directory.
bool IsAbsolutePath(const std::string& Path);
// Whether C separates the folders of a path ('/', and '\' on Windows).
bool IsPathSeparator(char C);
// The separator of the folders in PATH, and the name of a program's file
// ("ffmpeg" is "ffmpeg.exe" on Windows).
char PathListSeparator();
std::string ProgramFileName(const std::string& Program);
// The running program's own file, or "" when the system does not say.
std::string RunningProgramPath();
// A console that was opened only for this program (Windows, started from
// the desktop rather than from a command prompt) is closed; nothing
// elsewhere.
void CloseOwnConsole();

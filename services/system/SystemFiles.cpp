/*
 * Implements each file and process call twice, one branch for Windows and one for POSIX systems,
 * chosen by _WIN32, with the same contract in both. The Windows branch uses the C runtime's
 * descriptors, _lseeki64 and the wide module path turned into UTF-8; the POSIX branch uses pwrite
 * and the /proc/self/exe link.
 */
#include "services/system/SystemFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#ifdef _WIN32

int OpenForReading(const std::string& Path) { return ::open(Path.c_str(), O_RDONLY | O_BINARY | O_NOINHERIT); }

int OpenForWriting(const std::string& Path) {
  return ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY | O_NOINHERIT, 0666);
}

// Saves the current position, seeks to Offset and writes until every byte is out or a write
// returns 0 or less, then seeks back to the saved position, after a failure too.
bool WriteAt(int Fd, const void* Data, size_t Size, int64_t Offset) {
  // No positioned write in the C runtime: move there and back.
  const int64_t Was = _lseeki64(Fd, 0, SEEK_CUR);
  if (Was < 0 || _lseeki64(Fd, Offset, SEEK_SET) < 0) return false;
  const auto* Bytes = static_cast<const uint8_t*>(Data);
  bool Ok = true;
  while (Size > 0) {
    const int n = ::_write(Fd, Bytes, static_cast<unsigned>(Size));
    if (n <= 0) {
      Ok = false;
      break;
    }
    Bytes += n;
    Size -= static_cast<size_t>(n);
  }
  // errno from the write is kept across the seek back, so the caller sees the write's error and
  // not the seek's.
  const int Code = errno;
  if (_lseeki64(Fd, Was, SEEK_SET) < 0) Ok = false;
  errno = Code;
  return Ok;
}

int MakeDirectory(const std::string& Path) { return ::mkdir(Path.c_str()); }

// On Windows only a regular file is asked for, with no permission check.
bool IsRunnable(const std::string& Path) {
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

bool IsPathSeparator(char C) { return C == '/' || C == '\\'; }

bool IsAbsolutePath(const std::string& Path) {
  if (!Path.empty() && IsPathSeparator(Path[0])) return true;
  // Any ASCII letter followed by a colon counts, with or without a separator after it, so both
  // C:\x and C:x are absolute.
  return Path.size() >= 2 && Path[1] == ':' &&
         ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z'));
}

char PathListSeparator() { return ';'; }

std::string ProgramFileName(const std::string& Program) {
  const size_t Dot = Program.rfind('.');
  // A dot in the last component means the name has an extension and is kept: tools\run.bat stays,
  // while tools.d\run becomes tools.d\run.exe.
  if (Dot != std::string::npos && Program.find_first_of("/\\", Dot) == std::string::npos) return Program;
  return Program + ".exe";
}

std::string RunningProgramPath() {
  std::wstring Wide(32768, L'\0');
  const DWORD Length = GetModuleFileNameW(nullptr, Wide.data(), static_cast<DWORD>(Wide.size()));
  // A length equal to the buffer's size means the path was cut short; that and 0 both give the
  // empty string.
  if (Length == 0 || Length >= Wide.size()) return {};
  const int Bytes = WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Length), nullptr, 0, nullptr, nullptr);
  std::string Utf8(static_cast<size_t>(Bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Length), Utf8.data(), Bytes, nullptr, nullptr);
  return Utf8;
}

void CloseOwnConsole() {
  // Started from the desktop, the program is the only one in the console
  // Windows opened for it: the show needs no such window.
  DWORD Processes[2];
  // A count of 1 means no other process shares the console.
  if (GetConsoleProcessList(Processes, 2) == 1) FreeConsole();
}

#else

int OpenForReading(const std::string& Path) { return ::open(Path.c_str(), O_RDONLY | O_CLOEXEC); }

int OpenForWriting(const std::string& Path) {
  return ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool WriteAt(int Fd, const void* Data, size_t Size, int64_t Offset) {
  const auto* Bytes = static_cast<const uint8_t*>(Data);
  while (Size > 0) {
    const ssize_t n = pwrite(Fd, Bytes, Size, static_cast<off_t>(Offset));
    // An interrupted write is retried; writing 0 bytes counts as failure, so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Bytes += n;
    Size -= static_cast<size_t>(n);
    Offset += n;
  }
  return true;
}

int MakeDirectory(const std::string& Path) { return ::mkdir(Path.c_str(), 0777); }

bool IsRunnable(const std::string& Path) {
  struct stat Info;
  // A regular file that this process has execute permission for.
  return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && access(Path.c_str(), X_OK) == 0;
}

bool IsPathSeparator(char C) { return C == '/'; }

bool IsAbsolutePath(const std::string& Path) { return !Path.empty() && Path[0] == '/'; }

char PathListSeparator() { return ':'; }

std::string ProgramFileName(const std::string& Program) { return Program; }

std::string RunningProgramPath() {
  std::error_code Code;
  // With an error_code, read_symlink reports failure there instead of throwing, and any failure
  // gives the empty string.
  const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Code);
  return Code ? std::string() : Self.string();
}

void CloseOwnConsole() {}

#endif

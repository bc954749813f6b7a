// The archive handle: the runtime's untyped file with a record size of one
// byte and its pending I/O result.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scene/vekCamera.h"
#include "services/system/SystemFiles.h"

TArchiveFile::~TArchiveFile() { Close(); }

// Closes any earlier source and clears the pending result first. On failure it returns errno, or
// EIO when errno is 0, and the handle stays closed. A negative st_size gives Size 0.
int TArchiveFile::Open(const std::string& Path) {
  Close();
  Pending = 0;
  int NewFd = OpenForReading(Path);
  if (NewFd < 0) return errno != 0 ? errno : EIO;
  struct stat Info {};
  if (::fstat(NewFd, &Info) != 0) {
    int Code = errno != 0 ? errno : EIO;
    ::close(NewFd);
    return Code;
  }
  Fd = NewFd;
  Size = Info.st_size > 0 ? static_cast<uint64_t>(Info.st_size) : 0;
  Position = 0;
  return 0;
}

// A null Data still points Memory at a static byte with Size 0, so Memory is never null here; a
// later Read takes the memory branch and reports a short read for any nonzero Count.
void TArchiveFile::OpenMemory(const uint8_t* Data, size_t DataSize) {
  Close();
  Pending = 0;
  static const uint8_t Empty = 0;
  Memory = Data != nullptr ? Data : &Empty;
  Size = Data != nullptr ? DataSize : 0;
  Position = 0;
}

// Once a result is pending, each later Read returns it without reading until IOResult clears it.
// The descriptor loop retries on EINTR, and bytes already read stay counted in Position.
int TArchiveFile::Read(void* Buffer, size_t Count) {
  if (Pending != 0) return Pending;
  if (!IsOpen()) {
    Pending = kIoNotOpen;
    return Pending;
  }
  auto* Out = static_cast<uint8_t*>(Buffer);
  if (Memory != nullptr) {
    uint64_t Left = Size - Position;
    size_t Take = Count <= Left ? Count : static_cast<size_t>(Left);
    if (Take > 0) std::memcpy(Out, Memory + Position, Take);
    Position += Take;
    // Everything that was left is copied before the short read is recorded.
    if (Take < Count) Pending = kIoShortRead;
    return Pending;
  }
  size_t Done = 0;
  while (Done < Count) {
    ssize_t Got = ::read(Fd, Out + Done, Count - Done);
    if (Got < 0) {
      if (errno == EINTR) continue;
      Pending = errno != 0 ? errno : EIO;
      break;
    }
    if (Got == 0) {
      Pending = kIoShortRead;
      break;
    }
    Done += static_cast<size_t>(Got);
    Position += static_cast<uint64_t>(Got);
  }
  return Pending;
}

// Clears the code it returns, so the next Read runs again.
int TArchiveFile::IOResult() {
  int Code = Pending;
  Pending = 0;
  return Code;
}

uint64_t TArchiveFile::BytesLeft() const {
  if (!IsOpen() || Position >= Size) return 0;
  return Size - Position;
}

void TArchiveFile::Close() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  Memory = nullptr;
  Size = 0;
  Position = 0;
}

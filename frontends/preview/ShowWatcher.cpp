#include "frontends/preview/ShowWatcher.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <cerrno>
#include <cstring>

namespace {

// Files an editor makes beside the one it saves; they are not the show's.
bool Ignored(const std::string& Name) {
  if (Name.empty() || Name[0] == '.') return true;  // .#x, .x.swp, hidden
  const char Last = Name.back();
  if (Last == '~' || Last == '#') return true;
  for (const char* Tail : {".swp", ".swx", ".tmp", ".part", ".kate-swp"})
    if (Name.size() >= std::strlen(Tail) && Name.compare(Name.size() - std::strlen(Tail), std::string::npos, Tail) == 0)
      return true;
  return false;
}

}  // namespace

TShowWatcher::TShowWatcher(const std::string& ADirectory, bool ForcePoll) : Directory(ADirectory) {
#ifdef __linux__
  if (!ForcePoll) {
    Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Fd >= 0 &&
        inotify_add_watch(Fd, Directory.c_str(),
                          IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM |
                              IN_ATTRIB) < 0) {
      close(Fd);
      Fd = -1;
    }
  }
#else
  (void)ForcePoll;
#endif
  if (Fd < 0) Last = Scan();
}

TShowWatcher::~TShowWatcher() {
  if (Fd >= 0) close(Fd);
}

TShowWatcher::TSignature TShowWatcher::Scan() const {
  TSignature Files;
  DIR* Dir = opendir(Directory.c_str());
  if (Dir == nullptr) return Files;
  while (dirent* Entry = readdir(Dir)) {
    const std::string Name = Entry->d_name;
    if (Ignored(Name)) continue;
    struct stat Info;
    if (stat((Directory + "/" + Name).c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) continue;
#ifdef _WIN32
    // Seconds only there; a save within the same second of the same size
    // is seen at the next one.
    Files[Name] = std::to_string(Info.st_size) + ":" + std::to_string(Info.st_mtime);
#else
    Files[Name] = std::to_string(Info.st_size) + ":" + std::to_string(Info.st_mtim.tv_sec) + "." +
                  std::to_string(Info.st_mtim.tv_nsec) + ":" + std::to_string(Info.st_ino);
#endif
  }
  closedir(Dir);
  return Files;
}

void TShowWatcher::Note(const std::string& Name, uint32_t Now) {
  Pending.insert(Name);
  LastChange = Now;
}

void TShowWatcher::Gather(uint32_t Now, bool ScanNow) {
#ifdef __linux__
  if (Fd >= 0) {
    alignas(inotify_event) char Buffer[4096];
    for (;;) {
      const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
      if (Got <= 0) break;
      for (ssize_t At = 0; At < Got;) {
        const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + At);
        At += static_cast<ssize_t>(sizeof(inotify_event) + Event->len);
        const std::string Name = Event->len > 0 ? std::string(Event->name) : std::string();
        if (Ignored(Name)) continue;
        if (Event->mask & IN_MODIFY) OpenWrites.insert(Name);
        if (Event->mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM)) OpenWrites.erase(Name);
        if (Event->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM |
                           IN_ATTRIB))
          Note(Name, Now);
      }
    }
  }
#endif
  if (Fd < 0 && (ScanNow || !PollStarted || Now - LastPoll >= kPollMs)) {
    PollStarted = true;
    LastPoll = Now;
    TSignature Files = Scan();
    for (const auto& [Name, Sign] : Files) {
      auto Old = Last.find(Name);
      if (Old == Last.end() || Old->second != Sign) Note(Name, Now);
    }
    for (const auto& [Name, Sign] : Last)
      if (Files.count(Name) == 0) Note(Name, Now);
    Last = std::move(Files);
  }
}

void TShowWatcher::Forget(const std::string& Name, uint32_t Now) {
  Gather(Now, true);
  Pending.erase(Name);
  OpenWrites.erase(Name);
}

bool TShowWatcher::Poll(uint32_t Now, std::set<std::string>& Changed) {
  Gather(Now, false);
  if (Pending.empty()) return false;
  const uint32_t Quiet = Now - LastChange;
  // Without notifications nothing tells a finished write from one going on:
  // a change counts once the next look finds the folder as it was.
  if (Quiet < (Fd >= 0 ? kSettleMs : kPollMs)) return false;
  // A file still open for writing is half written: wait for its close, up
  // to a limit for writers that never close (or where no close is seen).
  if (!OpenWrites.empty() && Quiet < kOpenWriteMs) return false;
  Changed = std::move(Pending);
  Pending.clear();
  OpenWrites.clear();
  return true;
}

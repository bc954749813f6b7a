// ShowWatcher: tells when the files of a show's folder have changed and
// settled. Editors save in different ways (in place, write-then-rename,
// delete-then-create, several writes in a row); each save is reported once,
// after the folder has been quiet for the settle time and no file is left
// open for writing (with the poll: once a second look finds nothing new). Uses the system's file notifications (inotify) and, where
// they are missing, a slow poll of the files' sizes and times.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

class TShowWatcher {
 public:
  // Quiet time after the last change before it counts as settled.
  static constexpr uint32_t kSettleMs = 60;
  // A file written to and not yet closed counts as settled after this long.
  static constexpr uint32_t kOpenWriteMs = 1500;
  // Interval of the poll where there are no notifications.
  static constexpr uint32_t kPollMs = 1000;

  // ForcePoll: use the poll even where notifications work.
  explicit TShowWatcher(const std::string& Directory, bool ForcePoll = false);
  ~TShowWatcher();
  TShowWatcher(const TShowWatcher&) = delete;
  TShowWatcher& operator=(const TShowWatcher&) = delete;

  bool Notifying() const { return Fd >= 0; }
  // Looks at the folder at Now (ms). True once per settled save; Changed
  // then holds the names of the files that changed since the last report.
  bool Poll(uint32_t Now, std::set<std::string>& Changed);
  // The preview wrote Name itself and has taken the change already: what
  // the folder says about it until now is not reported.
  void Forget(const std::string& Name, uint32_t Now);

 private:
  using TSignature = std::map<std::string, std::string>;
  TSignature Scan() const;
  void Note(const std::string& Name, uint32_t Now);
  // Takes up the notifications waiting, or scans when Scan is set or the
  // poll's time has come.
  void Gather(uint32_t Now, bool Scan);

  std::string Directory;
  int Fd = -1;
  std::set<std::string> Pending;     // changed since the last report
  std::set<std::string> OpenWrites;  // modified and not yet closed
  uint32_t LastChange = 0;
  bool PollStarted = false;
  uint32_t LastPoll = 0;
  TSignature Last;
};

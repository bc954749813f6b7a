#include "frontends/capture/CaptureSinks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "services/system/SystemFiles.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace {

std::string Errno(int Code) { return std::strerror(Code); }

bool EndsWith(const std::string& Text, const std::string& End) {
  return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

// Makes Directory and the folders above it that are missing.
bool MakeDirectories(const std::string& Directory, std::string& Error) {
  std::string partial;
  size_t at = 0;
  while (at != std::string::npos) {
    size_t next = at + 1;
    while (next < Directory.size() && !IsPathSeparator(Directory[next])) ++next;
    if (next >= Directory.size()) next = std::string::npos;
    partial = Directory.substr(0, next);
    at = next;
    // The root, and a drive's name on Windows ("C:").
    if (partial.empty() || (partial.size() == 1 && IsPathSeparator(partial[0])) ||
        (partial.size() == 2 && partial[1] == ':'))
      continue;
    struct stat info;
    if (stat(partial.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) {
        Error = "'" + partial + "' is not a directory";
        return false;
      }
      continue;
    }
    if (MakeDirectory(partial) != 0 && errno != EEXIST) {
      Error = "cannot make the directory '" + partial + "': " + Errno(errno);
      return false;
    }
  }
  return true;
}

// True for the names TDirectorySink gives its frames, and for the
// temporary names of frames a killed capture left half-written.
bool IsFrameName(const char* Name) {
  if (std::strncmp(Name, "frame_", 6) != 0) return false;
  const char* p = Name + 6;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  return p > digits && (std::strcmp(p, ".png") == 0 || std::strcmp(p, ".png.part") == 0);
}

// Checks that a file can be made in Folder by making and removing one.
bool CheckWritable(const std::string& Folder, std::string& Error) {
  const std::string probe = (Folder.empty() ? std::string(".") : Folder) + "/.kelvra-capture-probe";
  const int fd = OpenForWriting(probe);
  if (fd < 0) {
    Error = "cannot write in '" + (Folder.empty() ? std::string(".") : Folder) + "': " + Errno(errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

#ifndef _WIN32
// A pipe whose ends are above the standard descriptors and closed in
// children, so that ffmpeg sees the end of its input when the writer closes.
bool MakePipe(int& Read, int& Write, std::string& Error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    Error = "cannot make a pipe: " + Errno(errno);
    return false;
  }
  Read = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
  Write = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
  close(fds[0]);
  close(fds[1]);
  if (Read < 0 || Write < 0) {
    Error = "cannot make a pipe: " + Errno(errno);
    if (Read >= 0) close(Read);
    if (Write >= 0) close(Write);
    return false;
  }
  return true;
}

#endif

bool WriteAll(int Fd, const uint8_t* Data, size_t Size, int& Code) {
  while (Size > 0) {
    const ssize_t n = write(Fd, Data, Size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Code = errno;
      return false;
    }
    Data += n;
    Size -= static_cast<size_t>(n);
  }
  return true;
}

// Frames are compressed beside the show by worker threads; a build without
// threads (the web capture) compresses each frame in turn.
unsigned PngWorkerCount() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return 0;
#else
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 1 : std::min(cores, 8u);
#endif
}

}  // namespace

std::string VideoContainer(const std::string& Path) {
  for (const char* ending : {".mp4", ".mkv", ".webm"})
    if (EndsWith(Path, ending)) return ending + 1;
  return {};
}

std::string FindProgram(const std::string& Program) {
  const std::string file = ProgramFileName(Program);
  for (const char c : file)
    if (IsPathSeparator(c)) return IsRunnable(file) ? file : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t at = 0;
  while (at <= folders.size()) {
    size_t end = folders.find(PathListSeparator(), at);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(at, end - at);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + file;
    if (IsRunnable(candidate)) return candidate;
    at = end + 1;
  }
  return {};
}

// ---- directory

TDirectorySink::TDirectorySink(std::string ADirectory, int APngLevel)
    : Directory(std::move(ADirectory)), PngLevel(APngLevel) {
  while (Directory.size() > 1 && IsPathSeparator(Directory.back())) Directory.pop_back();
}

std::string TDirectorySink::FrameName(int64_t Index) {
  char name[40];
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(Index));
  return name;
}

bool TDirectorySink::Prepare(std::string& Error) {
  if (!MakeDirectories(Directory, Error)) return false;
  if (!CheckWritable(Directory, Error)) return false;
  // Frames of an earlier, longer capture would read as part of this one.
  DIR* dir = opendir(Directory.c_str());
  if (dir == nullptr) {
    Error = "cannot read the directory '" + Directory + "': " + Errno(errno);
    return false;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir))
    if (IsFrameName(entry->d_name)) stale.push_back(Directory + "/" + entry->d_name);
  closedir(dir);
  for (const std::string& name : stale)
    if (unlink(name.c_str()) != 0) {
      Error = "cannot remove the old frame '" + name + "': " + Errno(errno);
      return false;
    }
  return true;
}

void TDirectorySink::OnlyFrames(std::vector<int64_t> Frames) {
  std::sort(Frames.begin(), Frames.end());
  Only = std::move(Frames);
}

TDirectorySink::~TDirectorySink() {
  std::string ignored;
  StopWorkers(ignored);
  if (Timeline != nullptr) std::fclose(Timeline);
}

void TDirectorySink::Compress() {
  for (;;) {
    TPngJob job;
    {
      std::unique_lock<std::mutex> lock(JobLock);
      JobChanged.wait(lock, [this] { return !Jobs.empty() || Closing; });
      if (Jobs.empty()) return;
      job = std::move(Jobs.front());
      Jobs.pop_front();
    }
    JobChanged.notify_all();
    std::string error;
    if (!WritePng(job.Path, job.Pixels.data(), job.Width, job.Height, PngLevel, error)) {
      std::lock_guard<std::mutex> lock(JobLock);
      if (WorkerError.empty()) WorkerError = error;
    }
  }
}

bool TDirectorySink::StopWorkers(std::string& Error) {
  {
    std::lock_guard<std::mutex> lock(JobLock);
    Closing = true;
  }
  JobChanged.notify_all();
  for (std::thread& worker : Workers) worker.join();
  Workers.clear();
  if (WorkerError.empty()) return true;
  Error = WorkerError;
  return false;
}

bool TDirectorySink::Begin(int32_t, int32_t, int32_t, std::string& Error) {
  const unsigned workers = PngWorkerCount();
  for (unsigned i = 0; i < workers; ++i) Workers.emplace_back([this] { Compress(); });
  if (!Wav.Open(Directory + "/audio.wav", kCaptureSoundRate, Error)) return false;
  const std::string timeline = Directory + "/timeline.tsv";
  Timeline = std::fopen(timeline.c_str(), "wb");
  if (Timeline == nullptr) {
    Error = "cannot create '" + timeline + "': " + Errno(errno);
    return false;
  }
  const std::string header = TimelineHeader();
  if (std::fputs(header.c_str(), Timeline) < 0) {
    Error = "cannot write '" + timeline + "': " + Errno(errno);
    return false;
  }
  return true;
}

bool TDirectorySink::Frame(const TCaptureFrame& F, std::string& Error) {
  const size_t count = static_cast<size_t>(F.Width) * static_cast<size_t>(F.Height);
  const bool keepPicture = Only.empty() || std::binary_search(Only.begin(), Only.end(), F.Index);
  if (!Wav.Write(F.Sound, F.SoundFrames, Error)) return false;
  // The frame's line goes to the system before its picture is handed to a
  // worker, so that every picture on disk has its line, whenever the
  // process is killed.
  const std::string line =
      TimelineLine(F.Index, F.Elapsed, F.Position, F.Row, CapturePartName(F.Position), FrameHash(F.Pixels, count));
  if (std::fputs(line.c_str(), Timeline) < 0 || std::fflush(Timeline) != 0) {
    Error = "cannot write '" + Directory + "/timeline.tsv': " + Errno(errno);
    return false;
  }
  if (keepPicture && Workers.empty()) {
    if (!WritePng(Directory + "/" + FrameName(F.Index), F.Pixels, F.Width, F.Height, PngLevel, Error)) return false;
  } else if (keepPicture) {
    TPngJob job;
    job.Path = Directory + "/" + FrameName(F.Index);
    job.Pixels.assign(F.Pixels, F.Pixels + count);
    job.Width = F.Width;
    job.Height = F.Height;
    std::unique_lock<std::mutex> lock(JobLock);
    // A few frames per worker may wait; the show waits beyond that.
    JobChanged.wait(lock, [this] { return Jobs.size() < 2 * Workers.size() || !WorkerError.empty(); });
    if (!WorkerError.empty()) {
      Error = WorkerError;
      return false;
    }
    Jobs.push_back(std::move(job));
    lock.unlock();
    JobChanged.notify_all();
  }
  return true;
}

bool TDirectorySink::End(std::string& Error) {
  bool ok = StopWorkers(Error);
  std::string wavError;
  if (!Wav.Close(wavError) && ok) {
    Error = wavError;
    ok = false;
  }
  if (Timeline != nullptr) {
    if (std::fclose(Timeline) != 0 && ok) {
      Error = "cannot write '" + Directory + "/timeline.tsv': " + Errno(errno);
      ok = false;
    }
    Timeline = nullptr;
  }
  return ok;
}

// ---- video

TVideoSink::TVideoSink(std::string APath, std::string AFfmpeg, bool ALossless)
    : Path(std::move(APath)), Ffmpeg(std::move(AFfmpeg)), Lossless(ALossless) {}

TVideoSink::~TVideoSink() {
  std::string ignored;
  Finish(ignored);
}

bool TVideoSink::Prepare(std::string& Error) {
  size_t slash = Path.size();
  while (slash > 0 && !IsPathSeparator(Path[slash - 1])) --slash;
  slash = slash == 0 ? std::string::npos : slash - 1;
  const std::string folder = slash == std::string::npos ? std::string(".") : Path.substr(0, slash + 1);
  struct stat info;
  if (stat(Path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    Error = "'" + Path + "' is a directory";
    return false;
  }
  return CheckWritable(folder, Error);
}

std::vector<std::string> TVideoSink::Arguments(const std::string& Path, int32_t Width, int32_t Height,
                                               int32_t Fps, bool Lossless) {
  // ffmpeg opens its inputs one after the other and looks into each before
  // it takes the next; raw inputs need no looking, and without these limits
  // it would wait for seconds of sound while the frames' pipe is full.
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                   // the frames: 0x00RRGGBB in memory is blue, green, red, unused
                                   "-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size",
                                   std::to_string(Width) + "x" + std::to_string(Height), "-framerate",
                                   std::to_string(Fps), "-i", "pipe:0",
                                   // the sound
                                   "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", std::to_string(kCaptureSoundRate), "-ac", "2", "-i", "pipe:3",
                                   "-map", "0:v", "-map", "1:a", "-fflags", "+bitexact", "-flags", "+bitexact"};
  if (Lossless) {
    // FFV1 keeps the pixels as they are (no colour conversion); its slices
    // are coded on every core.
    for (const char* a : {"-c:v", "ffv1", "-level", "3", "-slices", "16", "-slicecrc", "1", "-g", "1",
                          "-pix_fmt", "bgr0", "-c:a", "flac"})
      args.emplace_back(a);
  } else if (VideoContainer(Path) == "webm") {
    for (const char* a : {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-crf",
                          "30", "-b:v", "0", "-pix_fmt", "yuv420p", "-c:a", "libopus", "-b:a", "160k"})
      args.emplace_back(a);
  } else {
    for (const char* a : {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p", "-c:a",
                          "aac", "-b:a", "192k"})
      args.emplace_back(a);
  }
  // Written out as it goes, so that a capture killed on the way, encoder
  // and all, leaves a video that plays up to its last second or so: what is
  // lost is the fragment or cluster in the making, the encoder's look-ahead
  // (a fraction of a second) and the frames waiting for it. So an MP4 in
  // fragments of half a second (a clean end adds the index for seeking,
  // 'mfra', at the end; moving an index to the front, as +faststart does,
  // cannot go with fragments and would rewrite the whole file at the end),
  // Matroska in clusters of half a second (a clean end adds its cues and
  // length), and every packet handed to the system at once.
  if (VideoContainer(Path) == "mp4") {
    for (const char* a : {"-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "500000"})
      args.emplace_back(a);
  } else {
    for (const char* a : {"-cluster_time_limit", "500"}) args.emplace_back(a);
  }
  for (const char* a : {"-flush_packets", "1"}) args.emplace_back(a);
  args.push_back(Path);
  return args;
}

#ifndef _WIN32
// Windows starts ffmpeg its own way (CaptureVideoWindows.cpp).
bool TVideoSink::Begin(int32_t AWidth, int32_t AHeight, int32_t Fps, std::string& Error) {
  Width = AWidth;
  Height = AHeight;
  // A pipe whose reader has gone reports an error instead of ending the show.
  std::signal(SIGPIPE, SIG_IGN);
  int videoRead = -1, soundRead = -1;
  if (!MakePipe(videoRead, Video.Fd, Error)) return false;
  if (!MakePipe(soundRead, Sound.Fd, Error)) {
    close(videoRead);
    return false;
  }
  const std::vector<std::string> args = Arguments(Path, Width, Height, Fps, Lossless);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, videoRead, 0);
  posix_spawn_file_actions_adddup2(&actions, soundRead, 3);
  // ffmpeg gets a process group of its own: a terminal's Ctrl+C or hang-up
  // reaches only this program, which then ends the video by closing the
  // pipes; and when this program's group is killed, ffmpeg lives on to see
  // the end of its input and finishes the file.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const int spawned = posix_spawn(&Child, Ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(videoRead);
  close(soundRead);
  if (spawned != 0) {
    Child = -1;
    Error = "cannot start '" + Ffmpeg + "': " + Errno(spawned);
    close(Video.Fd);
    close(Sound.Fd);
    Video.Fd = Sound.Fd = -1;
    return false;
  }
  // A quarter of a second of frames, and at most 64 MB, may wait for the
  // encoder: enough to even out its pace, and little to lose when this
  // process is killed while the encoder is behind. The sound is small and is
  // never held back, so ffmpeg finds the sound that goes with its frames.
  const size_t frameBytes = 4 * static_cast<size_t>(Width) * static_cast<size_t>(Height);
  Video.Limit = std::max<size_t>(4, std::min<size_t>(static_cast<size_t>(Fps / 4), (size_t{64} << 20) / frameBytes));
  Sound.Limit = 0;
  Video.Thread = std::thread([this] { Feed(Video); });
  Sound.Thread = std::thread([this] { Feed(Sound); });
  return true;
}
#endif

void TVideoSink::Feed(TFeed& F) {
  for (;;) {
    std::vector<uint8_t> block;
    {
      std::unique_lock<std::mutex> lock(F.Lock);
      F.Changed.wait(lock, [&F] { return !F.Queue.empty() || F.Closing; });
      if (F.Queue.empty()) break;
      block = std::move(F.Queue.front());
      F.Queue.pop_front();
    }
    F.Changed.notify_all();
    int code = 0;
    const bool ok = WriteAll(F.Fd, block.data(), block.size(), code);
    if (&F == &Video) {
      std::lock_guard<std::mutex> lock(SpareLock);
      Spare.push_back(std::move(block));
    }
    if (!ok) {
      std::lock_guard<std::mutex> lock(F.Lock);
      F.Failed = true;
      F.FailErrno = code;
      F.Queue.clear();
      F.Changed.notify_all();
      break;
    }
  }
  close(F.Fd);
  F.Fd = -1;
}

bool TVideoSink::Push(TFeed& F, std::vector<uint8_t> Block, std::string& Error) {
  std::unique_lock<std::mutex> lock(F.Lock);
  F.Changed.wait(lock, [&F] { return F.Failed || F.Limit == 0 || F.Queue.size() < F.Limit; });
  if (F.Failed) {
    Error = "ffmpeg stopped taking the " + std::string(&F == &Video ? "frames" : "sound") + ": " +
            Errno(F.FailErrno);
    return false;
  }
  F.Queue.push_back(std::move(Block));
  lock.unlock();
  F.Changed.notify_all();
  return true;
}

bool TVideoSink::Frame(const TCaptureFrame& F, std::string& Error) {
  std::vector<uint8_t> block;
  {
    std::lock_guard<std::mutex> lock(SpareLock);
    if (!Spare.empty()) {
      block = std::move(Spare.back());
      Spare.pop_back();
    }
  }
  const size_t bytes = 4 * static_cast<size_t>(F.Width) * static_cast<size_t>(F.Height);
  block.resize(bytes);
  std::memcpy(block.data(), F.Pixels, bytes);
  std::vector<uint8_t> sound(4 * F.SoundFrames);
  for (size_t i = 0; i < 2 * F.SoundFrames; ++i) {
    const uint16_t s = static_cast<uint16_t>(F.Sound[i]);
    sound[2 * i] = static_cast<uint8_t>(s);
    sound[2 * i + 1] = static_cast<uint8_t>(s >> 8);
  }
  // The sound first: ffmpeg may need it before it takes the next frame.
  if (!Push(Sound, std::move(sound), Error)) return false;
  return Push(Video, std::move(block), Error);
}

void TVideoSink::Stop(TFeed& F) {
  if (!F.Thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(F.Lock);
    F.Closing = true;
  }
  F.Changed.notify_all();
  F.Thread.join();
}

#ifndef _WIN32
bool TVideoSink::Finish(std::string& Error) {
  // Closing both pipes tells ffmpeg that the show has ended.
  Stop(Video);
  Stop(Sound);
  if (Child < 0) return true;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(Child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  Child = -1;
  if (waited < 0) {
    Error = "cannot wait for ffmpeg: " + Errno(errno);
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFEXITED(status))
    Error = "ffmpeg failed with exit code " + std::to_string(WEXITSTATUS(status)) + " (its messages are above)";
  else
    Error = "ffmpeg ended by signal " + std::to_string(WTERMSIG(status));
  return false;
}
#endif

bool TVideoSink::End(std::string& Error) {
  const bool ok = Finish(Error);
  // The feeding threads have ended: their flags are settled.
  if (ok && (Video.Failed || Sound.Failed)) {
    Error = "ffmpeg stopped reading before the end";
    return false;
  }
  return ok;
}

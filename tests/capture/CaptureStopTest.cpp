// Captures interrupted a few hundred frames in: by a terminal's signals
// (Ctrl+C, SIGTERM, the terminal closing), which stop the capture with its
// files completed, and by SIGKILL, after which the files still hold nearly
// everything made. The program runs as a terminal would run it: in a
// process group of its own, with a terminal (a pseudo-terminal here) as its
// standard error, whose progress bar says how many frames are made.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/capture/CaptureFiles.h"
#include "frontends/capture/CaptureSinks.h"
#include "capture/CaptureTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFps = 50;
constexpr int64_t kStopAfter = 250;  // frames made before the program is stopped
constexpr int64_t kSoundPerFrame = 48000 / kFps;

enum class TKill { Signal, Group, GroupAndEncoder };

struct TStopCase {
  const char* Name;
  const char* Output;  // "frames": a directory; otherwise a video's file name
  int Signal;
  TKill How;
};

// SIGKILL of the program's process group is a terminal's or a service
// manager's last word: ffmpeg, in its own group, lives on and finishes the
// video from what it was given. Killing ffmpeg as well stands for a power
// cut: the video has only what was written out as it went.
const TStopCase kCases[] = {
    {"FramesSigint", "frames", SIGINT, TKill::Signal},
    {"FramesSigterm", "frames", SIGTERM, TKill::Signal},
    {"FramesSighup", "frames", SIGHUP, TKill::Signal},
    {"FramesSigkill", "frames", SIGKILL, TKill::Group},
    {"MkvSigint", "show.mkv", SIGINT, TKill::Signal},
    {"MkvSigterm", "show.mkv", SIGTERM, TKill::Signal},
    {"MkvSighup", "show.mkv", SIGHUP, TKill::Signal},
    {"MkvSigkill", "show.mkv", SIGKILL, TKill::Group},
    {"MkvSigkillWithEncoder", "show.mkv", SIGKILL, TKill::GroupAndEncoder},
    {"Mp4Sigint", "show.mp4", SIGINT, TKill::Signal},
    {"Mp4Sigterm", "show.mp4", SIGTERM, TKill::Signal},
    {"Mp4Sighup", "show.mp4", SIGHUP, TKill::Signal},
    {"Mp4Sigkill", "show.mp4", SIGKILL, TKill::Group},
    {"Mp4SigkillWithEncoder", "show.mp4", SIGKILL, TKill::GroupAndEncoder},
};

// Test names in CTest's list name the case.
void PrintTo(const TStopCase& Case, std::ostream* Out) { *Out << Case.Name; }

std::string Output(const std::string& Command) {
  std::string text;
  if (std::FILE* p = popen(Command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    pclose(p);
  }
  return text;
}

std::vector<uint8_t> Bytes(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::vector<uint8_t>& B, size_t At) {
  return B[At] | (uint32_t{B[At + 1]} << 8) | (uint32_t{B[At + 2]} << 16) | (uint32_t{B[At + 3]} << 24);
}

// The processes whose parent is Parent, named Name.
std::vector<pid_t> ChildrenNamed(pid_t Parent, const std::string& Name) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == Parent && text.substr(open + 1, close - open - 1) == Name) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

struct TRun {
  int Status = 0;        // as waitpid gives it
  std::string Terminal;  // what the program wrote on its terminal
  int64_t FramesSeen = 0;  // the last frame count its progress bar showed
};

// Runs the capture into Output with a pseudo-terminal as its standard error,
// in its own process group, and stops it as Case says once its progress bar
// shows kStopAfter frames. Returns once the program, and any ffmpeg it
// started, has closed the terminal.
TRun RunAndStop(const TStopCase& Case, const std::string& Output) {
  TRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return run;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // As a foreground job of an interactive shell gets them.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    dup2(slave, 2);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execl(KELVRA_PROGRAM, KELVRA_PROGRAM, "--data", KELVRA_DATA_DIR, "--capture", Output.c_str(), "--resolution",
          "0", "--fps", std::to_string(kFps).c_str(), "--max-seconds", "100", static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  close(slave);

  const std::regex frames(R"(\]\s+\d+%\s+(\d+) frames)");
  bool stopped = false;
  const auto begun = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // every holder of the terminal has gone
      run.Terminal.append(buffer, static_cast<size_t>(n));
    }
    if (!stopped) {
      // The last count on the terminal.
      const std::string tail = run.Terminal.substr(run.Terminal.size() > 400 ? run.Terminal.size() - 400 : 0);
      for (auto m = std::sregex_iterator(tail.begin(), tail.end(), frames); m != std::sregex_iterator(); ++m)
        run.FramesSeen = std::stoll((*m)[1].str());
      if (run.FramesSeen >= kStopAfter) {
        stopped = true;
        const std::vector<pid_t> encoders = ChildrenNamed(pid, "ffmpeg");
        kill(-pid, Case.Signal);
        if (Case.How == TKill::GroupAndEncoder) {
          EXPECT_EQ(encoders.size(), 1u);
          for (pid_t e : encoders) kill(e, SIGKILL);
        }
      }
    }
    // A guard against a hang, not a measure.
    if (std::chrono::steady_clock::now() - begun > std::chrono::minutes(5)) {
      ADD_FAILURE() << "the capture did not end";
      kill(-pid, SIGKILL);
      for (pid_t e : ChildrenNamed(pid, "ffmpeg")) kill(e, SIGKILL);
      break;
    }
  }
  close(master);
  waitpid(pid, &run.Status, 0);
  EXPECT_TRUE(stopped) << "the capture ended before it was stopped:\n" << run.Terminal;
  return run;
}

// What a directory capture left: the sound, the timeline and the pictures,
// each checked to be whole; returns the seconds of show time recovered (the
// sound's and the timeline's, the shorter).
double CheckDirectory(const std::string& Dir, int64_t Made, bool Clean) {
  // audio.wav: a whole WAV header whose sizes the data on disk covers.
  const std::vector<uint8_t> wav = Bytes(Dir + "/audio.wav");
  EXPECT_GE(wav.size(), 44u);
  if (wav.size() < 44) return 0;
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  const uint32_t dataBytes = Le32(wav, 40);
  EXPECT_EQ(Le32(wav, 4), 36 + dataBytes);
  EXPECT_LE(44 + size_t{dataBytes}, wav.size());
  EXPECT_EQ(dataBytes % 4, 0u);
  const int64_t soundFrames = dataBytes / 4;

  // timeline.tsv: whole lines, frames 0, 1, 2, ... in order.
  std::ifstream timeline(Dir + "/timeline.tsv", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(timeline)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << "a half-written line";
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("frame\t", 0), 0u);
  int64_t lineCount = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(std::atoll(line.c_str()), lineCount) << line;
    ++lineCount;
  }

  // Every picture is whole and has its line.
  std::set<int64_t> pictures;
  for (const auto& entry : fs::directory_iterator(Dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("frame_", 0) != 0 || name.size() < 4 || name.substr(name.size() - 4) != ".png") continue;
    const int64_t index = std::atoll(name.c_str() + 6);
    pictures.insert(index);
    EXPECT_LT(index, lineCount) << name << " has no line in the timeline";
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    std::string error;
    EXPECT_TRUE(ReadPng(entry.path().string(), pixels, w, h, error)) << error;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
  }

  if (Clean) {
    // Everything made, nothing more: the sound, the lines and the pictures
    // of exactly the frames made.
    EXPECT_EQ(soundFrames, Made * kSoundPerFrame);
    EXPECT_EQ(wav.size(), 44 + size_t{dataBytes});
    EXPECT_EQ(lineCount, Made);
    EXPECT_EQ(static_cast<int64_t>(pictures.size()), Made);
    EXPECT_TRUE(pictures.empty() || *pictures.rbegin() == Made - 1);
  } else {
    // All but the last second of sound; the timeline at most a frame behind.
    EXPECT_GE(soundFrames, (Made - kFps) * kSoundPerFrame);
    EXPECT_GE(lineCount, Made - 1);
    EXPECT_GE(static_cast<int64_t>(pictures.size()), Made - kFps);
  }
  const double sound = static_cast<double>(soundFrames) / 48000, frames = static_cast<double>(lineCount) / kFps;
  return std::min(sound, frames);
}

// What a video capture left, read by ffprobe: its frames and its sound, and
// after an end by ffmpeg itself, the length in its header and (MP4) the
// index for seeking at the end. Returns the seconds of pictures recovered.
double CheckVideo(const std::string& Video, int64_t Made, bool Exact, bool EncoderFinished) {
  const std::string packets = Output("ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets "
                                     "-of csv=p=0 " + Quote(Video));
  int64_t videoPackets = 0, soundPackets = 0;
  std::istringstream in(packets);
  std::string row;
  while (std::getline(in, row)) {
    const size_t comma = row.find(',');
    if (comma == std::string::npos) continue;
    const int64_t n = std::atoll(row.c_str() + comma + 1);
    if (row.substr(0, comma) == "video") videoPackets = n;
    if (row.substr(0, comma) == "audio") soundPackets = n;
  }
  const double pictures = static_cast<double>(videoPackets) / kFps;
  const double sound = static_cast<double>(soundPackets) * 1024 / 48000;  // AAC: 1024 samples a packet
  const double made = static_cast<double>(Made) / kFps;
  if (Exact) {
    EXPECT_EQ(videoPackets, Made) << packets;
  } else {
    EXPECT_GE(pictures, made - 2) << packets;
  }
  EXPECT_GE(sound, made - 2) << packets;

  if (EncoderFinished) {
    const std::string duration =
        Output("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quote(Video));
    EXPECT_GE(std::atof(duration.c_str()), pictures - 0.1) << duration;
    if (Video.size() > 4 && Video.substr(Video.size() - 4) == ".mp4") {
      // The random-access index ends the file: its last box, 'mfro', is
      // 16 bytes long.
      const std::vector<uint8_t> bytes = Bytes(Video);
      EXPECT_TRUE(bytes.size() > 16 && std::string(bytes.end() - 12, bytes.end() - 8) == "mfro")
          << "no index at the end";
    }
  }
  return std::min(pictures, sound);
}

}  // namespace

class CaptureStop : public testing::TestWithParam<TStopCase> {};

TEST_P(CaptureStop, FilesHoldWhatWasMade) {
  const TStopCase& c = GetParam();
  const bool video = std::string(c.Output) != "frames";
  if (video && (FindProgram("ffmpeg").empty() || FindProgram("ffprobe").empty())) GTEST_SKIP() << "no ffmpeg";
  TempDir tmp;
  const std::string output = tmp.Path + "/" + c.Output;
  const TRun run = RunAndStop(c, output);

  int64_t made = run.FramesSeen;
  if (c.How == TKill::Signal) {
    ASSERT_TRUE(WIFEXITED(run.Status)) << run.Terminal;
    EXPECT_EQ(WEXITSTATUS(run.Status), 128 + c.Signal) << run.Terminal;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.Terminal, m, std::regex(R"(stopped at frame (\d+), (\d+):(\d\d) of show time; )"
                                                              R"(([^\r\n]*))")))
        << run.Terminal;
    made = std::stoll(m[1].str());
    EXPECT_GE(made, run.FramesSeen);
    EXPECT_EQ(std::stoi(m[2].str()) * 60 + std::stoi(m[3].str()), made / kFps);
    EXPECT_EQ(m[4].str(), video ? "ffmpeg is finishing the video, which then holds everything up to there"
                                : "the files hold everything up to there");
    EXPECT_EQ(run.Terminal.find("failed"), std::string::npos) << run.Terminal;
  } else {
    ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Terminal;
    EXPECT_EQ(WTERMSIG(run.Status), SIGKILL);
  }

  const double recovered =
      video ? CheckVideo(output, made, c.How == TKill::Signal, c.How != TKill::GroupAndEncoder)
            : CheckDirectory(output, made, c.How == TKill::Signal);
  // After a kill, what was made is known only from the progress bar's last
  // count, a few frames behind, and from what the files hold.
  if (c.How != TKill::Signal) made = std::max<int64_t>(made, static_cast<int64_t>(recovered * kFps));
  std::printf("%s: %s%.2f s of show time made, %.2f s recovered\n", c.Name,
              c.How == TKill::Signal ? "" : "at least ", static_cast<double>(made) / kFps, recovered);
}

INSTANTIATE_TEST_SUITE_P(Interrupted, CaptureStop, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TStopCase>& info) { return std::string(info.param.Name); });

// Where a capture goes: a directory of PNG frames with audio.wav and
// timeline.tsv, one video made by the ffmpeg program, or nowhere (to measure
// the show's own speed).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "frontends/capture/CaptureFiles.h"
#include "shell/Capture.h"

// The container of a video path by its ending (".mp4", ".mkv", ".webm",
// lower case), or empty when the path is not a video.
std::string VideoContainer(const std::string& Path);
// The full name of Program found along PATH, or empty.
std::string FindProgram(const std::string& Program);

// Frames as frame_000000.png ..., the sound as audio.wav and the timeline as
// timeline.tsv, in a directory that is made when missing. Frames a previous
// capture left there are removed first.
class TDirectorySink final : public TCaptureSink {
 public:
  // PngLevel: zlib's level for the frames, 0..9.
  explicit TDirectorySink(std::string Directory, int PngLevel = 1);
  ~TDirectorySink() override;
  TDirectorySink(const TDirectorySink&) = delete;
  TDirectorySink& operator=(const TDirectorySink&) = delete;
  // Makes the directory and checks that files can be written in it, before
  // the show is loaded.
  bool Prepare(std::string& Error);
  // Writes only these frames as PNG (the sound and the timeline stay whole);
  // empty: every frame.
  void OnlyFrames(std::vector<int64_t> Frames);
  bool Begin(int32_t Width, int32_t Height, int32_t Fps, std::string& Error) override;
  bool Frame(const TCaptureFrame& Frame, std::string& Error) override;
  bool End(std::string& Error) override;

  static std::string FrameName(int64_t Index);

 private:
  std::string Directory;
  std::vector<int64_t> Only;  // sorted
  int PngLevel;
  TWavWriter Wav;
  std::FILE* Timeline = nullptr;

  // The PNG files are compressed by worker threads while the show goes on.
  struct TPngJob {
    std::string Path;
    std::vector<uint32_t> Pixels;
    int32_t Width = 0, Height = 0;
  };
  void Compress();
  bool StopWorkers(std::string& Error);
  std::vector<std::thread> Workers;
  std::mutex JobLock;
  std::condition_variable JobChanged;
  std::deque<TPngJob> Jobs;
  bool Closing = false;
  std::string WorkerError;  // the first failure of a worker
};

// Nothing kept: the show is made and the music rendered, nothing more.
class TNullSink final : public TCaptureSink {
 public:
  bool Begin(int32_t, int32_t, int32_t, std::string&) override { return true; }
  bool Frame(const TCaptureFrame&, std::string&) override { return true; }
  bool End(std::string&) override { return true; }
};

// One video with its sound, encoded by the ffmpeg program while the show is
// made: the frames go raw to its standard input, the sound raw through a
// second pipe. Each pipe has its own writer thread, so neither waits for the
// other whichever input ffmpeg reads first.
class TVideoSink final : public TCaptureSink {
 public:
  // Lossless: FFV1 and FLAC (in Matroska) instead of the usual codecs, for
  // keeping masters: every frame decodes to the captured pixels exactly.
  TVideoSink(std::string Path, std::string Ffmpeg, bool Lossless = false);
  ~TVideoSink() override;
  TVideoSink(const TVideoSink&) = delete;
  TVideoSink& operator=(const TVideoSink&) = delete;

  // Checks that the video's folder can be written, before the show is loaded.
  bool Prepare(std::string& Error);
  bool Begin(int32_t Width, int32_t Height, int32_t Fps, std::string& Error) override;
  bool Frame(const TCaptureFrame& Frame, std::string& Error) override;
  bool End(std::string& Error) override;

  // ffmpeg's arguments for a video of this size and rate.
  static std::vector<std::string> Arguments(const std::string& Path, int32_t Width, int32_t Height, int32_t Fps,
                                            bool Lossless = false);

 private:
  // One pipe into ffmpeg and the thread that feeds it.
  struct TFeed {
    int Fd = -1;
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::vector<uint8_t>> Queue;
    size_t Limit = 0;  // blocks kept waiting at most; 0: no limit
    bool Closing = false;
    bool Failed = false;
    int FailErrno = 0;
  };
  void Feed(TFeed& Feed);
  bool Push(TFeed& Feed, std::vector<uint8_t> Block, std::string& Error);
  void Stop(TFeed& Feed);
  bool Finish(std::string& Error);

  std::string Path;
  std::string Ffmpeg;
  bool Lossless = false;
  pid_t Child = -1;
#ifdef _WIN32
  void* Process = nullptr;  // ffmpeg's process handle (CaptureVideoWindows.cpp)
#endif
  TFeed Video;
  TFeed Sound;
  std::vector<std::vector<uint8_t>> Spare;  // frame blocks for reuse
  std::mutex SpareLock;
  int32_t Width = 0, Height = 0;
};

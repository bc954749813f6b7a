// Capture: the show made offline, frame by frame, on a virtual clock. No
// window and no audio device: every frame advances the clock by exactly
// 1000 / Fps milliseconds (frame k is made at k * 1000 / Fps, truncated, so
// nothing drifts), the music is rendered for exactly the time up to the next
// frame, and the frame uses the order position and row reached at the end of
// the sound rendered before it. The same settings give the same frames and
// the same sound on every run.
//
// Also here: starting the real-time show at an order position, by running
// the show's frames forward on the virtual clock without showing them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class TfrmKelvra;

// Sound of a capture: stereo, 16-bit, interleaved left/right.
constexpr int32_t kCaptureSoundRate = 48000;

// Milliseconds of the virtual clock at frame Frame (counted from 0 at the
// start of the music): Frame * 1000 / Fps, truncated.
int64_t CaptureFrameMs(int64_t Frame, int32_t Fps);
// Sound frames rendered up to frame Frame: Frame * 48000 / Fps, truncated.
int64_t CaptureSoundFrames(int64_t Frame, int32_t Fps);
// The part of the show that plays at an order position: "title", "scene",
// "end", "close" (position 14) or "after".
const char* CapturePartName(uint32_t Position);

struct TCaptureSettings {
  int32_t Resolution = 4;      // row of the resolution table
  int32_t FrameWidth = 0, FrameHeight = 0;  // the size that goes with kOwnSizeIndex
  int32_t Fps = 60;            // frames per second of show time, 1..1000
  int32_t MaxSeconds = 600;    // seconds of show time kept at most
  uint32_t StartPosition = 0;  // frames before this order position are not kept
};

// One frame as it is kept.
struct TCaptureFrame {
  int64_t Index = 0;    // from 0: the first frame kept
  int32_t Elapsed = 0;  // the show's clock, ms since the music started
  uint32_t Position = 0;
  uint32_t Row = 0;
  const uint32_t* Pixels = nullptr;  // Width * Height pixels 0x00RRGGBB, top row first
  int32_t Width = 0;
  int32_t Height = 0;
  // The sound heard while this frame is shown: up to the next frame.
  const int16_t* Sound = nullptr;
  size_t SoundFrames = 0;
};

// Where the frames and the sound go.
class TCaptureSink {
 public:
  virtual ~TCaptureSink() = default;
  // Before the first frame. False with Error set when the output cannot start.
  virtual bool Begin(int32_t Width, int32_t Height, int32_t Fps, std::string& Error) = 0;
  virtual bool Frame(const TCaptureFrame& Frame, std::string& Error) = 0;
  // After the last frame (also after a failure of Frame, to release what
  // Begin took; Error then keeps the first failure).
  virtual bool End(std::string& Error) = 0;
};

// How far a capture is, for a progress display.
struct TCaptureProgress {
  int64_t FramesKept = 0;
  int32_t Elapsed = 0;
  uint32_t Position = 0;
  uint32_t Row = 0;
  bool RunningUp = false;  // still before the start position
};
using TCaptureProgressHandler = std::function<void(const TCaptureProgress&)>;
// Asked after every frame: true stops the capture there, the frames made so
// far kept and the output ended as at the show's close.
using TCaptureStopCheck = std::function<bool(const TCaptureProgress&)>;

enum class TCaptureEnd : uint8_t {
  Closed,      // the show closed itself (position 14)
  TimeLimit,   // MaxSeconds of show time were kept
  NotStarted,  // the form closed during its set-up; nothing kept
  NotReached,  // the show closed, or ran an hour, before the start position
  SinkFailed,  // the output failed; Error says why
  Stopped,     // the stop check asked for it
};

struct TCaptureResult {
  TCaptureEnd End = TCaptureEnd::Closed;
  int64_t FramesKept = 0;
  int32_t LastElapsed = 0;
  uint32_t LastPosition = 0;
  uint32_t LastRow = 0;
  std::string Error;
};

// Makes the show from its files in the current directory into Sink: the
// main form is created with the start menu answered (Settings.Resolution,
// windowed), set up with the music played offline, and its frame handler
// run on the virtual clock until the show closes or MaxSeconds of show time
// are kept, or until Stop asks for an end. Start-up failures of the show end
// the process with the show's own exit codes, as they always do.
TCaptureResult RunCapture(const TCaptureSettings& Settings, TCaptureSink& Sink,
                          const TCaptureProgressHandler& Progress = {}, const TCaptureStopCheck& Stop = {});

// For the real-time show at an order position: call before the form's
// SetUp, so that the music starts offline instead of on the audio device.
void PrepareStartAt(uint32_t Position);
// After SetUp: runs the show's frames forward on a virtual clock of Fps
// frames per second, neither presented nor kept, until the song reaches
// Position; then starts the music on the audio device at Position and hands
// the clock back to the system. False, with Error, when the song does not
// get there (the music is then stopped).
bool StartAt(TfrmKelvra& Form, uint32_t Position, int32_t Fps, std::string& Error);

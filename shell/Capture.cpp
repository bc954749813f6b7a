#include "shell/Capture.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "display/vekDIB.h"
#include "services/midas/midasdll.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/MidasPlayer.h"

namespace {

// A song that has not reached the start position after an hour never will.
constexpr int64_t kRunUpSeconds = 3600;

// The largest span of sound between two frames, in sound frames.
size_t MaxSpan(int32_t Fps) { return static_cast<size_t>(kCaptureSoundRate / Fps + 1); }

// Renders the music up to frame Frame + 1, the span heard while frame Frame
// is shown, into Out; silence once the music has stopped.
size_t RenderSpan(int64_t Frame, int32_t Fps, std::vector<int16_t>& Out) {
  const int64_t from = CaptureSoundFrames(Frame, Fps);
  const int64_t to = CaptureSoundFrames(Frame + 1, Fps);
  const size_t count = static_cast<size_t>(to - from);
  if (MusicPlaying) {
    if (!MIDASrenderOffline(PlayHandle, Out.data(), static_cast<uint32_t>(count))) MusicError();
  } else {
    std::fill(Out.begin(), Out.begin() + static_cast<std::ptrdiff_t>(2 * count), int16_t{0});
  }
  return count;
}

// The hooks a capture installs, taken back however it ends.
class TCaptureHooks {
 public:
  TCaptureHooks(const uint32_t& Clock, const TCaptureSettings& Settings) {
    SetClock([&Clock] { return Clock; });
    SetStartMenuRunner([Settings](TfrmKelvraStartMenu& Menu) {
      Menu.rgbResolutionItemIndex = Settings.Resolution;
      Menu.OwnWidth = Settings.FrameWidth;
      Menu.OwnHeight = Settings.FrameHeight;
      Menu.chbWindowedChecked = true;
      Menu.btnOkClick();
      return Menu.ModalResult;
    });
    // Nothing to show the frame in: the capture reads the frame buffer.
    SetPresentHook([](TWindowHandle, const void*, int32_t, int32_t, int32_t, int32_t) { return true; });
    MIDASsetOfflineMode(1);
    MIDASsetStartPosition(0);
  }
  ~TCaptureHooks() {
    SetClock({});
    SetStartMenuRunner({});
    SetPresentHook({});
    MIDASsetOfflineMode(0);
  }
  TCaptureHooks(const TCaptureHooks&) = delete;
  TCaptureHooks& operator=(const TCaptureHooks&) = delete;
};

// A set-up that leaves the music to its caller has started everything but
// the music: it is started here as the set-up's last step would, so that the
// clock counts from it.
void StartMusicIfNeeded(TfrmKelvra& Form) {
  if (MusicPlaying) return;
  StartMusic(kMusicFileName);
  Form.LastTick = timeGetTime();
}

}  // namespace

int64_t CaptureFrameMs(int64_t Frame, int32_t Fps) { return Frame * 1000 / Fps; }

int64_t CaptureSoundFrames(int64_t Frame, int32_t Fps) { return Frame * kCaptureSoundRate / Fps; }

const char* CapturePartName(uint32_t Position) {
  if (Position < 3) return "title";
  if (Position <= 12) return "scene";
  if (Position == 13) return "end";
  if (Position == 14) return "close";
  return "after";
}

namespace {

// The capture of a set-up form, up to its close.
TCaptureResult CaptureForm(TfrmKelvra& Form, uint32_t& Clock, int32_t Fps, const TCaptureSettings& Settings,
                           TCaptureSink& Sink, const TCaptureProgressHandler& Progress,
                           const TCaptureStopCheck& Stop) {
  TCaptureResult result;
  if (Form.Closed() || !Form.DXTimer.Enabled) {
    result.End = TCaptureEnd::NotStarted;
    return result;
  }
  StartMusicIfNeeded(Form);
  if (!Sink.Begin(Form.Frame->Width, Form.Frame->Height, Fps, result.Error)) {
    result.End = TCaptureEnd::SinkFailed;
    return result;
  }

  std::vector<int16_t> sound(2 * MaxSpan(Fps));
  const int64_t keepLimit = static_cast<int64_t>(Settings.MaxSeconds) * Fps;
  const int64_t runUpLimit = kRunUpSeconds * Fps;
  bool keeping = Settings.StartPosition == 0;
  for (int64_t k = 0;; ++k) {
    Clock = static_cast<uint32_t>(CaptureFrameMs(k, Fps));
    Form.DXTimer.Tick(true);
    const uint32_t position = SongPosition;
    const uint32_t row = SongRow;
    const size_t span = RenderSpan(k, Fps, sound);
    result.LastElapsed = Form.Elapsed;
    result.LastPosition = position;
    result.LastRow = row;

    if (!keeping && position >= Settings.StartPosition && !Form.Closed()) keeping = true;
    if (!keeping) {
      const TCaptureProgress now{0, Form.Elapsed, position, row, true};
      if (Progress) Progress(now);
      if (Form.Closed() || k >= runUpLimit) {
        result.End = TCaptureEnd::NotReached;
        break;
      }
      if (Stop && Stop(now)) {
        result.End = TCaptureEnd::Stopped;
        break;
      }
      continue;
    }

    TCaptureFrame frame;
    frame.Index = result.FramesKept;
    frame.Elapsed = Form.Elapsed;
    frame.Position = position;
    frame.Row = row;
    frame.Pixels = Form.Frame->Bits;
    frame.Width = Form.Frame->Width;
    frame.Height = Form.Frame->Height;
    frame.Sound = sound.data();
    frame.SoundFrames = span;
    if (!Sink.Frame(frame, result.Error)) {
      result.End = TCaptureEnd::SinkFailed;
      break;
    }
    ++result.FramesKept;
    const TCaptureProgress now{result.FramesKept, Form.Elapsed, position, row, false};
    if (Progress) Progress(now);
    if (Form.Closed()) {
      result.End = TCaptureEnd::Closed;
      break;
    }
    if (result.FramesKept >= keepLimit) {
      result.End = TCaptureEnd::TimeLimit;
      break;
    }
    if (Stop && Stop(now)) {
      result.End = TCaptureEnd::Stopped;
      break;
    }
  }

  std::string endError;
  if (!Sink.End(endError) && result.End != TCaptureEnd::SinkFailed) {
    result.End = TCaptureEnd::SinkFailed;
    result.Error = endError;
  }
  return result;
}

}  // namespace

TCaptureResult RunCapture(const TCaptureSettings& Settings, TCaptureSink& Sink,
                          const TCaptureProgressHandler& Progress, const TCaptureStopCheck& Stop) {
  const int32_t fps = std::clamp(Settings.Fps, 1, 1000);
  uint32_t clock = 0;
  const TCaptureHooks hooks(clock, Settings);
  TCaptureResult result;
  {
    auto form = std::make_unique<TfrmKelvra>();
    form->SetUp();
    result = CaptureForm(*form, clock, fps, Settings, Sink, Progress, Stop);
    if (!form->Closed()) form->Close();
  }
  // Whoever started the music, nothing plays once the capture has ended.
  if (MusicPlaying) StopMusic();
  return result;
}

void PrepareStartAt(uint32_t /*Position*/) {
  MIDASsetOfflineMode(1);
  MIDASsetStartPosition(0);
}

bool StartAt(TfrmKelvra& Form, uint32_t Position, int32_t Fps, std::string& Error) {
  if (Form.Closed()) {
    MIDASsetOfflineMode(0);
    return true;
  }
  StartMusicIfNeeded(Form);
  const int32_t fps = std::clamp(Fps, 1, 1000);
  const uint32_t base = Form.LastTick;
  uint32_t clock = base;
  const TClock showClock = SetClock([&clock] { return clock; });
  // A frame without a window is made but not shown.
  const TWindowHandle window = Form.Frame->WindowDC;
  Form.Frame->WindowDC = nullptr;

  std::vector<int16_t> sound(2 * MaxSpan(fps));
  const int64_t runUpLimit = kRunUpSeconds * fps;
  bool reached = false;
  for (int64_t k = 0; k < runUpLimit && !Form.Closed(); ++k) {
    clock = base + static_cast<uint32_t>(CaptureFrameMs(k, fps));
    Form.DXTimer.Tick(true);
    RenderSpan(k, fps, sound);
    if (SongPosition >= Position && !Form.Closed()) {
      reached = true;
      break;
    }
  }
  Form.Frame->WindowDC = window;
  SetClock(showClock);
  StopMusic();
  MIDASsetOfflineMode(0);
  if (!reached) {
    Error = "the song does not reach order position " + std::to_string(Position);
    return false;
  }
  // The music goes on from the position on the audio device; the show's
  // clock goes on from where the run-up left it.
  MIDASsetStartPosition(Position);
  StartMusic(kMusicFileName);
  MIDASsetStartPosition(0);
  Form.LastTick = timeGetTime();
  return true;
}

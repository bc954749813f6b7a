// The audio output behind background play: something that asks for sound at
// its own pace on its own thread. midasdll holds no device code; a front end
// installs a factory for a real device (frontends/sdl/MidasSdlOutput.h,
// frontends/pulse/MidasPulseOutput.h), and without one, or when the device
// cannot be opened, the music plays silently at the real pace so that the
// show keeps its timing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using TMidasClock = std::chrono::steady_clock;

// Fills Frames stereo frames (interleaved 16-bit) that start to be heard at
// HeardAt, and says how many of them are the song's: the rest, at the end,
// is silence, because the mixer has not got that far (a drop-out for an
// output that must play Frames frames now) or because nothing plays. An
// output that can wait (a sound server's stream) plays only the song's
// frames and asks again a little later. Asked for no frames, it only
// notes that the output is there (a server whose buffer is full does not
// want more for a while; an output that neither asks nor says so for a
// second is taken to be gone). Called on the output's thread.
using TMidasRender = std::function<size_t(int16_t* Out, size_t Frames, TMidasClock::time_point HeardAt)>;

class TMidasAudioOutput {
 public:
  virtual ~TMidasAudioOutput() = default;
  // Opens the output at Rate frames per second, stereo 16-bit, and starts
  // calling Render. False with Error set when there is no such output.
  virtual bool Open(int Rate, TMidasRender Render, std::string& Error) = 0;
  // Stops calling Render; when this returns no call is in progress.
  virtual void Close() = 0;
  // True when the HeardAt times are a sound server's own figures rather
  // than estimates: a stretch said to be heard earlier than the one before
  // it ends then means that the latency fell, not that the device took
  // several buffers at once. Asked on the output's thread, after Open.
  virtual bool ExactTimes() const { return false; }
  // True when the device's sound stopped (or had not started) before the
  // stretch being taken now: its time is where the sound starts again, and
  // the clock waits for it rather than taking the difference for a change
  // of the latency. Asked on the output's thread, within its Render call.
  virtual bool Resumes() { return false; }
};

using TMidasOutputFactory = std::function<std::unique_ptr<TMidasAudioOutput>()>;

// The factory MIDASstartBackgroundPlay uses; empty: the silent output.
void MIDASsetOutputFactory(TMidasOutputFactory Factory);

// An output that plays into nowhere at the real pace, on its own thread.
std::unique_ptr<TMidasAudioOutput> MakeSilentAudioOutput();
// What background play falls back to when there is no device; empty: the
// silent output above. A front end without threads brings its own.
void MIDASsetSilentOutputFactory(TMidasOutputFactory Factory);

// Said by an output from any thread when its device has gone away (the
// device was unplugged, the sound server ended). With mixing ahead the
// library then plays on silently from the sound heard so far; the output is
// closed with background play. Only the first call counts.
void MIDASaudioOutputLost(const char* Why);

// Raises the calling thread's priority as far as the system lets it: a
// real-time class (Above steps over the library's own mixer, 0..10), else a
// better nice value, else nothing.
void MIDASraiseAudioThreadPriority(int Above);

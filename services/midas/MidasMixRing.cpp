#include "services/midas/MidasMixRing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "services/midas/MidasPlay.h"

namespace {

// A device that has taken nothing for this long while sound was waiting
// counts as gone; before it has taken the play's first sound, it may take
// longer (a sound server can wait a few hundred milliseconds before it
// asks for more).
constexpr auto kDeviceSilenceLimit = std::chrono::milliseconds(1000);
constexpr auto kDeviceStartLimit = std::chrono::milliseconds(3000);

// Tells the heard clock of Count frames from Frame on, taken by Output to be
// heard from HeardAt on, after the output's last pull.
void TellHeard(uint32_t output, TMidasAudioOutput* device, uint64_t frame, uint64_t count,
               TMidasClock::time_point heardAt, uint64_t epoch) {
  TLibrary& lib = Lib();
  if (count == 0) return;
  const bool resumes = device->Resumes();
  const THeardStamp stamp = lib.PullShort.load() || resumes ? THeardStamp::AfterSilence : THeardStamp::Follows;
  const bool exact = device->ExactTimes();
  std::lock_guard<std::mutex> marks(lib.MarkLock);
  if (output != lib.OutputId.load()) return;  // an output that has been replaced
  lib.Heard.Heard(frame, count, heardAt, output, stamp, exact, epoch);
}

// What an output asks for: Frames frames heard from HeardAt on. Output
// tells which output asks; one that has been replaced gets silence.
size_t Pull(uint32_t output, TMidasAudioOutput* device, int16_t* out, size_t frames,
            TMidasClock::time_point heardAt) {
  TLibrary& lib = Lib();
  if (output != lib.OutputId.load()) {
    std::fill(out, out + 2 * frames, int16_t{0});
    return 0;
  }
  if (frames == 0) {
    // The output is there and waits for its device to want more.
    std::lock_guard<std::mutex> ring(lib.RingLock);
    lib.LastPull = TMidasClock::now();
    return 0;
  }
  if (lib.MixAheadFrames == 0) {
    // Rendered here and now, on the output's thread.
    std::lock_guard<std::mutex> render(lib.RenderLock);
    const uint64_t from = lib.RenderedFrames;
    uint64_t epoch;
    {
      std::lock_guard<std::mutex> marks(lib.MarkLock);
      epoch = lib.Heard.Epoch();
    }
    if (!RenderLocked(out, frames)) {
      lib.PullShort = true;
      return 0;
    }
    TellHeard(output, device, from, frames, heardAt, epoch);
    lib.PullShort = false;
    return frames;
  }
  // Taken from the ring; what it lacks is silence, a drop-out that the
  // clock waits through.
  uint64_t from, epoch;
  size_t taken;
  {
    std::lock_guard<std::mutex> ring(lib.RingLock);
    lib.LastPull = TMidasClock::now();
    const size_t capacity = lib.Ring.size() / 2;
    from = lib.RingRead;
    taken = static_cast<size_t>(std::min<uint64_t>(frames, lib.RingWrite - lib.RingRead));
    for (size_t done = 0; done < taken;) {
      const size_t at = static_cast<size_t>((from + done) % capacity);
      const size_t n = std::min(taken - done, capacity - at);
      std::copy(lib.Ring.begin() + static_cast<std::ptrdiff_t>(2 * at),
                lib.Ring.begin() + static_cast<std::ptrdiff_t>(2 * (at + n)), out + 2 * done);
      done += n;
    }
    lib.RingRead += taken;
    if (taken > 0) lib.DeviceStarted = true;
    std::lock_guard<std::mutex> marks(lib.MarkLock);
    epoch = lib.Heard.Epoch();
  }
  lib.RingWake.notify_one();
  std::fill(out + 2 * taken, out + 2 * frames, int16_t{0});
  TellHeard(output, device, from, taken, heardAt, epoch);
  lib.PullShort = taken < frames;
  return taken;
}

// The device went away (or stopped asking for sound): the silent output
// takes over from the sound heard so far. Runs on the mixer's thread.
void TakeOverSilently(const std::string& why) {
  TLibrary& lib = Lib();
  std::fprintf(stderr, "Kelvra: %s; the show goes on silently\n", why.c_str());
  std::fflush(stderr);
  // Nothing more of the lost output counts. What it took but nobody heard
  // (a dying device may take several buffers at once) goes back to the
  // ring, as far as the ring still holds it: the silent output goes on from
  // the sound heard so far.
  lib.OutputId.fetch_add(1);
  {
    std::lock_guard<std::mutex> ring(lib.RingLock);
    std::lock_guard<std::mutex> marks(lib.MarkLock);
    const uint64_t capacity = lib.Ring.size() / 2;
    const uint64_t heard = lib.Heard.HeardFrames(TMidasClock::now());
    const uint64_t kept = lib.RingWrite > capacity ? lib.RingWrite - capacity : 0;
    lib.RingRead = std::min(lib.RingRead, std::max(heard, kept));
    lib.Heard.ForgetFrom(lib.RingRead);
  }
  lib.LostOutput = std::move(lib.Output);
  lib.OutputIsDevice = false;
  lib.Output = MakeSilent();
  std::string error;
  OpenOutput(*lib.Output, error);
}

// The mixer: keeps the ring full ahead of the output, and watches the
// device.
void MixerLoop() {
  TLibrary& lib = Lib();
  MIDASraiseAudioThreadPriority(0);
  std::vector<int16_t> chunk(2 * kMixChunk);
  std::unique_lock<std::mutex> ring(lib.RingLock);
  lib.LastPull = TMidasClock::now();
  while (!lib.MixerStop) {
    if (!lib.LostWhy.empty() && !lib.LostHandled) {
      lib.LostHandled = true;
      const std::string why = lib.LostWhy;
      ring.unlock();
      TakeOverSilently(why);
      ring.lock();
      lib.LastPull = TMidasClock::now();
      continue;
    }
    const size_t capacity = lib.Ring.size() / 2;
    if (lib.RingWrite - lib.RingRead + kMixChunk > capacity) {
      const auto limit = lib.DeviceStarted ? kDeviceSilenceLimit : kDeviceStartLimit;
      if (lib.OutputIsDevice && !lib.LostHandled && TMidasClock::now() - lib.LastPull > limit)
        lib.LostWhy = "the audio device stopped asking for sound";
      lib.RingWake.wait_for(ring, std::chrono::milliseconds(10));
      continue;
    }
    ring.unlock();
    bool rendered = false;
    {
      std::lock_guard<std::mutex> render(lib.RenderLock);
      rendered = RenderLocked(chunk.data(), kMixChunk);
      if (rendered) {
        // Nobody else writes the ring, and a new play would have taken
        // RenderLock to empty it: the chunk belongs at RingWrite.
        std::lock_guard<std::mutex> put(lib.RingLock);
        const size_t at = static_cast<size_t>(lib.RingWrite % capacity);
        const size_t first = std::min(kMixChunk, capacity - at);
        std::copy(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * first),
                  lib.Ring.begin() + static_cast<std::ptrdiff_t>(2 * at));
        std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(2 * first), chunk.end(), lib.Ring.begin());
        lib.RingWrite += kMixChunk;
      }
    }
    ring.lock();
    if (!rendered) {
      // Nothing plays: the device's silence is no sign of trouble.
      lib.LastPull = TMidasClock::now();
      lib.RingWake.wait_for(ring, std::chrono::milliseconds(10));
    }
  }
}

void StopMixer(TLibrary& lib) {
  if (!lib.Mixer.joinable()) return;
  {
    std::lock_guard<std::mutex> ring(lib.RingLock);
    lib.MixerStop = true;
  }
  lib.RingWake.notify_all();
  lib.Mixer.join();
}

}  // namespace

std::unique_ptr<TMidasAudioOutput> MakeSilent() {
  TLibrary& lib = Lib();
  std::unique_ptr<TMidasAudioOutput> out = lib.SilentFactory ? lib.SilentFactory() : MakeSilentAudioOutput();
  if (!out) out = MakeSilentAudioOutput();
  return out;
}

bool OpenOutput(TMidasAudioOutput& output, std::string& error) {
  TLibrary& lib = Lib();
  const uint32_t id = lib.OutputId.load() + 1;
  lib.OutputId.store(id);
  lib.PullShort = false;
  TMidasAudioOutput* device = &output;
  return output.Open(
      kMidasRate,
      [id, device](int16_t* out, size_t frames, TMidasClock::time_point heardAt) {
        return Pull(id, device, out, frames, heardAt);
      },
      error);
}

void StartMixer(TLibrary& lib) {
  if (lib.MixAheadFrames > 0) lib.Mixer = std::thread(MixerLoop);
}

void CloseOutputs(TLibrary& lib) {
  StopMixer(lib);
  if (lib.Output) lib.Output->Close();
  lib.Output.reset();
  if (lib.LostOutput) lib.LostOutput->Close();
  lib.LostOutput.reset();
  lib.OutputIsDevice = false;
}

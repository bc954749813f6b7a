/*
 * Renders the play into interleaved stereo frames and records where the song stands along them.
 * RenderLocked runs with RenderLock held, whether by the mixer, a pull or RenderOffline. It reads
 * libopenmpt in pieces of kMarkFrames, takes a mark after each piece, and publishes the marks to
 * Marks under MarkLock in batches. MarkAt looks a mark up by the frames heard, or takes the latest
 * one offline. StopPlay and ResetPlayLocked zero the counters, the ring and the heard clock for a
 * new play.
 */
#include "services/midas/MidasPlay.h"

#include <algorithm>
#include <array>
#include <exception>

#include "services/midas/SongTime.h"

namespace {

// Marks gathered by one render call before they are published.
constexpr size_t kMarkBatch = 64;

// Where the play stands after the sound read so far.
TMark MarkOfPlay(openmpt::module& play, uint64_t frame) {
  TMark mark;
  mark.Frame = frame;
  mark.Order = static_cast<uint32_t>(std::max(0, play.get_current_order()));
  mark.Pattern = static_cast<uint32_t>(std::max(0, play.get_current_pattern()));
  mark.Row = static_cast<uint32_t>(std::max(0, play.get_current_row()));
  mark.SongMs = SongMsFromSeconds(play.get_position_seconds());
  return mark;
}

void PublishMarks(const TMark* marks, size_t count) {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.MarkLock);
  lib.Marks.Publish(marks, count);
}

}  // namespace

bool RenderLocked(int16_t* out, size_t frames) {
  TLibrary& lib = Lib();
  // Returns false when nothing plays or the play is paused, which the mixer and pulls treat as no
  // sound; RenderedFrames does not move then.
  if (!lib.Playing || lib.Paused.load(std::memory_order_relaxed)) {
    std::fill(out, out + 2 * frames, int16_t{0});
    return false;
  }
  std::array<TMark, kMarkBatch> batch;
  size_t batched = 0;
  size_t done = 0;
  try {
    while (done < frames) {
      size_t n = std::min(TSongMarks::kMarkFrames, frames - done);
      size_t got = 0;
      if (!lib.Ended) got = lib.Playing->read_interleaved_stereo(kMidasRate, n, out + 2 * done);
      if (got < n) {
        lib.Ended = true;
        std::fill(out + 2 * (done + got), out + 2 * (done + n), int16_t{0});
      }
      TMark mark = MarkOfPlay(*lib.Playing, lib.RenderedFrames + done + n);
      done += n;
      // An order lower than the last one means the song wrapped round, so a loop is counted.
      if (mark.Order < lib.LastOrder) ++lib.Loops;
      lib.LastOrder = mark.Order;
      mark.Loops = lib.Loops;
      batch[batched++] = mark;
      if (batched == kMarkBatch) {
        PublishMarks(batch.data(), batched);
        batched = 0;
      }
    }
  } catch (const std::exception& e) {
    // libopenmpt may throw from any call. The play ends there, as a song
    // that ends does (silence, the status stays where it was), and the
    // failure is kept for the offline render to report.
    lib.Ended = true;
    if (lib.RenderFailure.empty()) lib.RenderFailure = e.what();
    std::fill(out + 2 * done, out + 2 * frames, int16_t{0});
  }
  // All frames are counted, even after the song ended, so that frame numbers stay aligned with the
  // ring and the heard clock.
  lib.RenderedFrames += frames;
  PublishMarks(batch.data(), batched);
  return true;
}

void RenderOffline(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> guard(Lib().RenderLock);
  RenderLocked(out, frames);
}

TMark MarkAt(TMidasClock::time_point now) {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.MarkLock);
  // Offline, nothing is heard, so the latest rendered mark stands.
  if (lib.OfflineActive) return lib.Marks.Latest();
  return lib.Marks.At(lib.Heard.HeardFrames(now));
}

void ResetPlayLocked(const TMark& start, bool follow) {
  TLibrary& lib = Lib();
  lib.RenderedFrames = 0;
  // Locks are taken in the order RenderLock (held by the caller), RingLock, MarkLock.
  std::lock_guard<std::mutex> ring(lib.RingLock);
  lib.RingWrite = 0;
  lib.RingRead = 0;
  lib.DeviceStarted = false;
  lib.LastPull = TMidasClock::now();
  std::lock_guard<std::mutex> marks(lib.MarkLock);
  lib.Marks.Reset(start);
  lib.Heard.Restart(TMidasClock::now(), follow);
}

void StopPlay() {
  TLibrary& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.RenderLock);
  lib.Playing = nullptr;
  lib.PlayHandle = 0;
  lib.PlayModule = 0;
  TMark last;
  {
    std::lock_guard<std::mutex> marks(lib.MarkLock);
    // Offline, the status stays at the last rendered mark; otherwise it goes back to the play's
    // start.
    last = lib.OfflineActive ? lib.Marks.Latest() : lib.Marks.Start();
  }
  ResetPlayLocked(last, false);
}

#include "frontends/audio/MidasPulseOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "services/midas/midasdll.h"

namespace {

// The server-side buffer. The output's stamps are the server's own, so
// depth costs no sync; it is what keeps the sound flowing while this
// process waits for a core (both busy, the show loading or drawing a slow
// frame):
// - tlength 250 ms: the stream's buffer in the server. Without
//   PA_STREAM_ADJUST_LATENCY the server also asks its sink for a latency
//   of tlength - 2 * minreq (210 ms): the device holds that much already
//   mixed, so the server itself may be late that long. A sink that works
//   in blocks (the null sink) takes its 210 ms at once and leaves at least
//   40 ms in the stream, and asks again only a block later: however the
//   sink works, this process may stall for about 200 ms without a gap,
//   and the mixing ring (150 ms ahead, MIDASuseDesktopAudio) covers the
//   mixer being late on top of that.
// - minreq 20 ms: the server asks again once that much has been played, so
//   the buffer is topped up in small steps and stays near full.
// - prebuf 20 ms: playback starts (and, after an underrun, starts again)
//   as soon as that much is there, not when the whole buffer is.
// All in all the song is heard 250 to 460 ms after it was written here; the
// clock follows what is heard, so the show is no later for it.
constexpr auto kTargetLength = std::chrono::milliseconds(250);
constexpr auto kMinRequest = std::chrono::milliseconds(20);
constexpr auto kPrebuffer = std::chrono::milliseconds(20);
// Besides the server's requests, the output looks every so often (one turn
// of the mixer): for what the ring lacked at the last request, for the
// server's first timing, and whether the server still answers.
constexpr pa_usec_t kRetryUs = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kSilentServerUs = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t kFreshTimingUs = 100 * PA_USEC_PER_MSEC;

// How long a server may take to answer the connection and the stream.
constexpr pa_usec_t kConnectUs = 3 * PA_USEC_PER_SEC;

constexpr size_t kFrameBytes = 4;  // stereo, 16-bit

uint32_t Bytes(int rate, std::chrono::milliseconds d) {
  return static_cast<uint32_t>(static_cast<int64_t>(rate) * d.count() / 1000) * kFrameBytes;
}

class TPulseOutput final : public TMidasAudioOutput {
 public:
  ~TPulseOutput() override { Close(); }

  bool Open(int rate, TMidasRender render, std::string& error) override {
    Close();
    Render = std::move(render);
    Rate = rate;
    Loop = pa_threaded_mainloop_new();
    if (Loop == nullptr) return Fail(error, "PulseAudio: no main loop");
    Context = pa_context_new(pa_threaded_mainloop_get_api(Loop), "Kelvra");
    if (Context == nullptr) return Fail(error, "PulseAudio: no context");
    pa_context_set_state_callback(Context, &TPulseOutput::ContextChanged, this);
    // Never start a server of our own: no answer means SDL's output.
    if (pa_context_connect(Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return Fail(error, std::string("PulseAudio: ") + pa_strerror(pa_context_errno(Context)));
    if (pa_threaded_mainloop_start(Loop) < 0) return Fail(error, "PulseAudio: the main loop did not start");
    pa_threaded_mainloop_lock(Loop);
    const bool ready = Connect(error);
    pa_threaded_mainloop_unlock(Loop);
    if (!ready) return Fail(error, error);
    return true;
  }

  void Close() override {
    if (Loop != nullptr) {
      pa_threaded_mainloop_lock(Loop);
      // No more calls of ours once the lock is given back.
      if (Retry != nullptr) pa_threaded_mainloop_get_api(Loop)->time_free(Retry);
      Retry = nullptr;
      if (Deadline != nullptr) pa_threaded_mainloop_get_api(Loop)->time_free(Deadline);
      Deadline = nullptr;
      if (Stream != nullptr) {
        pa_stream_set_state_callback(Stream, nullptr, nullptr);
        pa_stream_set_write_callback(Stream, nullptr, nullptr);
        pa_stream_set_started_callback(Stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(Stream, nullptr, nullptr);
        pa_stream_disconnect(Stream);
        pa_stream_unref(Stream);
        Stream = nullptr;
      }
      if (Context != nullptr) {
        pa_context_set_state_callback(Context, nullptr, nullptr);
        pa_context_disconnect(Context);
        pa_context_unref(Context);
        Context = nullptr;
      }
      pa_threaded_mainloop_unlock(Loop);
      pa_threaded_mainloop_stop(Loop);
      pa_threaded_mainloop_free(Loop);
      Loop = nullptr;
    }
    Render = nullptr;
    TimedOut = false;
    Playing = false;
    SongStarted = false;
    Unsure = true;
    PlaySeen = false;
    Resuming = false;
    TimingAsked = false;
    LostSaid = false;
    PriorityRaised = false;
  }

  bool ExactTimes() const override { return true; }
  // A stamp made while the stream's figures are guesses, and the first one
  // measured after them: a later time is where the sound starts again.
  bool Resumes() override { return Unsure || std::exchange(Resuming, false); }

 private:
  bool Fail(std::string& error, const std::string& why) {
    error = why;
    Close();
    return false;
  }

  // Connects the context and the stream; with the loop's lock held. False,
  // with the reason, when the server does not answer in time or refuses.
  bool Connect(std::string& error) {
    Deadline = pa_context_rttime_new(Context, pa_rtclock_now() + kConnectUs, &TPulseOutput::DeadlinePassed, this);
    while (!TimedOut && !ContextDone()) pa_threaded_mainloop_wait(Loop);
    if (pa_context_get_state(Context) != PA_CONTEXT_READY) {
      error = TimedOut ? std::string("PulseAudio: the server did not answer")
                       : std::string("PulseAudio: ") + pa_strerror(pa_context_errno(Context));
      return false;
    }
    pa_sample_spec sample{};
    sample.format = PA_SAMPLE_S16NE;
    sample.rate = static_cast<uint32_t>(Rate);
    sample.channels = 2;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    Stream = pa_stream_new_with_proplist(Context, "Music", &sample, nullptr, props);
    pa_proplist_free(props);
    if (Stream == nullptr) {
      error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(Context));
      return false;
    }
    pa_stream_set_state_callback(Stream, &TPulseOutput::StreamChanged, this);
    pa_stream_set_write_callback(Stream, &TPulseOutput::WriteWanted, this);
    pa_stream_set_started_callback(Stream, &TPulseOutput::PlayChanged, this);
    pa_stream_set_underflow_callback(Stream, &TPulseOutput::PlayChanged, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = Bytes(Rate, kTargetLength);
    attr.prebuf = Bytes(Rate, kPrebuffer);
    attr.minreq = Bytes(Rate, kMinRequest);
    attr.fragsize = static_cast<uint32_t>(-1);
    // The timing is interpolated between the server's updates, which come by
    // themselves: every stamp is the server's figure of that moment.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(Stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
      error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(Context));
      return false;
    }
    while (!TimedOut && !StreamDone()) pa_threaded_mainloop_wait(Loop);
    if (pa_stream_get_state(Stream) != PA_STREAM_READY) {
      error = TimedOut ? std::string("PulseAudio: the server did not open the stream")
                       : std::string("PulseAudio: ") + pa_strerror(pa_context_errno(Context));
      return false;
    }
    pa_threaded_mainloop_get_api(Loop)->time_free(Deadline);
    Deadline = nullptr;
    // From now on the main loop's thread writes, at the server's requests
    // and at the retry timer's.
    Playing = true;
    Retry = pa_context_rttime_new(Context, pa_rtclock_now() + kRetryUs, &TPulseOutput::RetryDue, this);
    return true;
  }

  bool ContextDone() const {
    const pa_context_state_t state = pa_context_get_state(Context);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  }
  bool StreamDone() const {
    const pa_stream_state_t state = pa_stream_get_state(Stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  }

  // The server went away or dropped the stream (its sink was removed):
  // said once, and the library plays on silently.
  void Lost(const char* why) {
    if (!Playing || LostSaid) return;
    LostSaid = true;
    MIDASaudioOutputLost(why);
  }

  // Writes as much of the song as the ring holds, up to what the server
  // takes, stamped with when the server will play it. What the ring lacks
  // is asked for again shortly.
  void Fill() {
    if (!Playing || LostSaid || Stream == nullptr || pa_stream_get_state(Stream) != PA_STREAM_READY) return;
    if (!PriorityRaised && pa_threaded_mainloop_in_thread(Loop)) {
      // The main loop's thread feeds the server: as the SDL output's device
      // thread, it runs in a real-time class where the system allows it.
      PriorityRaised = true;
      MIDASraiseAudioThreadPriority(1);
    }
    // The server brings its timing by itself every second and a half at
    // the latest: one that has not for much longer has stopped answering
    // (it hangs), and the show goes on without it.
    const pa_timing_info* lastTiming = pa_stream_get_timing_info(Stream);
    if (lastTiming != nullptr && pa_timeval_age(&lastTiming->timestamp) > kSilentServerUs) {
      Lost("the sound server stopped answering");
      return;
    }
    // The interpolation between the server's own updates (which come at
    // longer and longer intervals, up to a second and a half) drifts by a
    // few milliseconds on a busy machine: a fresh figure every 100 ms
    // keeps it within one.
    if (lastTiming != nullptr && pa_timeval_age(&lastTiming->timestamp) > kFreshTimingUs && !TimingAsked) {
      pa_operation* op = pa_stream_update_timing_info(Stream, &TPulseOutput::TimingCame, this);
      if (op != nullptr) {
        TimingAsked = true;
        pa_operation_unref(op);
      }
    }
    for (;;) {
      const size_t writable = pa_stream_writable_size(Stream) / kFrameBytes;
      pa_usec_t latency = 0;
      int negative = 0;
      // The time until a sample written now is played: the stream's own
      // buffer and the sink's latency, interpolated from the last update.
      // None before the server's first timing: asked again shortly.
      if (writable == 0 || pa_stream_get_latency(Stream, &latency, &negative) < 0) {
        Render(Buffer.data(), 0, TMidasClock::now());  // there, and waiting
        return;
      }
      const auto now = TMidasClock::now();
      const auto delay = std::chrono::duration_cast<TMidasClock::duration>(std::chrono::microseconds(latency));
      const auto heardAt = negative ? now - delay : now + delay;
      NoteWhetherPlaying();
      // Until the song's first sound, the stream plays silence: it is
      // running and its figures are measured ones when the song comes.
      if (!SongStarted && Unsure) {
        WriteSilence(writable);
        return;
      }
      Buffer.resize(2 * writable);
      const size_t taken = Render(Buffer.data(), writable, heardAt);
      if (taken > 0) {
        if (!Write(Buffer.data(), taken)) return;
        SongStarted = true;
      } else if (!SongStarted) {
        WriteSilence(writable);
      }
      // What the ring lacks is written once the mixer has it: the server's
      // buffer plays on meanwhile.
      if (taken < writable) return;
    }
  }

  // The server's figures for a stream that does not play (before it
  // starts, after an underrun) assume that it plays from now on: guesses.
  // They are measured again once the stream plays and the server has said
  // so in a timing after that.
  void NoteWhetherPlaying() {
    const pa_timing_info* timing = pa_stream_get_timing_info(Stream);
    if (timing == nullptr || timing->playing == 0) {
      Unsure = true;
      PlaySeen = false;
    } else if (Unsure && !PlaySeen) {
      PlaySeen = true;
      PlaySeenAt = timing->timestamp;
      PlayChanged(Stream, this);
    } else if (Unsure && pa_timeval_cmp(&timing->timestamp, &PlaySeenAt) > 0) {
      Unsure = false;
      Resuming = true;
    }
  }

  void WriteSilence(size_t frames) {
    Buffer.assign(2 * frames, 0);
    Write(Buffer.data(), frames);
  }

  bool Write(const int16_t* sound, size_t frames) {
    if (pa_stream_write(Stream, sound, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) == 0) return true;
    Lost("the sound server refused the sound");
    return false;
  }


  static void ContextChanged(pa_context* context, void* self) {
    auto* out = static_cast<TPulseOutput*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) out->Lost("the sound server went away");
    pa_threaded_mainloop_signal(out->Loop, 0);
  }
  static void StreamChanged(pa_stream* stream, void* self) {
    auto* out = static_cast<TPulseOutput*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) out->Lost("the sound server ended the music's stream");
    pa_threaded_mainloop_signal(out->Loop, 0);
  }
  static void WriteWanted(pa_stream*, size_t, void* self) { static_cast<TPulseOutput*>(self)->Fill(); }
  static void TimingCame(pa_stream*, int, void* self) { static_cast<TPulseOutput*>(self)->TimingAsked = false; }
  // The stream started to play, or ran dry: the server's next timing says
  // so, and is asked for now rather than at the next regular update.
  static void PlayChanged(pa_stream* stream, void*) {
    pa_operation* op = pa_stream_update_timing_info(stream, nullptr, nullptr);
    if (op != nullptr) pa_operation_unref(op);
  }
  static void RetryDue(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* out = static_cast<TPulseOutput*>(self);
    out->Fill();
    if (out->Retry != nullptr) pa_context_rttime_restart(out->Context, out->Retry, pa_rtclock_now() + kRetryUs);
  }
  static void DeadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* out = static_cast<TPulseOutput*>(self);
    out->TimedOut = true;
    pa_threaded_mainloop_signal(out->Loop, 0);
  }

  pa_threaded_mainloop* Loop = nullptr;
  pa_context* Context = nullptr;
  pa_stream* Stream = nullptr;
  pa_time_event* Retry = nullptr;
  pa_time_event* Deadline = nullptr;
  TMidasRender Render;
  int Rate = MIDASofflineRate;
  std::vector<int16_t> Buffer;  // on the main loop's thread only
  bool TimedOut = false;
  bool Playing = false;  // opened: a failure from now on is a loss
  bool LostSaid = false;
  bool PriorityRaised = false;
  bool SongStarted = false;  // the song's sound has gone to the server
  bool Unsure = true;        // the stream's figures are guesses
  bool PlaySeen = false;     // the stream plays, as of the timing of PlaySeenAt
  struct timeval PlaySeenAt {};
  bool Resuming = false;  // the first measured stamp after guesses is due
  bool TimingAsked = false;  // a timing update is on its way
};

}  // namespace

std::unique_ptr<TMidasAudioOutput> MakePulseAudioOutput() { return std::make_unique<TPulseOutput>(); }

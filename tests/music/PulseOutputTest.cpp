// The PulseAudio output against a real server: a PulseAudio of the test's
// own, with a null sink, in a private runtime folder (skipped where the
// pulseaudio program is not installed). The times the output stamps the
// sound with must be the server's: the server, asked on a connection of the
// test's own, says how far ahead the stream's written sound reaches.
#include <gtest/gtest.h>

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontends/audio/MidasPulseOutput.h"
#include "services/midas/midasdll.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TTime = TMidasClock::time_point;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (size_t at = 0; at <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    if (end > at && access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Runs FN with the loop's lock held, on a connection of the test's own.
class TServerConnection {
 public:
  TServerConnection() {
    Loop = pa_threaded_mainloop_new();
    Context = pa_context_new(pa_threaded_mainloop_get_api(Loop), "Kelvra test");
    pa_context_set_state_callback(Context, [](pa_context*, void* loop) {
      pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }, Loop);
    pa_context_connect(Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    pa_threaded_mainloop_start(Loop);
    pa_threaded_mainloop_lock(Loop);
    while (pa_context_get_state(Context) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(pa_context_get_state(Context)))
      pa_threaded_mainloop_wait(Loop);
    Ready = pa_context_get_state(Context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(Loop);
  }
  ~TServerConnection() {
    pa_threaded_mainloop_lock(Loop);
    pa_context_disconnect(Context);
    pa_context_unref(Context);
    pa_threaded_mainloop_unlock(Loop);
    pa_threaded_mainloop_stop(Loop);
    pa_threaded_mainloop_free(Loop);
  }

  // The server's latency of the one playing stream: its buffer and the
  // sink's, in microseconds; -1 when there is no such stream.
  int64_t StreamLatencyUs() {
    struct TAnswer {
      pa_threaded_mainloop* Loop;
      int64_t Us = -1;
      bool Done = false;
    } answer{Loop};
    pa_threaded_mainloop_lock(Loop);
    pa_operation* op = pa_context_get_sink_input_info_list(
        Context,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
          auto* a = static_cast<TAnswer*>(data);
          if (eol != 0) {
            a->Done = true;
            pa_threaded_mainloop_signal(a->Loop, 0);
          } else if (info != nullptr) {
            a->Us = static_cast<int64_t>(info->buffer_usec + info->sink_usec);
          }
        },
        &answer);
    while (op != nullptr && !answer.Done) pa_threaded_mainloop_wait(Loop);
    if (op != nullptr) pa_operation_unref(op);
    pa_threaded_mainloop_unlock(Loop);
    return answer.Us;
  }

  bool Ready = false;

 private:
  pa_threaded_mainloop* Loop = nullptr;
  pa_context* Context = nullptr;
};

class PulseOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("pulseaudio")) GTEST_SKIP() << "pulseaudio is not installed: no server to play to";
    Work = fs::temp_directory_path() / ("kelvra-pulse-test-" + std::to_string(getpid()));
    fs::create_directories(Work / "run" / "pulse");
    fs::permissions(Work / "run", fs::perms::owner_all, fs::perm_options::replace);
    const std::string socket = (Work / "run" / "pulse" / "native").string();
    setenv("XDG_RUNTIME_DIR", (Work / "run").c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (Work / "run" / "pulse").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    const std::string home = "HOME=" + Work.string();
    const std::string protocol = "module-native-protocol-unix socket=" + socket;
    const std::string log = "--log-target=file:" + (Work / "pulse.log").string();
    // The sink first: once the socket is there, the server has its sink.
    std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "-L", "module-null-sink sink_name=kelvra rate=48000 format=s16le channels=2",
                                     "-L", protocol, log};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {home};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("HOME=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&Server, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()), 0);
    for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(socket)) << "the sound server did not start";
  }

  void TearDown() override {
    if (Server > 0) {
      kill(Server, SIGTERM);
      waitpid(Server, nullptr, 0);
    }
    if (!Work.empty()) fs::remove_all(Work);
  }

  pid_t Server = 0;
  fs::path Work;
};

}  // namespace

TEST_F(PulseOutputTest, StampsAreTheServersOwnFigures) {
  // The song's stand-in: a quiet tone, every stretch noted with its stamp.
  struct TStretch {
    TTime At;        // when the output wrote it
    TTime HeardAt;   // when it said it is heard
    size_t Frames;
  };
  std::mutex lock;
  std::condition_variable wrote;
  std::vector<TStretch> stretches;
  std::unique_ptr<TMidasAudioOutput> output = MakePulseAudioOutput();
  std::string error;
  ASSERT_TRUE(output->Open(
      MIDASofflineRate,
      [&](int16_t* out, size_t frames, TTime heardAt) {
        for (size_t i = 0; i < 2 * frames; ++i) out[i] = static_cast<int16_t>((i / 2) % 64 < 32 ? 500 : -500);
        if (frames > 0) {
          std::lock_guard<std::mutex> guard(lock);
          stretches.push_back({TMidasClock::now(), heardAt, frames});
          wrote.notify_all();
        }
        return frames;
      },
      error))
      << error;
  EXPECT_TRUE(output->ExactTimes());

  TServerConnection server;
  ASSERT_TRUE(server.Ready);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the stream runs
  // Shortly after each write the server is asked for the stream's latency:
  // when the end of what the output wrote is heard, by the output's stamp
  // and by the server's figure of that moment. (Asked much later, a sink
  // that is itself late on a busy machine has moved the figure since; the
  // output's next stamp follows it.)
  std::vector<double> differencesMs;
  size_t seen;
  {
    std::lock_guard<std::mutex> guard(lock);
    seen = stretches.size();
  }
  for (int i = 0; i < 40 && differencesMs.size() < 10; ++i) {
    {
      std::unique_lock<std::mutex> guard(lock);
      if (!wrote.wait_for(guard, std::chrono::seconds(1), [&] { return stretches.size() > seen; })) continue;
    }
    // The server takes the write in; a busy one reads it in pieces, and its
    // figure grows until it has all of it.
    TTime asked, answered;
    int64_t latencyUs = -1;
    for (int tries = 0; tries < 5; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const int64_t before = latencyUs;
      asked = TMidasClock::now();
      latencyUs = server.StreamLatencyUs();
      answered = TMidasClock::now();
      ASSERT_GE(latencyUs, 0) << "the server knows no stream";
      const int64_t expected = before - std::chrono::duration_cast<std::chrono::microseconds>(answered - asked).count() - 10000;
      if (before >= 0 && std::abs(latencyUs - expected) < 3000) break;
    }
    std::lock_guard<std::mutex> guard(lock);
    const bool another = stretches.size() > seen + 1 || stretches.back().At > asked - std::chrono::milliseconds(5);
    seen = stretches.size();
    if (another || answered - asked > std::chrono::milliseconds(5)) continue;  // not one write, or a slow answer
    const TStretch& last = stretches.back();
    const TTime endHeard = last.HeardAt + std::chrono::microseconds(last.Frames * 1000000 / MIDASofflineRate);
    // The server took its figure somewhere between the question and the
    // answer: how far the stamp lies outside that span.
    const TTime earliest = asked + std::chrono::microseconds(latencyUs);
    const TTime latest = answered + std::chrono::microseconds(latencyUs);
    const auto outside = endHeard < earliest  ? earliest - endHeard
                         : endHeard > latest ? endHeard - latest
                                             : TMidasClock::duration{0};
    differencesMs.push_back(std::chrono::duration<double, std::milli>(outside).count());
  }
  output->Close();
  ASSERT_GE(differencesMs.size(), 3u) << "the server was never asked right after a write";
  // Within a millisecond or two on a quiet machine; several under a
  // sanitizer on a machine with both cores busy. A stamp that misses the
  // sink's latency or a buffer is tens to hundreds of milliseconds off.
  std::sort(differencesMs.begin(), differencesMs.end());
  EXPECT_LE(differencesMs[differencesMs.size() / 2], 10.0) << "the output's stamps and the server's figures differ";
}

// sync_stimulus: a known picture-and-sound stimulus for checking the chain
// that records the show (X server grab + sound server monitor).
//
//   sync_stimulus SECONDS DELAY_MS X Y WIDTH HEIGHT LOG
//
// Plays a 20 ms tone burst at 2 kHz every 250 ms through the sound server
// and paints a window white when the server says each burst is heard, plus
// DELAY_MS; black again 100 ms later. LOG gets, as it runs, the server's
// word on when the stream's samples are heard ("latency WRITTEN BASE":
// sample n is heard at BASE + n / 48000 s) and every flash ("flash SAMPLE
// SENT": the burst's first sample and the time the white picture was sent),
// all on the real-time clock the recorder stamps with.
#include <X11/Xlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kRate = 48000;
constexpr int32_t kChunk = kRate / 200;  // 5 ms written at a time
constexpr int64_t kPeriod = kRate / 4;
constexpr int64_t kBurst = kRate / 50;
constexpr double kToneHz = 2000;

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void SleepUntil(double T) {
  for (;;) {
    const double left = T - Now();
    if (left <= 0) return;
    // Sleep most of the way, then spin the last millisecond.
    if (left > 0.002) std::this_thread::sleep_for(std::chrono::duration<double>(left - 0.001));
  }
}

struct TShared {
  std::mutex Lock;
  FILE* Log = nullptr;
  std::atomic<double> Base{0};
  std::atomic<bool> BaseKnown{false};
  std::atomic<bool> Done{false};
};

struct TWindowPlace {
  int X, Y, Width, Height;
};

void Paint(Display* D, Window W, GC G, unsigned long Colour, const TWindowPlace& P) {
  XSetForeground(D, G, Colour);
  XFillRectangle(D, W, G, 0, 0, static_cast<unsigned>(P.Width), static_cast<unsigned>(P.Height));
  XSync(D, False);
}

void Flashes(TShared& S, int Seconds, double DelayMs, TWindowPlace P) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "sync_stimulus: cannot open the X display\n");
    S.Done = true;
    return;
  }
  const int screen = DefaultScreen(d);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = BlackPixel(d, screen);
  const Window w = XCreateWindow(d, RootWindow(d, screen), P.X, P.Y, static_cast<unsigned>(P.Width),
                                 static_cast<unsigned>(P.Height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, w);
  const GC g = XCreateGC(d, w, 0, nullptr);
  Paint(d, w, g, BlackPixel(d, screen), P);
  while (!S.BaseKnown && !S.Done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int64_t bursts = static_cast<int64_t>(Seconds) * kRate / kPeriod;
  for (int64_t k = 1; k < bursts && !S.Done; ++k) {
    const int64_t sample = k * kPeriod;
    const double when = S.Base + static_cast<double>(sample) / kRate + DelayMs / 1000;
    if (when < Now()) continue;
    SleepUntil(when);
    const double sent = Now();
    Paint(d, w, g, WhitePixel(d, screen), P);
    {
      std::lock_guard<std::mutex> hold(S.Lock);
      std::fprintf(S.Log, "flash\t%lld\t%.6f\n", static_cast<long long>(sample), sent);
    }
    SleepUntil(when + 0.1);
    Paint(d, w, g, BlackPixel(d, screen), P);
  }
  XCloseDisplay(d);
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 8) {
    std::fprintf(stderr, "usage: sync_stimulus SECONDS DELAY_MS X Y WIDTH HEIGHT LOG\n");
    return 64;
  }
  const int seconds = std::atoi(Argv[1]);
  const double delayMs = std::atof(Argv[2]);
  const TWindowPlace place{std::atoi(Argv[3]), std::atoi(Argv[4]), std::atoi(Argv[5]), std::atoi(Argv[6])};
  if (seconds <= 2 || place.Width <= 0 || place.Height <= 0) {
    std::fprintf(stderr, "sync_stimulus: needs more than 2 seconds and a window of some size\n");
    return 64;
  }
  TShared shared;
  shared.Log = std::fopen(Argv[7], "w");
  if (shared.Log == nullptr) {
    std::fprintf(stderr, "sync_stimulus: cannot write %s\n", Argv[7]);
    return 1;
  }
  XInitThreads();
  const pa_sample_spec sample{PA_SAMPLE_S16LE, kRate, 2};
  // A short buffer: the server's figure then moves little between readings.
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = 4 * kChunk * 4;
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = kChunk * 4;
  attr.fragsize = static_cast<uint32_t>(-1);
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "sync_stimulus", PA_STREAM_PLAYBACK, nullptr, "stimulus", &sample, nullptr, &attr, &error);
  if (stream == nullptr) {
    std::fprintf(stderr, "sync_stimulus: no sound server: %s\n", pa_strerror(error));
    return 1;
  }
  std::thread flashes(Flashes, std::ref(shared), seconds, delayMs, place);
  std::vector<int16_t> chunk(2 * kChunk);
  std::vector<double> bases;
  const int64_t total = static_cast<int64_t>(seconds + 1) * kRate;
  int status = 0;
  for (int64_t written = 0; written < total && !shared.Done;) {
    for (int32_t i = 0; i < kChunk; ++i) {
      const int64_t n = written + i;
      const int64_t phase = n % kPeriod;
      double v = 0;
      if (n >= kPeriod && phase < kBurst) v = 0.5 * std::sin(2 * std::numbers::pi * kToneHz * static_cast<double>(phase) / kRate);
      chunk[2 * i] = chunk[2 * i + 1] = static_cast<int16_t>(std::lrint(v * 32767));
    }
    if (pa_simple_write(stream, chunk.data(), chunk.size() * sizeof(int16_t), &error) < 0) {
      std::fprintf(stderr, "sync_stimulus: writing to the sound server: %s\n", pa_strerror(error));
      status = 1;
      break;
    }
    written += kChunk;
    const pa_usec_t latency = pa_simple_get_latency(stream, &error);
    // The last sample written is heard latency from now.
    const double base = Now() + static_cast<double>(latency) * 1e-6 - static_cast<double>(written) / kRate;
    {
      std::lock_guard<std::mutex> hold(shared.Lock);
      std::fprintf(shared.Log, "latency\t%lld\t%.6f\n", static_cast<long long>(written), base);
    }
    // The flashes follow the median of the last readings once the stream
    // has run for half a second.
    if (written > kRate / 2) {
      bases.push_back(base);
      if (bases.size() > 64) bases.erase(bases.begin());
      if (bases.size() == 64) {
        std::vector<double> sorted = bases;
        std::nth_element(sorted.begin(), sorted.begin() + 32, sorted.end());
        shared.Base = sorted[32];
        shared.BaseKnown = true;
      }
    }
  }
  pa_simple_drain(stream, &error);
  pa_simple_free(stream);
  shared.Done = true;
  flashes.join();
  std::fclose(shared.Log);
  return status;
}

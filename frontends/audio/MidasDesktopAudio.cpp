#include "frontends/audio/MidasDesktopAudio.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontends/sdl/MidasSdlOutput.h"
#include "services/midas/midasdll.h"
#if defined(KELVRA_PULSE_AUDIO)
#include "frontends/audio/MidasPulseOutput.h"
#endif

namespace {

std::atomic<const char*> g_playing{""};

#if defined(KELVRA_PULSE_AUDIO)
// The user's SDL_AUDIODRIVER, when it names a driver other than
// pulseaudio first, is a choice of SDL's output.
bool PulseWanted() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver == nullptr || *driver == '\0') return true;
  const std::string first = std::string(driver).substr(0, std::string(driver).find(','));
  return first == "pulseaudio" || first == "pulse";
}
#endif

class TDesktopOutput final : public TMidasAudioOutput {
 public:
  ~TDesktopOutput() override { Close(); }

  bool Open(int rate, TMidasRender render, std::string& error) override {
    Close();
    std::string tried;
#if defined(KELVRA_PULSE_AUDIO)
    if (PulseWanted()) {
      Chosen = MakePulseAudioOutput();
      if (Chosen->Open(rate, render, error)) {
        g_playing = "PulseAudio";
        return true;
      }
      tried = error + "; ";
    }
#endif
    Chosen = MakeSdlAudioOutput();
    if (Chosen->Open(rate, std::move(render), error)) {
      g_playing = "SDL";
      return true;
    }
    Chosen.reset();
    error = tried + error;
    return false;
  }

  void Close() override {
    if (Chosen) Chosen->Close();
    Chosen.reset();
  }

  bool ExactTimes() const override { return Chosen && Chosen->ExactTimes(); }
  bool Resumes() override { return Chosen && Chosen->Resumes(); }

 private:
  std::unique_ptr<TMidasAudioOutput> Chosen;
};

}  // namespace

void MIDASuseDesktopAudio() {
  MIDASsetOutputFactory([] { return std::make_unique<TDesktopOutput>(); });
  // 150 ms mixed ahead on the library's thread: a busy machine delays the
  // mixer without starving the output. The status and the show's clock
  // follow what is heard, so the depth costs no sync.
  MIDASsetMixAhead(MIDASofflineRate * 150 / 1000);
}

const char* DesktopAudioOutputName() { return g_playing.load(); }

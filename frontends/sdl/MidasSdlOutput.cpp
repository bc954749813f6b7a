#include "frontends/sdl/MidasSdlOutput.h"

#include <SDL.h>

#include <string>

#include "services/midas/midasdll.h"

namespace {

class TSdlOutput final : public TMidasAudioOutput {
 public:
  ~TSdlOutput() override { Close(); }

  bool Open(int rate, TMidasRender render, std::string& error) override {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    SubsystemUp = true;
    Renderer = std::move(render);
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // 85 ms: a device thread that a busy machine delays now and then still
    // finds sound waiting. The show follows what is heard, so the depth
    // costs no sync.
    want.samples = 4096;
    want.callback = &TSdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device wants.
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (Device == 0) {
      error = SDL_GetError();
      Close();
      return false;
    }
    Rate = rate;
    BufferFrames = have.samples;
    SDL_PauseAudioDevice(Device, 0);
    return true;
  }

  void Close() override {
    if (Device != 0) {
      SDL_CloseAudioDevice(Device);  // waits for a callback in progress
      Device = 0;
    }
    if (SubsystemUp) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      SubsystemUp = false;
    }
  }

 private:
  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<TSdlOutput*>(userdata);
    if (!self->PriorityRaised) {
      // SDL gives its device thread its best ordinary priority; a real-time
      // class, where the system allows it, keeps a busy machine from
      // starving the device.
      self->PriorityRaised = true;
      MIDASraiseAudioThreadPriority(1);
    }
    // A device that has gone away (SDL_AUDIODEVICEREMOVED) is still called
    // at about its pace, with nobody to hear it.
    if (SDL_GetAudioDeviceStatus(self->Device) == SDL_AUDIO_STOPPED) {
      if (!self->LostSaid) {
        self->LostSaid = true;
        MIDASaudioOutputLost("the audio device went away");
      }
      SDL_memset(stream, 0, static_cast<size_t>(len));
      return;
    }
    // The buffer asked for now is heard once the one playing has drained.
    auto heardAt = TMidasClock::now() + std::chrono::duration_cast<TMidasClock::duration>(
                                            std::chrono::nanoseconds(static_cast<int64_t>(self->BufferFrames) *
                                                                     1000000000 / self->Rate));
    // What the ring lacks is silence: the device plays on regardless.
    self->Renderer(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4, heardAt);
  }

  SDL_AudioDeviceID Device = 0;
  bool LostSaid = false;  // on the device's thread only
  bool PriorityRaised = false;
  bool SubsystemUp = false;
  int Rate = MIDASofflineRate;
  int BufferFrames = 1024;
  TMidasRender Renderer;
};

}  // namespace

std::unique_ptr<TMidasAudioOutput> MakeSdlAudioOutput() { return std::make_unique<TSdlOutput>(); }

void MIDASuseSdlAudio() {
  MIDASsetOutputFactory(&MakeSdlAudioOutput);
  // 150 ms mixed ahead on the library's thread: a busy machine delays the
  // mixer without starving the device. The status and the show's clock
  // follow what is heard, so the depth costs no sync.
  MIDASsetMixAhead(MIDASofflineRate * 150 / 1000);
}

// The music library's state, shared by its units: the calls (midasdll), the
// play and its rendering (MidasPlay), the mixing ring and the outputs
// (MidasMixRing), and what is heard when (MidasSongMarks, MidasHeardClock).
// Locks, when more than one is held, are taken in the order RenderLock,
// RingLock, MarkLock.
#pragma once

#include <libopenmpt/libopenmpt.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/midas/MidasAudioOutput.h"
#include "services/midas/MidasHeardClock.h"
#include "services/midas/MidasSongMarks.h"
#include "services/midas/midasdll.h"

constexpr int kMidasRate = MIDASofflineRate;

struct TLibrary {
  TLibrary() = default;
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;
  ~TLibrary();

  bool StartedUp = false;
  bool Initialised = false;
  bool BackgroundPlay = false;
  bool OfflineMode = false;    // chosen for the next background play
  bool OfflineActive = false;  // background play started offline
  uint32_t StartPosition = 0;
  uint32_t StartRow = 0;
  std::atomic<bool> Paused{false};

  int LastError = MIDAS_errOK;
  std::string LastText;

  TMidasOutputFactory Factory;
  TMidasOutputFactory SilentFactory;
  std::unique_ptr<TMidasAudioOutput> Output;
  std::unique_ptr<TMidasAudioOutput> LostOutput;  // closed with background play
  bool OutputIsDevice = false;
  // Pulls of any other output than this one are answered with silence.
  std::atomic<uint32_t> OutputId{0};
  // The current output's last pull got less than it asked for: what it
  // takes next is heard after silence.
  std::atomic<bool> PullShort{false};

  // Loaded modules; handle i + 1 is Modules[i]. Only the show's thread
  // changes this list, and never the entry that is playing.
  std::vector<std::unique_ptr<openmpt::module>> Modules;

  // The play. The renderer holds RenderLock while it reads the module; the
  // show's thread takes it only to start or stop a play, never to ask for
  // the position.
  std::mutex RenderLock;
  openmpt::module* Playing = nullptr;
  MIDASmodulePlayHandle PlayHandle = 0;
  MIDASmodule PlayModule = 0;
  MIDASmodulePlayHandle NextPlayHandle = 1;
  bool Ended = false;
  std::string RenderFailure;  // why the play ended early, when libopenmpt failed
  uint32_t Loops = 0;
  uint32_t LastOrder = 0;
  uint64_t RenderedFrames = 0;  // of the play

  // The ring of mixed-ahead sound (MixAheadFrames > 0), in frames of the
  // play: RingWrite rendered, RingRead taken by the output.
  size_t MixAheadFrames = 0;
  std::mutex RingLock;
  std::condition_variable RingWake;
  std::vector<int16_t> Ring;
  uint64_t RingWrite = 0;
  uint64_t RingRead = 0;
  bool MixerStop = false;
  std::string LostWhy;  // set when the output says its device is gone
  bool LostHandled = false;
  bool DeviceStarted = false;  // the output has taken sound of this play
  TMidasClock::time_point LastPull;
  std::thread Mixer;

  // Where the song stands along the rendered sound, and when which frame
  // of the play is heard; the show's clock.
  std::mutex MarkLock;
  TSongMarks Marks;
  THeardClock Heard{kMidasRate};
};

TLibrary& Lib();

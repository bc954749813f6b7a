// Shared set-up of the music tests: a clean library and player before each
// test, Halt turned into an exception, and module files on disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/midas/MidasAudioOutput.h"
#include "services/midas/midasdll.h"
#include "services/system/SystemCalls.h"
#include "shell/MidasPlayer.h"

struct THalted {
  int ExitCode;
};

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    SetHaltHandler(nullptr);
  }

  static void Reset() {
    MIDASclose();
    MIDASsetOfflineMode(0);
    MIDASsetStartPosition(0);
    MIDASsetOutputFactory(nullptr);
    MIDASsetMixAhead(0);
    MusicPlaying = false;
    ModuleHandle = 0;
    PlayHandle = 0;
    PlayStatus = {};
    SongPosition = 0;
    SongRow = 0;
    SetHaltHandler([](int code) { throw THalted{code}; });
  }
};

// Writes Bytes to a file in the working directory and returns its name.
std::string WriteTestFile(const std::string& name, const std::vector<uint8_t>& bytes);

// A small valid module: one pattern of 64 rows, speed 6, 125 BPM, two orders.
std::vector<uint8_t> TinyModule();

// The recording chain checked on a known stimulus: a tone burst every
// quarter second and a window painted white when the sound server says the
// burst is heard (or a known delay later). The recording must show the
// picture change that long after the burst's onset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the stimulus wrote down as it ran.
struct TStimulusLog {
  struct TReading {
    int64_t Written = 0;  // samples written when the server was asked
    double Base = 0;      // stimulus sample n is heard at Base + n / rate
  };
  struct TFlash {
    int64_t Sample = 0;  // the burst's first sample
    double Sent = 0;     // when the white picture was sent to the X server
  };
  std::vector<TReading> Readings;
  std::vector<TFlash> Flashes;
};

// Reads "latency WRITTEN BASE" and "flash SAMPLE SENT" lines; false with a
// message on anything else.
bool ParseStimulusLog(const std::string& Text, TStimulusLog& Log, std::string& Error);

// Recorded samples where a burst starts: the first sample above a quarter
// of the loudest after at least 150 ms below it.
std::vector<int64_t> BurstOnsets(const std::vector<int16_t>& Stereo);

// Grabs where the picture turns white (mean brightness over 128) after one
// that was not.
std::vector<size_t> WhiteRises(const std::vector<double>& Brightness);

// For every flash found in the recording: what the recording says (the
// picture change, midway between the last dark and the first white grab,
// minus the burst's onset) less what really happened (the flash sent minus
// the server's time the burst is heard), in ms. SoundStart is the recorded
// sample 0's time; GrabTimes the grabs' times.
std::vector<double> ChainErrors(const TStimulusLog& Log, const std::vector<int64_t>& Onsets, double SoundStart,
                                const std::vector<double>& GrabTimes, const std::vector<size_t>& Rises);

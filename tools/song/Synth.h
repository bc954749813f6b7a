// Sound synthesis for the show's instruments. Every value comes from plain
// double arithmetic (no library transcendental functions, whose last bits
// may differ between machines) and a fixed-seed generator, so the samples
// are the same bytes everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/song/XmWriter.h"

namespace song {

// Every sample is made at this rate: C-4 of a sample with relative note 24
// and no finetune plays at 4 * 8363 Hz.
constexpr double kSampleRate = 33452.0;
constexpr double kPi = 3.14159265358979323846;

// sin(2 pi Turns) and cos(2 pi Turns), for any finite Turns.
double SinTurns(double turns);
double CosTurns(double turns);
// e^x for |x| up to a few hundred.
double Exp(double x);
// 2^(semitones / 12).
double SemitoneRatio(double semitones);
// Frequency of an XM note number (49 is C-4, 261.63 Hz).
double NoteFrequency(int note);

// xorshift64*: the noise source.
class TNoise {
 public:
  explicit TNoise(uint64_t seed) : State(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  double Next();  // uniform in [-1, 1)
 private:
  uint64_t State;
};

// Converts to 16-bit with Peak as the loudest value (0..1 of full scale).
std::vector<int16_t> ToPcm(const std::vector<double>& signal, double peak);

// The instruments, in the song's order.
TXmInstrument MakeKick();
TXmInstrument MakeSnare();
TXmInstrument MakeClosedHat();
TXmInstrument MakeCrash();
TXmInstrument MakeBass();
TXmInstrument MakePad(const char* name, uint64_t seed, uint8_t panning);
TXmInstrument MakePluck();
TXmInstrument MakeLead();
TXmInstrument MakeBell();
TXmInstrument MakeRiser();
TXmInstrument MakeOpenHat();

}  // namespace song

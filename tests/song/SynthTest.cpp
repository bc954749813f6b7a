#include <gtest/gtest.h>

#include <cmath>

#include "tools/song/Synth.h"

TEST(SynthTest, OwnSineAndExponentialAgreeWithTheLibrary) {
  // Our own functions keep the samples machine-independent; they must still
  // be the functions they claim to be.
  for (double turns : {0.0, 0.0625, 0.25, 0.3, 0.5, 0.74, 0.75, 0.999, 1.0, 1.37, -0.2, 12345.678, -7.125}) {
    SCOPED_TRACE(turns);
    EXPECT_NEAR(song::SinTurns(turns), std::sin(2 * song::kPi * turns), 1e-9);
    EXPECT_NEAR(song::CosTurns(turns), std::cos(2 * song::kPi * turns), 1e-9);
  }
  for (double x : {-700.0, -30.0, -1.0, -1e-5, 0.0, 0.5, 1.0, 10.0, 300.0}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(song::Exp(x) / std::exp(x), 1.0, 1e-12);
  }
  EXPECT_NEAR(song::NoteFrequency(58), 440.0, 1e-9);
  EXPECT_NEAR(song::NoteFrequency(49 - 12), 261.6255653005986 / 2, 1e-9);
}

TEST(SynthTest, NoiseIsUniformAndRepeatable) {
  song::TNoise a(42), b(42), c(43);
  double sum = 0, lo = 1, hi = -1;
  bool differs = false;
  for (int i = 0; i < 100000; ++i) {
    double v = a.Next();
    EXPECT_EQ(v, b.Next());
    if (v != c.Next()) differs = true;
    sum += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_TRUE(differs);
  EXPECT_GE(lo, -1.0);
  EXPECT_LT(hi, 1.0);
  EXPECT_LT(lo, -0.999);
  EXPECT_GT(hi, 0.999);
  EXPECT_NEAR(sum / 100000, 0.0, 0.01);
}

TEST(SynthTest, PcmConversionScalesThePeakAndRounds) {
  std::vector<int16_t> pcm = song::ToPcm({0.0, 0.5, -2.0, 1.0, 0.25}, 0.5);
  // Gain 0.5 * 32767 / 2: the loudest value lands on half of full scale.
  std::vector<int16_t> expected = {0, 4096, -16384, 8192, 2048};
  EXPECT_EQ(pcm, expected);
  EXPECT_EQ(song::ToPcm({0.0, 0.0}, 0.9), (std::vector<int16_t>{0, 0}));
}

TEST(SynthTest, TonalInstrumentsSoundAtTheirNotes) {
  // Each tonal sample, played at its base note, repeats at that note's
  // period (the pad, with its voice an octave down, at twice that): the
  // correlation with the signal shifted by that much is high.
  struct {
    TXmInstrument Instrument;
    int BaseNote;
    int Periods;
  } cases[] = {{song::MakeBass(), 25, 1}, {song::MakeLead(), 61, 1}, {song::MakePad("p", 1, 128), 49, 2}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.Instrument.Name);
    const TXmSample& s = c.Instrument.Sample;
    EXPECT_EQ(s.RelativeNote, 24 + 49 - c.BaseNote);
    ASSERT_EQ(s.Loop, TXmLoop::Forward);
    double period = song::kSampleRate / song::NoteFrequency(c.BaseNote);
    size_t shift = static_cast<size_t>(std::floor(c.Periods * period + 0.5));
    double same = 0, energy = 0;
    for (size_t i = 0; i + shift < 8000; ++i) {
      same += static_cast<double>(s.Data[i]) * s.Data[i + shift];
      energy += static_cast<double>(s.Data[i]) * s.Data[i];
    }
    EXPECT_GT(same / energy, 0.9);
    if (c.Periods != 1) continue;
    // And half a period away it is not alike.
    size_t half = static_cast<size_t>(period / 2);
    double other = 0;
    for (size_t i = 0; i + half < 8000; ++i) other += static_cast<double>(s.Data[i]) * s.Data[i + half];
    EXPECT_LT(other / energy, 0.5);
  }
}

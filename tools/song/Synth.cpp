/*
 * Builds every instrument sample for the song from portable arithmetic: SinTurns and Exp
 * (range-reduced Taylor series), a seeded xorshift noise source, biquad filters and an additive
 * loop builder. Each MakeX function fills a double signal, scales it to 16-bit with ToPcm and
 * wraps it in a TXmInstrument through Basic. Drums, pluck and bell are rendered frame by frame
 * with linear attack and end ramps. Bass, pads and lead are single forward loops of whole cycles.
 * Each generator creates its own noise and filter state, so calling them in another order does not
 * change their output.
 */
#include "tools/song/Synth.h"

#include <algorithm>
#include <cmath>

namespace song {

namespace {

constexpr double kLn2 = 0.69314718055994530942;

// Taylor series on [0, pi/2): the remainders are below 1e-11.
double SinQuarter(double x) {
  double x2 = x * x, term = x, sum = x;
  for (int k = 1; k <= 8; ++k) {
    // Each term is the previous one times -x²/((2k)(2k+1)), giving -x³/3!, x⁵/5!, … up to x¹⁷/17!.
    term = -term * x2 / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

double CosQuarter(double x) {
  double x2 = x * x, term = 1.0, sum = 1.0;
  for (int k = 1; k <= 8; ++k) {
    // Same recurrence for cosine: -x²/2!, x⁴/4!, … up to x¹⁶/16!.
    term = -term * x2 / ((2 * k - 1) * (2 * k));
    sum += term;
  }
  return sum;
}

// Relative note that makes a sample made at kSampleRate sound at its own
// pitch when note BaseNote is played.
int8_t RelativeNoteFor(int baseNote) { return static_cast<int8_t>(24 + 49 - baseNote); }

// Soft saturation, odd and monotonic, 1 at infinity.
double Saturate(double x) {
  double a = std::fabs(x);
  // The rational curve reaches exactly 1 at a = 3 (3·36/108), so switching to 1 above it leaves no
  // jump; at a = 1 it gives 28/36 ≈ 0.78.
  double y = a < 3.0 ? a * (27.0 + a * a) / (27.0 + 9.0 * a * a) : 1.0;
  return x < 0 ? -y : y;
}

// A second-order filter (the usual audio cookbook shapes).
class TBiquad {
 public:
  // Kind 0, 1 and 2 select the low-pass, high-pass and band-pass numerators in Make; a
  // default-built TBiquad passes input unchanged.
  static TBiquad LowPass(double freq, double q) { return Make(freq, q, 0); }
  static TBiquad HighPass(double freq, double q) { return Make(freq, q, 1); }
  static TBiquad BandPass(double freq, double q) { return Make(freq, q, 2); }
  double Step(double x) {
    // Direct form I: X1/X2 hold the last two inputs and Y1/Y2 the last two outputs, so each call
    // advances the filter by one frame.
    double y = B0 * x + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
    X2 = X1;
    X1 = x;
    Y2 = Y1;
    Y1 = y;
    return y;
  }
  // Rebuilds the coefficients but carries the four history values across, so a sweep (as in
  // MakeRiser) continues from the current signal rather than restarting from silence.
  void Retune(double freq, double q, int kind) { *this = Make(freq, q, kind, X1, X2, Y1, Y2); }

 private:
  static TBiquad Make(double freq, double q, int kind, double x1 = 0, double x2 = 0, double y1 = 0, double y2 = 0) {
    // Frequency in turns per frame, so CosTurns and SinTurns give the cosine and sine of the
    // angular frequency; 900 Hz gives w ≈ 0.0269.
    double w = freq / kSampleRate;
    double cw = CosTurns(w), sw = SinTurns(w);
    double alpha = sw / (2.0 * q);
    double a0 = 1.0 + alpha;
    TBiquad f;
    if (kind == 0) {
      f.B0 = (1.0 - cw) / 2.0;
      f.B1 = 1.0 - cw;
      f.B2 = (1.0 - cw) / 2.0;
    } else if (kind == 1) {
      f.B0 = (1.0 + cw) / 2.0;
      f.B1 = -(1.0 + cw);
      f.B2 = (1.0 + cw) / 2.0;
    } else {
      f.B0 = alpha;
      f.B1 = 0.0;
      f.B2 = -alpha;
    }
    // Every coefficient is divided by a0 so Step can treat the leading output coefficient as 1.
    f.B0 /= a0;
    f.B1 /= a0;
    f.B2 /= a0;
    f.A1 = -2.0 * cw / a0;
    f.A2 = (1.0 - alpha) / a0;
    f.X1 = x1;
    f.X2 = x2;
    f.Y1 = y1;
    f.Y2 = y2;
    return f;
  }
  double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
  double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
};

// Truncates to whole frames: 0.45 s is 15053.4 frames and yields 15053.
size_t Frames(double seconds) { return static_cast<size_t>(seconds * kSampleRate); }

// A loop of Length frames holding whole cycles: partial k of voice v runs
// Cycles[v] * Harmonic cycles over the loop, so the loop joins seamlessly.
struct TPartial {
  uint64_t Cycles;  // whole cycles in the loop
  double Amplitude;
  double Phase;  // turns, not negative; taken to the frame below
};

std::vector<double> AdditiveLoop(size_t length, const std::vector<TPartial>& partials) {
  // Every partial's phase falls on a whole frame of the loop, so one table
  // of the sine over the loop serves them all.
  std::vector<double> sine(length);
  for (size_t k = 0; k < length; ++k) sine[k] = SinTurns(static_cast<double>(k) / static_cast<double>(length));
  std::vector<double> out(length, 0.0);
  for (const TPartial& p : partials) {
    // Phase becomes a frame offset, rounded down and wrapped, so a phase of 1 or more (the lead's
    // 0.37·h) still lands in the table; length must be above zero for the modulo.
    uint64_t offset = static_cast<uint64_t>(p.Phase * static_cast<double>(length)) % length;
    // Advancing Cycles entries per frame traces sin(2π(Cycles·i + offset)/length); since step and
    // index both stay below length, one subtraction keeps index in range.
    uint64_t step = p.Cycles % length;
    uint64_t index = offset;
    for (size_t i = 0; i < length; ++i) {
      out[i] += p.Amplitude * sine[index];
      index += step;
      if (index >= length) index -= length;
    }
  }
  return out;
}

// Loop length holding about Cycles cycles of Freq.
size_t LoopLength(double freq, uint64_t cycles) {
  // Rounds to the nearest frame, so the loop holds exactly Cycles cycles while the pitch may be
  // slightly off; for the bass 64·33452/65.41 ≈ 32732.9 gives 32733.
  return static_cast<size_t>(std::floor(static_cast<double>(cycles) * kSampleRate / freq + 0.5));
}

// The instrument and its one sample share the name, and RelativeNoteFor makes the sample sound at
// its synthesised pitch when baseNote is played.
TXmInstrument Basic(const char* name, std::vector<int16_t> data, int baseNote, uint8_t volume, uint8_t panning) {
  TXmInstrument ins;
  ins.Name = name;
  ins.Sample.Name = name;
  ins.Sample.Data = std::move(data);
  ins.Sample.RelativeNote = RelativeNoteFor(baseNote);
  ins.Sample.Volume = volume;
  ins.Sample.Panning = panning;
  return ins;
}

// Metallic noise: six square waves at inharmonic pitches.
double Metal(double t) {
  static const double kFreqs[6] = {205.3 * 2.1, 304.4 * 2.1, 369.6 * 2.1, 522.7 * 2.1, 540.0 * 2.1, 800.0 * 2.1};
  double sum = 0;
  // Each sine is reduced to its sign, making a square wave at that frequency; six ±1 values
  // divided by 6 stay within [-1, 1].
  for (double f : kFreqs) sum += (SinTurns(f * t) >= 0 ? 1.0 : -1.0);
  return sum / 6.0;
}

}  // namespace

double SinTurns(double turns) {
  // Reducing to one turn first lets any finite input work; the quadrant then chooses which
  // quarter-series and sign to use.
  double x = turns - std::floor(turns);  // [0, 1)
  double a = x * 4.0;
  int quadrant = static_cast<int>(a);
  // For x just below 1, x·4 can round up to 4.0, which would select no case below without this
  // clamp.
  if (quadrant > 3) quadrant = 3;
  double theta = (a - quadrant) * (kPi / 2.0);
  // Uses sin(π/2+θ) = cos θ, sin(π+θ) = −sin θ and sin(3π/2+θ) = −cos θ, so only series on [0,
  // π/2) are needed.
  switch (quadrant) {
    case 0: return SinQuarter(theta);
    case 1: return CosQuarter(theta);
    case 2: return -SinQuarter(theta);
    default: return -CosQuarter(theta);
  }
}

double CosTurns(double turns) { return SinTurns(turns + 0.25); }

double Exp(double x) {
  // Splits x into k·ln2 + r with |r| ≤ ln2/2, so 16 terms converge and ldexp scales by 2^k
  // exactly; for x = 1, k = 1, r ≈ 0.307, e^r ≈ 1.359, result ≈ 2.718.
  double kf = std::floor(x / kLn2 + 0.5);
  double r = x - kf * kLn2;
  double term = 1.0, sum = 1.0;
  for (int n = 1; n <= 16; ++n) {
    term *= r / n;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(kf));
}

double SemitoneRatio(double semitones) { return Exp(semitones * kLn2 / 12.0); }

// Each semitone away from note 49 scales by the twelfth root of 2: note 61 gives 523.25 Hz and
// note 25 gives 65.41 Hz.
double NoteFrequency(int note) { return 261.62556530059862 * SemitoneRatio(note - 49); }

double TNoise::Next() {
  // A zero state would stay zero under these shifts, which is why the constructor replaces seed 0.
  State ^= State >> 12;
  State ^= State << 25;
  State ^= State >> 27;
  uint64_t v = State * 0x2545F4914F6CDD1Dull;
  // The top 53 bits span [0, 2^53); dividing by 2^52 gives [0, 2) and subtracting 1 gives [-1, 1).
  return static_cast<double>(v >> 11) / 4503599627370496.0 - 1.0;  // 2^52
}

std::vector<int16_t> ToPcm(const std::vector<double>& signal, double peak) {
  double top = 0;
  for (double v : signal) top = std::max(top, std::fabs(v));
  // Scales the largest magnitude to peak·32767; an all-zero signal gets gain 0 and yields zeros,
  // and an empty one yields an empty vector.
  double gain = top > 0 ? peak * 32767.0 / top : 0.0;
  std::vector<int16_t> out(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    double v = std::nearbyint(signal[i] * gain);
    // Clamping to ±32767 keeps the range symmetric, so -32768 never appears.
    out[i] = static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
  }
  return out;
}

TXmInstrument MakeKick() {
  size_t n = Frames(0.45);
  std::vector<double> s(n);
  TNoise noise(0x4B1C);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    // Pitch falls from 172 Hz towards 47 Hz with a 28 ms time constant; accumulating phase rather
    // than computing freq·t keeps the waveform continuous during the sweep.
    double freq = 47.0 + 125.0 * Exp(-t / 0.028);
    phase += freq / kSampleRate;
    double attack = t < 0.0015 ? t / 0.0015 : 1.0;
    // Driving Saturate at 1.8 flattens the body's peaks while it is loud; as the 0.2 s decay
    // lowers it, the shape returns towards a sine.
    double body = Saturate(1.8 * SinTurns(phase) * Exp(-t / 0.2)) * attack;
    double click = noise.Next() * Exp(-t / 0.0015) * 0.35;
    double tail = t > 0.4 ? (0.45 - t) / 0.05 : 1.0;  // no step at the end
    s[i] = (body + click) * tail;
  }
  return Basic("Kick", ToPcm(s, 0.95), 49, 64, 128);
}

TXmInstrument MakeSnare() {
  size_t n = Frames(0.4);
  std::vector<double> s(n);
  TNoise noise(0x5E4A);
  TBiquad band = TBiquad::BandPass(2600.0, 0.7);
  TBiquad high = TBiquad::HighPass(900.0, 0.7);
  double phase1 = 0, phase2 = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    // Body pitch drops from 240 Hz to 180 Hz within about 10 ms, while the second tone holds 330
    // Hz.
    phase1 += (180.0 + 60.0 * Exp(-t / 0.01)) / kSampleRate;
    phase2 += 330.0 / kSampleRate;
    double body = (0.7 * SinTurns(phase1) + 0.3 * SinTurns(phase2)) * Exp(-t / 0.045);
    // Band-pass then high-pass keeps the noise in the upper range; its 0.12 s decay outlasts the
    // 0.045 s body.
    double hiss = high.Step(band.Step(noise.Next())) * Exp(-t / 0.12) * 2.2;
    double attack = t < 0.001 ? t / 0.001 : 1.0;
    double tail = t > 0.35 ? (0.4 - t) / 0.05 : 1.0;
    s[i] = Saturate((0.8 * body + hiss) * attack) * tail;
  }
  return Basic("Snare", ToPcm(s, 0.9), 49, 64, 128);
}

TXmInstrument MakeClosedHat() {
  size_t n = Frames(0.14);
  std::vector<double> s(n);
  TNoise noise(0x4A7);
  // Two identical high-passes in series cut low content more steeply than one, leaving the bright
  // part of noise and metallic squares.
  TBiquad high1 = TBiquad::HighPass(7000.0, 0.7), high2 = TBiquad::HighPass(7000.0, 0.7);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double src = 0.65 * noise.Next() + 0.35 * Metal(t);
    double tail = t > 0.12 ? (0.14 - t) / 0.02 : 1.0;
    s[i] = high2.Step(high1.Step(src)) * Exp(-t / 0.028) * tail;
  }
  return Basic("Closed hat", ToPcm(s, 0.85), 49, 40, 150);
}

TXmInstrument MakeOpenHat() {
  size_t n = Frames(0.5);
  std::vector<double> s(n);
  TNoise noise(0x0BE4);
  TBiquad high1 = TBiquad::HighPass(6000.0, 0.7), high2 = TBiquad::HighPass(6000.0, 0.7);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double src = 0.55 * noise.Next() + 0.45 * Metal(t);
    double attack = t < 0.002 ? t / 0.002 : 1.0;
    double tail = t > 0.45 ? (0.5 - t) / 0.05 : 1.0;
    s[i] = high2.Step(high1.Step(src)) * Exp(-t / 0.16) * attack * tail;
  }
  return Basic("Open hat", ToPcm(s, 0.85), 49, 40, 150);
}

TXmInstrument MakeCrash() {
  size_t n = Frames(2.2);
  std::vector<double> s(n);
  TNoise noise(0xC4A5);
  TBiquad high = TBiquad::HighPass(3500.0, 0.6);
  TBiquad band = TBiquad::BandPass(5500.0, 0.5);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    // Scaling t by 1.31 raises all six metallic pitches by that ratio.
    double src = 0.7 * noise.Next() + 0.3 * Metal(t * 1.31);
    // The same source feeds a high-pass and a band-pass in parallel; the band part decays twice as
    // fast as the bright part.
    double bright = high.Step(src);
    double body = band.Step(src);
    double attack = t < 0.003 ? t / 0.003 : 1.0;
    double tail = t > 2.0 ? (2.2 - t) / 0.2 : 1.0;
    s[i] = (bright * Exp(-t / 0.7) + 0.8 * body * Exp(-t / 0.35)) * attack * tail;
  }
  return Basic("Crash", ToPcm(s, 0.85), 49, 40, 112);
}

TXmInstrument MakeBass() {
  // A rounded saw with a sine underneath, around C-2.
  const int base = 25;
  double f = NoteFrequency(base);
  const uint64_t cycles = 64;
  size_t length = LoopLength(f, cycles);
  std::vector<TPartial> partials;
  // Harmonics stop below 3200 Hz (48 at this pitch); amplitudes follow a saw's 1/h, softened
  // further by 1/(1 + (h·f/650)²).
  for (uint64_t h = 1; h * f < 3200.0; ++h) {
    double x = static_cast<double>(h) * f / 650.0;
    partials.push_back({cycles * h, (1.0 / static_cast<double>(h)) / (1.0 + x * x), 0.0});
  }
  // Shares Cycles and phase with harmonic 1, so it simply strengthens the fundamental.
  partials.push_back({cycles, 0.7, 0.0});
  TXmInstrument ins = Basic("Bass", ToPcm(AdditiveLoop(length, partials), 0.9), base, 48, 128);
  // The whole sample is one forward loop of exactly the length the whole-cycle construction used.
  ins.Sample.Loop = TXmLoop::Forward;
  ins.Sample.LoopStart = 0;
  ins.Sample.LoopLength = static_cast<uint32_t>(length);
  ins.VolumeEnvelope.Points = {{0, 64}, {6, 52}, {24, 40}, {60, 34}};
  ins.VolumeEnvelope.Sustain = 3;
  ins.Fadeout = 6000;
  return ins;
}

TXmInstrument MakePad(const char* name, uint64_t seed, uint8_t panning) {
  // Three saws a few cents apart and a soft sine an octave down, around C-4.
  const int base = 49;
  double f = NoteFrequency(base);
  const uint64_t cycles = 524;  // two seconds: the voices beat at half a hertz
  size_t length = LoopLength(f, cycles);
  TNoise noise(seed);
  std::vector<TPartial> partials;
  // Voices one cycle apart over the loop are detuned by about ±3.3 cents (525/524), and every
  // harmonic still fits the loop whole.
  const uint64_t voices[3] = {cycles - 1, cycles, cycles + 1};
  for (uint64_t v : voices) {
    for (uint64_t h = 1; h * f < 5000.0; ++h) {
      double x = static_cast<double>(h) * f / 1400.0;
      double amp = (1.0 / static_cast<double>(h)) / (1.0 + x * x);
      // Phases come from the seeded noise mapped to [0, 1), so pads built with different seeds
      // have different waveforms.
      partials.push_back({v * h, amp, 0.5 * (noise.Next() + 1.0)});
    }
  }
  // 262 cycles over the loop puts this sine an octave below the base.
  partials.push_back({cycles / 2, 0.6, 0.5 * (noise.Next() + 1.0)});
  TXmInstrument ins = Basic(name, ToPcm(AdditiveLoop(length, partials), 0.9), base, 40, panning);
  ins.Sample.Loop = TXmLoop::Forward;
  ins.Sample.LoopStart = 0;
  ins.Sample.LoopLength = static_cast<uint32_t>(length);
  ins.VolumeEnvelope.Points = {{0, 0}, {24, 52}, {48, 64}, {100, 56}};
  ins.VolumeEnvelope.Sustain = 3;
  ins.Fadeout = 900;
  return ins;
}

TXmInstrument MakePluck() {
  // Harmonics that die away faster the higher they are, around C-5.
  const int base = 61;
  double f = NoteFrequency(base);
  size_t n = Frames(1.3);
  std::vector<double> s(n, 0.0);
  // At 523.25 Hz the 9000 Hz limit is not reached before 12, so the 12-harmonic cap decides.
  for (int h = 1; h <= 12 && h * f < 9000.0; ++h) {
    double amp = 1.0 / (h * std::sqrt(static_cast<double>(h)));
    if (h == 2) amp *= 1.4;
    // Higher harmonics decay faster: h = 1 gets 0.55 s and h = 2 about 0.32 s.
    double tau = 0.55 / (1.0 + 0.7 * (h - 1));
    // Multiplying by e^(-1/(tau·rate)) each frame lowers level by a factor of e after tau seconds
    // without calling Exp per frame.
    double decay = Exp(-1.0 / (tau * kSampleRate)), level = amp;
    for (size_t i = 0; i < n; ++i) {
      s[i] += level * SinTurns(h * f * static_cast<double>(i) / kSampleRate);
      level *= decay;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    // Linear ramps over the first 2 ms and last 0.1 s; the sample is not looped, so it ends at
    // zero.
    if (t < 0.002) s[i] *= t / 0.002;
    if (t > 1.2) s[i] *= (1.3 - t) / 0.1;
  }
  return Basic("Pluck", ToPcm(s, 0.9), base, 40, 104);
}

TXmInstrument MakeLead() {
  // Two voices between saw and square, a little apart, around C-5.
  const int base = 61;
  double f = NoteFrequency(base);
  const uint64_t cycles = 262;
  size_t length = LoopLength(f, cycles);
  std::vector<TPartial> partials;
  // 262 and 263 cycles over a loop of about 0.5 s make the two voices beat at about 2 Hz.
  const uint64_t voices[2] = {cycles, cycles + 1};
  for (uint64_t v : voices) {
    for (uint64_t h = 1; h * f < 6500.0; ++h) {
      double x = static_cast<double>(h) * f / 3000.0;
      // Odd harmonics keep full saw weight and even ones 0.45 of it, between a saw (all harmonics)
      // and a square (odd only).
      double amp = ((h % 2) ? 1.0 : 0.45) / static_cast<double>(h) / (1.0 + x * x);
      // The second voice's phase 0.37·h passes 1 from h = 3 on and is wrapped by AdditiveLoop.
      partials.push_back({v * h, amp, v == cycles ? 0.0 : 0.37 * static_cast<double>(h)});
    }
  }
  TXmInstrument ins = Basic("Lead", ToPcm(AdditiveLoop(length, partials), 0.9), base, 40, 128);
  ins.Sample.Loop = TXmLoop::Forward;
  ins.Sample.LoopStart = 0;
  ins.Sample.LoopLength = static_cast<uint32_t>(length);
  ins.VolumeEnvelope.Points = {{0, 0}, {2, 64}, {12, 50}, {40, 44}};
  ins.VolumeEnvelope.Sustain = 3;
  ins.Fadeout = 1800;
  ins.VibratoType = 0;
  ins.VibratoSweep = 40;
  ins.VibratoDepth = 3;
  ins.VibratoRate = 10;
  return ins;
}

TXmInstrument MakeBell() {
  // A soft bell: nearly harmonic partials with one bright, short shimmer.
  const int base = 61;
  double f = NoteFrequency(base);
  size_t n = Frames(2.2);
  std::vector<double> s(n, 0.0);
  struct {
    double Ratio, Amp, Tau;
  } const partials[] = {{1.0, 1.0, 0.9}, {1.0015, 0.35, 1.2}, {2.0, 0.4, 0.5}, {3.0, 0.12, 0.3},
                        {4.07, 0.18, 0.18}, {5.43, 0.07, 0.1}};
  // The 1.0015 partial beats against the fundamental at about 0.78 Hz; the 4.07 and 5.43 partials
  // are the inharmonic shimmer and fade within tenths of a second.
  for (const auto& p : partials) {
    double decay = Exp(-1.0 / (p.Tau * kSampleRate)), level = p.Amp;
    for (size_t i = 0; i < n; ++i) {
      s[i] += level * SinTurns(p.Ratio * f * static_cast<double>(i) / kSampleRate);
      level *= decay;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    if (t < 0.003) s[i] *= t / 0.003;
    if (t > 2.0) s[i] *= (2.2 - t) / 0.2;
  }
  return Basic("Bell", ToPcm(s, 0.9), base, 40, 152);
}

TXmInstrument MakeRiser() {
  // Noise through a band that climbs for 32 rows (3.84 s at the song's pace).
  const double length = 3.84;
  size_t n = Frames(length);
  std::vector<double> s(n);
  TNoise noise(0x215E);
  TBiquad band = TBiquad::BandPass(400.0, 2.0);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double x = t / length;
    // Every 64 frames the band centre moves up exponentially, from 400 Hz to about 6.6 kHz
    // (400·e^2.8) at the end, with Retune keeping the filter history.
    if (i % 64 == 0) band.Retune(400.0 * Exp(x * 2.8), 2.0, 2);
    double tail = t > length - 0.01 ? (length - t) / 0.01 : 1.0;
    // Amplitude rises as x², so the riser stays quiet for most of its length and is loudest near
    // the end.
    s[i] = band.Step(noise.Next()) * x * x * tail;
  }
  return Basic("Riser", ToPcm(s, 0.8), 49, 40, 128);
}

}  // namespace song

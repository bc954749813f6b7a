// The show's song, in A minor at 125 beats a minute: six ticks a row, four
// rows a beat, 64 rows (four bars) a pattern, one pattern per order position.
// The show follows the order position and row, so each section is written
// for what the picture does at that moment:
//   0  calm intro while the title fades in
//   1  a plucked note on every row while the spots appear one per row
//   2  the build-up under the title's fade to black (from row 11)
//   3  the beat drops as the scene appears; the lead enters with the logo
//      at row 12
//   4..9  the main part
//   10, 11  hits at rows 0, 16 and 32 for the corner pictures
//   12  a quiet bar while the picture fades in, the child's theme at row 16
//   13  the final chord under the end picture
//   14  a short closing pattern
#include "tools/song/ShowSong.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include "tools/song/Synth.h"

namespace {

// The pads take turns between two sets of three channels, bar by bar, so
// that each chord dies away under the next instead of being cut off.
enum Channel {
  kKickCh, kSnareCh, kHatCh, kCrashCh, kBassCh,
  kPadA1Ch, kPadA2Ch, kPadA3Ch, kPadB1Ch, kPadB2Ch, kPadB3Ch,
  kPluckCh, kLeadCh, kBellCh, kFxCh, kEchoCh, kChannels
};
enum Instrument { kKick = 1, kSnare, kHat, kCrash, kBass, kPadLeft, kPadRight, kPadCentre, kPluck, kLead, kBell, kRiser, kOpenHat };

constexpr int kRows = 64;

// "A4", "C#5", "Bb3" -> XM note number (49 is C-4).
int NoteNumber(const std::string& name) {
  static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::invalid_argument("bad note " + name);
  int semitone = kSemitone[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') {
    ++semitone;
    ++i;
  } else if (name[i] == 'b') {
    --semitone;
    ++i;
  }
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '7') throw std::invalid_argument("bad note " + name);
  return (name[i] - '0') * 12 + semitone + 1;
}

struct TChord {
  const char* Bass;
  const char* Pad[3];
  const char* Arp[5];  // rising chord tones for the plucked arpeggios
};

const TChord kAm = {"A1", {"A3", "C4", "E4"}, {"A4", "C5", "E5", "A5", "C6"}};
const TChord kF = {"F1", {"A3", "C4", "F4"}, {"F4", "A4", "C5", "F5", "A5"}};
const TChord kC = {"C2", {"G3", "C4", "E4"}, {"E4", "G4", "C5", "E5", "G5"}};
const TChord kG = {"G1", {"G3", "B3", "D4"}, {"D4", "G4", "B4", "D5", "G5"}};
const TChord kDm = {"D2", {"A3", "D4", "F4"}, {"D4", "F4", "A4", "D5", "F5"}};
const TChord kE = {"E2", {"G#3", "B3", "E4"}, {"E4", "G#4", "B4", "E5", "G#5"}};
const TChord kEm = {"E2", {"G3", "B3", "E4"}, {"E4", "G4", "B4", "E5", "G5"}};

class TPatternWriter {
 public:
  explicit TPatternWriter(int rows) : P(rows, kChannels) {}

  void Note(int ch, int row, int note, int instrument, int volume) {
    TXmCell& c = P.At(row, ch);
    c.Note = static_cast<uint8_t>(note);
    c.Instrument = static_cast<uint8_t>(instrument);
    c.Volume = static_cast<uint8_t>(0x10 + volume);
  }
  void Note(int ch, int row, const std::string& name, int instrument, int volume) {
    Note(ch, row, NoteNumber(name), instrument, volume);
  }
  void Off(int ch, int row) {
    TXmCell& c = P.At(row, ch);
    c = TXmCell{};
    c.Note = kXmKeyOff;
  }
  void Effect(int ch, int row, uint8_t effect, uint8_t param) {
    P.At(row, ch).Effect = effect;
    P.At(row, ch).Param = param;
  }
  // One token a row from Row on: a note name, "." for nothing, "x" for key off.
  void Line(int ch, int row, const std::string& tokens, int instrument, int volume) {
    std::istringstream in(tokens);
    std::string token;
    for (; in >> token; ++row) {
      if (token == ".") continue;
      if (token == "x") {
        Off(ch, row);
      } else {
        Note(ch, row, token, instrument, volume);
      }
    }
  }

  // ---- parts, one bar (16 rows) at a time
  void Pads(int bar, const TChord& chord, int volume) {
    static const int kInstruments[3] = {kPadLeft, kPadCentre, kPadRight};
    int set = bar % 2 ? kPadB1Ch : kPadA1Ch, other = bar % 2 ? kPadA1Ch : kPadB1Ch;
    for (int v = 0; v < 3; ++v) {
      Note(set + v, bar * 16, chord.Pad[v], kInstruments[v], volume);
      Off(other + v, bar * 16);
    }
  }
  void PadsOff(int row) {
    for (int v = 0; v < 6; ++v) Off(kPadA1Ch + v, row);
  }
  // The lead again a dotted eighth later, softer and to the left.
  void Echo() {
    const int delay = 3;
    for (int row = 0; row + delay < P.Rows; ++row) {
      const TXmCell& lead = P.At(row, kLeadCh);
      if (lead.Note == kXmKeyOff) {
        Off(kEchoCh, row + delay);
      } else if (lead.Note) {
        int volume = lead.Volume >= 0x10 ? lead.Volume - 0x10 : 40;
        Note(kEchoCh, row + delay, lead.Note, kLead, volume * 2 / 5);
        Effect(kEchoCh, row + delay, kXmEffectPanning, 0x48);
      }
    }
  }
  // A plucked arpeggio on every row (or every second row) of the bar.
  void Arp(int bar, const TChord& chord, int loud, int soft, bool everyRow) {
    static const int kShape[16] = {0, 1, 2, 3, 4, 3, 2, 1, 0, 2, 1, 3, 2, 4, 3, 1};
    for (int i = 0; i < 16; i += everyRow ? 1 : 2) {
      int shape = everyRow ? kShape[i] : kShape[(i / 2) % 8 + 8];
      Note(kPluckCh, bar * 16 + i, chord.Arp[shape], kPluck, i % 4 == 0 ? loud : soft);
    }
  }
  void BassLong(int bar, const TChord& chord, int volume) {
    int root = NoteNumber(chord.Bass);
    Note(kBassCh, bar * 16, root, kBass, volume);
    Note(kBassCh, bar * 16 + 10, root + 12, kBass, volume - 8);
  }
  void BassEighths(int bar, const TChord& chord, int volume) {
    int root = NoteNumber(chord.Bass);
    for (int i = 0; i < 16; i += 2) Note(kBassCh, bar * 16 + i, root, kBass, i % 4 == 0 ? volume : volume - 8);
  }
  // The main part's bass: a syncopated line with octave jumps.
  void BassGroove(int bar, const TChord& chord, int volume) {
    int root = NoteNumber(chord.Bass);
    static const struct {
      int Row, Octave, Accent;
    } kSteps[] = {{0, 0, 0}, {3, 0, -8}, {6, 1, -4}, {8, 0, -2}, {10, 0, -8}, {12, 1, -4}, {14, 0, -8}};
    for (const auto& s : kSteps) Note(kBassCh, bar * 16 + s.Row, root + 12 * s.Octave, kBass, volume + s.Accent);
  }
  void Beat(int bar, int kickVolume, int snareVolume, int hatVolume, bool sixteenths) {
    int r = bar * 16;
    for (int i = 0; i < 16; i += 4) Note(kKickCh, r + i, "C4", kKick, kickVolume);
    Note(kSnareCh, r + 4, "C4", kSnare, snareVolume);
    Note(kSnareCh, r + 12, "C4", kSnare, snareVolume);
    for (int i = 2; i < 16; i += 4) Note(kHatCh, r + i, "C4", kHat, hatVolume);
    if (sixteenths) {
      // Sixteenths between the eighths, a ghost snare before the backbeat,
      // and an open hat lifting every second bar into the next.
      for (int i = 1; i < 16; i += 2) Note(kHatCh, r + i, "C4", kHat, hatVolume / 2 - (i % 4 == 1 ? 4 : 0));
      Note(kSnareCh, r + 11, "C4", kSnare, snareVolume / 4);
      if (bar % 2 == 1) Note(kHatCh, r + 14, "C4", kOpenHat, hatVolume);
    }
  }
  // Half time: kick on 1 and the "and" of 3, snare on 3.
  void HalfBeat(int bar, int kickVolume, int snareVolume, int hatVolume) {
    int r = bar * 16;
    Note(kKickCh, r, "C4", kKick, kickVolume);
    Note(kKickCh, r + 10, "C4", kKick, kickVolume - 12);
    Note(kSnareCh, r + 8, "C4", kSnare, snareVolume);
    for (int i = 2; i < 16; i += 4) Note(kHatCh, r + i, "C4", kHat, hatVolume);
  }
  // A snare roll over the bar, eighths then sixteenths, growing louder.
  void Roll(int bar, int from, int to) {
    int r = bar * 16;
    for (int i = 0; i < 16; i += (i < 8 ? 2 : 1)) Note(kSnareCh, r + i, "C4", kSnare, from + (to - from) * i / 15);
  }
  void Crash(int row, int volume) { Note(kCrashCh, row, "C4", kCrash, volume); }

  TXmPattern P;
};

// ---- the melodies, one string a bar
const char* const kThemeA[4] = {
    "E5 . . . . . D5 . C5 . . . D5 . E5 .",
    "C5 . . . . . A4 . . . . . x . . .",
    "G4 . . . C5 . . . E5 . . . G5 . E5 .",
    "D5 . . . . . . . B4 . . . D5 . . .",
};
const char* const kThemeA2[4] = {
    "E5 . . . . . D5 . C5 . . . D5 . E5 .",
    "A5 . . . . . G5 . F5 . . . E5 . . .",
    "E5 . . . . . D5 . C5 . . . D5 . E5 .",
    "D5 . . . . . . . x . . . B4 . D5 .",
};
const char* const kThemeB[4] = {
    "F5 . . . E5 . D5 . . . A4 . . . D5 .",
    "E5 . . . . . C5 . . . A4 . . . C5 .",
    "D5 . . . C5 . A4 . . . F5 . . . E5 .",
    "E5 . . . . . . . D5 . . . C5 . B4 .",
};
const char* const kThemeC[4] = {
    "A5 . . . . . . . G5 . . . F5 . . .",
    "G5 . . . . . D5 . . . . . B4 . D5 .",
    "E5 . . . . . . . G5 . . . B5 . . .",
    "A5 . . . . . . . . . . . x . . .",
};
const char* const kBellArps[4] = {
    "C6 . . . A5 . . . F5 . . . A5 . . .",
    "B5 . . . G5 . . . D5 . . . G5 . . .",
    "C6 . . . A5 . . . E5 . . . A5 . . .",
    "B5 . . . G5 . . . E5 . . . G5 . . .",
};
const char* const kBellArpE = "B5 . . . G#5 . . . E5 . . . G#5 . . .";  // the major chord's third
const char* const kChildTheme[3] = {
    "C6 . A5 . C6 . A5 . F5 . . . G5 . A5 .",
    "G5 . E5 . G5 . E5 . C5 . . . D5 . E5 .",
    "D5 . . . G5 . . . B5 . . . D6 . . .",
};

// Writes Theme with the lead, and doubled an octave up (or down) by the bell
// when BellShift is not 0.
void Melody(TPatternWriter& w, const char* const theme[4], int leadVolume, int bellShift, int bellVolume) {
  for (int bar = 0; bar < 4; ++bar) {
    w.Line(kLeadCh, bar * 16, theme[bar], kLead, leadVolume);
    if (bellShift == 0) continue;
    std::istringstream in(theme[bar]);
    std::string token;
    for (int row = bar * 16; in >> token; ++row) {
      if (token == "." || token == "x") continue;
      w.Note(kBellCh, row, NoteNumber(token) + bellShift, kBell, bellVolume);
    }
  }
}

enum class TFill { None, Short, Bar };

void MainBars(TPatternWriter& w, const TChord* const chords[4], bool sixteenths, TFill fill) {
  for (int bar = 0; bar < 4; ++bar) {
    w.Pads(bar, *chords[bar], 30);
    w.BassGroove(bar, *chords[bar], 54);
    w.Beat(bar, 62, 56, 38, sixteenths);
    w.Arp(bar, *chords[bar], 24, 17, false);
  }
  if (fill == TFill::Bar) w.Roll(3, 34, 60);
  if (fill == TFill::Short) {
    w.Note(kSnareCh, 61, "C4", kSnare, 40);
    w.Note(kSnareCh, 62, "C4", kSnare, 48);
    w.Note(kSnareCh, 63, "C4", kSnare, 56);
  }
}

TXmPattern Intro() {  // 0
  TPatternWriter w(kRows);
  const TChord* chords[4] = {&kAm, &kF, &kC, &kG};
  const int volumes[4] = {22, 28, 32, 34};
  for (int bar = 0; bar < 4; ++bar) w.Pads(bar, *chords[bar], volumes[bar]);
  for (int bar = 1; bar < 4; ++bar) w.Note(kBassCh, bar * 16, chords[bar]->Bass, kBass, 20 + 4 * bar);
  w.Line(kBellCh, 0, "A5 . . . . . . . . . . . . . . .", kBell, 18);
  w.Line(kBellCh, 16, "C6 . . . . . . . A5 . . . . . . .", kBell, 20);
  w.Line(kBellCh, 32, "G5 . . . . . . . E5 . . . . . . .", kBell, 22);
  w.Line(kBellCh, 48, "D5 . . . . . . . G5 . . . B5 . . .", kBell, 24);
  return w.P;
}

TXmPattern Spots() {  // 1
  TPatternWriter w(kRows);
  const TChord* chords[4] = {&kAm, &kF, &kC, &kG};
  for (int bar = 0; bar < 4; ++bar) {
    w.Pads(bar, *chords[bar], 30);
    w.Arp(bar, *chords[bar], 40, 28, true);
    w.BassLong(bar, *chords[bar], 34);
  }
  for (int row = 34; row < 64; row += 4) w.Note(kHatCh, row, "C4", kHat, 14);
  return w.P;
}

TXmPattern BuildUp() {  // 2
  TPatternWriter w(kRows);
  const TChord* chords[4] = {&kDm, &kF, &kG, &kE};
  for (int bar = 0; bar < 4; ++bar) {
    w.Pads(bar, *chords[bar], 32);
    if (bar < 3) w.Arp(bar, *chords[bar], 40, 28, true);
    w.BassEighths(bar, *chords[bar], 34 + 3 * bar);
    for (int i = 0; i < 16; i += 4) w.Note(kKickCh, bar * 16 + i, "C4", kKick, 40 + 5 * bar);
    for (int i = 2; i < 16; i += 4) w.Note(kHatCh, bar * 16 + i, "C4", kHat, 18 + 2 * bar);
  }
  w.Note(kSnareCh, 36, "C4", kSnare, 34);
  w.Note(kSnareCh, 44, "C4", kSnare, 36);
  w.Roll(3, 20, 50);
  w.Note(kFxCh, 32, "C4", kRiser, 44);
  w.Line(kLeadCh, 48, "E5 . . . . . . . G#5 . . . B5 . . .", kLead, 26);
  return w.P;
}

TXmPattern Drop() {  // 3
  TPatternWriter w(kRows);
  const TChord* chords[4] = {&kAm, &kF, &kC, &kG};
  MainBars(w, chords, false, TFill::None);
  w.Crash(0, 44);
  w.Off(kLeadCh, 0);
  // The logo comes in at row 12: so does the lead, with a lift on the hats.
  w.Note(kCrashCh, 12, "C5", kCrash, 26);
  w.Line(kLeadCh, 12, "A4 . C5 .", kLead, 50);
  w.Line(kLeadCh, 16, "E5 . . . . . . . F5 . E5 . C5 . . .", kLead, 50);
  w.Line(kLeadCh, 32, "E5 . . . . . . . . . . . x . . .", kLead, 50);
  w.Line(kLeadCh, 48, "D5 . . . B4 . . . G4 . . . A4 . B4 .", kLead, 50);
  w.Echo();
  return w.P;
}

TXmPattern Main(const TChord* const chords[4], const char* const theme[4], int bellShift, bool sixteenths, bool crash,
                TFill fill) {  // 4..9
  TPatternWriter w(kRows);
  MainBars(w, chords, sixteenths, fill);
  Melody(w, theme, 50, bellShift, 28);
  if (crash) w.Crash(0, 40);
  w.Echo();
  return w.P;
}

// 10 and 11: a hit on rows 0, 16 and 32 for the corner pictures.
TXmPattern Cues(const TChord* const chords[4], bool withLead) {
  TPatternWriter w(kRows);
  for (int bar = 0; bar < 4; ++bar) {
    w.Pads(bar, *chords[bar], 30);
    w.BassLong(bar, *chords[bar], 52);
    w.Line(kBellCh, bar * 16, chords[bar] == &kE ? kBellArpE : kBellArps[bar], kBell, 34);
    if (bar < 2 || !withLead) {
      w.HalfBeat(bar, 62, 54, 36);
    } else {
      w.Beat(bar, 62, 56, 38, true);
    }
  }
  for (int row : {0, 16, 32}) w.Crash(row, 40);
  if (withLead) {
    w.Line(kLeadCh, 0, "A5 . . . . . . . . . . . G5 . F5 .", kLead, 46);
    w.Line(kLeadCh, 16, "G5 . . . . . . . . . . . D5 . . .", kLead, 46);
    w.Line(kLeadCh, 32, "E5 . . . . . . . . . . . A5 . C6 .", kLead, 46);
    w.Line(kLeadCh, 48, "B5 . . . . . . . G#5 . . . . . . .", kLead, 46);
    w.Roll(3, 28, 58);
  } else {
    w.Off(kLeadCh, 0);
  }
  w.Echo();
  return w.P;
}

TXmPattern Child() {  // 12
  TPatternWriter w(kRows);
  // Rows 0..15: the picture fades in; only the pads and the bell.
  w.Pads(0, kAm, 30);
  w.Off(kLeadCh, 0);
  w.Line(kBellCh, 0, "E5 . . . A5 . . . C6 . . . B5 . . .", kBell, 28);
  // Row 16: the child comes in, and the band with it.
  const TChord* chords[3] = {&kF, &kC, &kG};
  w.Crash(16, 44);
  for (int bar = 1; bar < 4; ++bar) {
    const TChord& chord = *chords[bar - 1];
    w.Pads(bar, chord, 30);
    w.BassGroove(bar, chord, 54);
    w.Beat(bar, 62, 56, 38, true);
    w.Line(kBellCh, bar * 16, kChildTheme[bar - 1], kBell, 38);
    w.Line(kLeadCh, bar * 16, kChildTheme[bar - 1], kLead, 40);
  }
  // The logo at row 52 rides on the closing roll.
  w.Roll(3, 30, 60);
  w.Note(kFxCh, 32, "C4", kRiser, 40);
  w.Echo();
  return w.P;
}

TXmPattern Ending() {  // 13
  TPatternWriter w(kRows);
  w.Crash(0, 48);
  w.Note(kKickCh, 0, "C4", kKick, 64);
  w.Note(kBassCh, 0, "A1", kBass, 50);
  w.Pads(0, kAm, 36);
  w.Note(kLeadCh, 0, "A5", kLead, 34);
  w.Off(kFxCh, 0);
  w.Line(kBellCh, 0, "A5 . . . . . . . E5 . . . . . . .", kBell, 30);
  w.Line(kBellCh, 16, "C5 . . . . . . . A4 . . . . . . .", kBell, 22);
  w.Note(kBellCh, 32, "A5", kBell, 14);
  w.Off(kEchoCh, 0);  // the last echo of order 12 would hang over the chord
  w.Off(kLeadCh, 12);
  w.Off(kBassCh, 16);
  w.PadsOff(36);  // the chord dies away before the show closes at order 14
  return w.P;
}

TXmPattern Closing() {  // 14
  TPatternWriter w(16);
  for (int ch = 0; ch < kChannels; ++ch) w.Off(ch, 0);
  return w.P;
}

}  // namespace

TXmSong ComposeShowSong() {
  TXmSong song;
  song.Name = "Kelvra";
  song.Channels = kChannels;
  song.Speed = 6;
  song.Bpm = 125;
  song.RestartPosition = 0;

  song.Instruments.push_back(song::MakeKick());
  song.Instruments.push_back(song::MakeSnare());
  song.Instruments.push_back(song::MakeClosedHat());
  song.Instruments.push_back(song::MakeCrash());
  song.Instruments.push_back(song::MakeBass());
  song.Instruments.push_back(song::MakePad("Pad left", 0x9AD1, 72));
  song.Instruments.push_back(song::MakePad("Pad right", 0x9AD2, 184));
  song.Instruments.push_back(song::MakePad("Pad centre", 0x9AD3, 128));
  song.Instruments.push_back(song::MakePluck());
  song.Instruments.push_back(song::MakeLead());
  song.Instruments.push_back(song::MakeBell());
  song.Instruments.push_back(song::MakeRiser());
  song.Instruments.push_back(song::MakeOpenHat());

  const TChord* home[4] = {&kAm, &kF, &kC, &kG};
  const TChord* turn[4] = {&kDm, &kAm, &kF, &kE};
  const TChord* lift[4] = {&kF, &kG, &kEm, &kAm};
  const TChord* cues1[4] = {&kF, &kG, &kAm, &kEm};
  const TChord* cues2[4] = {&kF, &kG, &kAm, &kE};

  song.Patterns.push_back(Intro());                                        // 0
  song.Patterns.push_back(Spots());                                        // 1
  song.Patterns.push_back(BuildUp());                                      // 2
  song.Patterns.push_back(Drop());                                         // 3
  song.Patterns.push_back(Main(home, kThemeA, 0, false, false, TFill::Short));   // 4
  song.Patterns.push_back(Main(turn, kThemeB, 0, true, true, TFill::None));      // 5
  song.Patterns.push_back(Main(home, kThemeA2, 12, true, false, TFill::Short));  // 6
  song.Patterns.push_back(Main(lift, kThemeC, -12, true, true, TFill::None));    // 7
  song.Patterns.push_back(Main(turn, kThemeB, 12, true, false, TFill::Short));   // 8
  song.Patterns.push_back(Main(home, kThemeA2, 12, true, true, TFill::Bar));     // 9
  song.Patterns.push_back(Cues(cues1, false));                             // 10
  song.Patterns.push_back(Cues(cues2, true));                              // 11
  song.Patterns.push_back(Child());                                        // 12
  song.Patterns.push_back(Ending());                                       // 13
  song.Patterns.push_back(Closing());                                      // 14
  for (size_t i = 0; i < song.Patterns.size(); ++i) song.Orders.push_back(static_cast<uint8_t>(i));
  return song;
}

std::vector<uint8_t> MakeSong() { return WriteXm(ComposeShowSong()); }

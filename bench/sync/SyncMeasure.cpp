// sync_measure: the picture against the sound heard, from a recording of
// the real-time show (scripts/sync-measure.sh makes the recordings).
//
//   sync_measure show CAPTURE_DIR RECORDING [--audio-shift-ms X] [--figures FILE] [--frames FILE]
//       CAPTURE_DIR: the program's own capture at 1000 frames a second (every
//       10th frame as PNG, audio.wav, timeline.tsv); RECORDING: one file with
//       the show's window (raw gray) and its sound, both stamped by one clock.
//       --audio-shift-ms delays the recorded sound (a check: every figure
//       moves by X). --figures appends one tab-separated line of the figures;
//       --frames writes every recorded picture's match, one a line.
//   sync_measure chain RECORDING STIMULUS_LOG
//       The recording chain on sync_stimulus's known stimulus.
//
// Sign everywhere: the picture's show clock minus the heard sound's, in ms;
// negative = the picture is late.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sync/ChainCheck.h"
#include "bench/sync/PictureMatch.h"
#include "bench/sync/SoundAlignment.h"
#include "bench/sync/SyncFigures.h"

namespace {

// 64 is the sysexits usage code; kFailed is returned for any TFailure and for a chain check with
// no matched flash.
constexpr int kUsage = 64;
constexpr int kFailed = 1;

// Thrown by every step on a failure and caught only in main, which prints the message and exits
// with kFailed.
struct TFailure {
  std::string Message;
};

// Wraps S in single quotes for the shell, closing and reopening around each embedded quote: a'b
// becomes 'a'\''b'.
std::string Quoted(const std::string& S) {
  std::string q = "'";
  for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command and hands its output to Read in pieces of Size bytes.
void ReadCommand(const std::string& Command, size_t Size, const std::function<void(const uint8_t*)>& Read) {
  // Command runs through the shell via popen. A non-zero status from pclose throws, but only after
  // every full piece has already been handed to Read.
  FILE* pipe = popen(Command.c_str(), "r");
  if (pipe == nullptr) throw TFailure{"cannot run: " + Command};
  std::vector<uint8_t> piece(Size);
  while (std::fread(piece.data(), 1, Size, pipe) == Size) Read(piece.data());
  if (pclose(pipe) != 0) throw TFailure{"failed: " + Command};
}

std::string CommandText(const std::string& Command) {
  std::string text;
  // Pieces of one byte, so no part of the output is lost to the whole-piece reading of
  // ReadCommand.
  ReadCommand(Command, 1, [&](const uint8_t* C) { text += static_cast<char>(*C); });
  return text;
}

std::vector<int16_t> ReadSound(const std::string& Command) {
  std::vector<int16_t> sound;
  // Each 4096-byte piece holds 2048 signed 16-bit samples, copied byte for byte onto the end of
  // sound.
  ReadCommand(Command, 4096, [&](const uint8_t* P) {
    const size_t at = sound.size();
    sound.resize(at + 2048);
    std::memcpy(sound.data() + at, P, 4096);
  });
  // The last partial piece is dropped by ReadCommand: at most a few ms.
  return sound;
}

// ---- the recording

struct TRecording {
  // Picture size in pixels; with one gray byte per pixel it is also the byte count of each raw
  // picture ReadGrabs reads.
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<double> GrabTimes;
  // Each sound packet's stamp, paired by index with SoundFirstSample, which holds the count of
  // 4-byte units in all earlier sound packets.
  std::vector<double> SoundStamps;
  std::vector<int64_t> SoundFirstSample;
  std::vector<int16_t> Sound;
};

TRecording OpenRecording(const std::string& Path, bool WithVideo) {
  if (!std::filesystem::exists(Path)) throw TFailure{"no recording at " + Path};
  TRecording r;
  if (WithVideo) {
    const std::string size = CommandText("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x " +
                                         Quoted(Path));
    if (std::sscanf(size.c_str(), "%dx%d", &r.Width, &r.Height) != 2) throw TFailure{Path + ": no picture in the recording"};
  }
  // Every packet's own stamp (the recorder's wall clock) and size.
  const std::string packets =
      CommandText("ffprobe -v error -show_entries packet=codec_type,pts_time,size -of csv=p=0 " + Quoted(Path));
  std::istringstream lines(packets);
  std::string line;
  int64_t samples = 0;
  while (std::getline(lines, line)) {
    // ffprobe prints comma-separated fields; turning the commas into spaces lets >> read kind,
    // stamp and size, and lines that do not parse are skipped.
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream f(line);
    std::string kind;
    double stamp = 0;
    int64_t bytes = 0;
    if (!(f >> kind >> stamp >> bytes)) continue;
    if (kind == "video") {
      r.GrabTimes.push_back(stamp);
    } else if (kind == "audio") {
      r.SoundStamps.push_back(stamp);
      r.SoundFirstSample.push_back(samples);
      // Four bytes per unit: a 1920-byte packet moves the next packet's first sample on by 480.
      samples += bytes / 4;
    }
  }
  if (r.SoundStamps.empty()) throw TFailure{Path + ": no sound in the recording"};
  // Copies the first sound stream unchanged as raw s16le, so the units counted above line up with
  // Sound only if that stream already holds 16-bit samples.
  r.Sound = ReadSound("ffmpeg -v error -i " + Quoted(Path) + " -map 0:a:0 -c copy -f s16le -");
  return r;
}

void ReadGrabs(const std::string& Path, const TRecording& R, const std::function<void(size_t, const uint8_t*)>& Grab) {
  // Hands each raw picture to Grab with its index. Pictures past the last stamp are counted but
  // not passed, and any mismatch between picture and stamp counts throws once the whole stream is
  // read.
  size_t index = 0;
  ReadCommand("ffmpeg -v error -i " + Quoted(Path) + " -map 0:v:0 -c copy -f rawvideo -",
              static_cast<size_t>(R.Width) * static_cast<size_t>(R.Height), [&](const uint8_t* P) {
                if (index < R.GrabTimes.size()) Grab(index, P);
                ++index;
              });
  if (index != R.GrabTimes.size())
    throw TFailure{Path + ": " + std::to_string(index) + " pictures but " + std::to_string(R.GrabTimes.size()) + " stamps"};
}

// ---- the reference

constexpr char kCacheMagic[8] = {'K', 'S', 'Y', 'N', 'C', 'R', 'F', '1'};

// Fills MsOfFrame (capture frame number to show ms) and the reference's position and row for each
// ms. Gaps in either are left at -1, so every lookup must check for it.
void ReadTimeline(const std::string& Directory, TReference& Reference, std::vector<int64_t>& MsOfFrame) {
  std::ifstream in(Directory + "/timeline.tsv");
  if (!in) throw TFailure{"no timeline.tsv in " + Directory};
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream f(line);
    int64_t frame = 0, ms = 0;
    int32_t position = 0, row = 0;
    if (!(f >> frame >> ms >> position >> row) || ms < 0) continue;
    // Grows to the highest frame seen, filling unseen frames with -1; LoadReference treats -1 as a
    // frame that is not in the timeline.
    if (static_cast<size_t>(frame) >= MsOfFrame.size()) MsOfFrame.resize(static_cast<size_t>(frame) + 1, -1);
    MsOfFrame[static_cast<size_t>(frame)] = ms;
    if (static_cast<size_t>(ms) >= Reference.PositionAtMs.size()) {
      Reference.PositionAtMs.resize(static_cast<size_t>(ms) + 1, -1);
      Reference.RowAtMs.resize(static_cast<size_t>(ms) + 1, -1);
    }
    Reference.PositionAtMs[static_cast<size_t>(ms)] = position;
    Reference.RowAtMs[static_cast<size_t>(ms)] = row;
  }
  if (Reference.PositionAtMs.empty()) throw TFailure{Directory + "/timeline.tsv holds no frames"};
}

// Layout as WriteCache writes it in host byte order: 8-byte tag, 64-bit count, 32-bit width and
// height, then for each picture a 64-bit ms, a double brightness and width×height two-byte sums. A
// short read or a wrong tag returns false, possibly after some pictures were already appended; an
// empty cache also returns false.
bool ReadCache(const std::string& Path, TReference& Reference) {
  std::ifstream in(Path, std::ios::binary);
  char magic[8];
  uint64_t count = 0;
  int32_t w = 0, h = 0;
  if (!in.read(magic, 8) || std::memcmp(magic, kCacheMagic, 8) != 0) return false;
  if (!in.read(reinterpret_cast<char*>(&count), 8) || !in.read(reinterpret_cast<char*>(&w), 4) ||
      !in.read(reinterpret_cast<char*>(&h), 4))
    return false;
  for (uint64_t i = 0; i < count; ++i) {
    int64_t ms = 0;
    double bright = 0;
    TSmallPicture p;
    p.Width = w;
    p.Height = h;
    p.Sums.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!in.read(reinterpret_cast<char*>(&ms), 8) || !in.read(reinterpret_cast<char*>(&bright), 8) ||
        !in.read(reinterpret_cast<char*>(p.Sums.data()), static_cast<std::streamsize>(p.Sums.size() * 2)))
      return false;
    Reference.Ms.push_back(ms);
    Reference.PictureBrightness.push_back(bright);
    Reference.Pictures.push_back(std::move(p));
  }
  return !Reference.Ms.empty();
}

void WriteCache(const std::string& Path, const TReference& Reference) {
  // Written under a .part name and renamed only if every write succeeded. Reference must hold at
  // least one picture, and the first picture's size is stored as the size of all of them.
  std::ofstream out(Path + ".part", std::ios::binary);
  const uint64_t count = Reference.Ms.size();
  const int32_t w = Reference.Pictures.front().Width, h = Reference.Pictures.front().Height;
  out.write(kCacheMagic, 8);
  out.write(reinterpret_cast<const char*>(&count), 8);
  out.write(reinterpret_cast<const char*>(&w), 4);
  out.write(reinterpret_cast<const char*>(&h), 4);
  for (size_t i = 0; i < count; ++i) {
    out.write(reinterpret_cast<const char*>(&Reference.Ms[i]), 8);
    out.write(reinterpret_cast<const char*>(&Reference.PictureBrightness[i]), 8);
    out.write(reinterpret_cast<const char*>(Reference.Pictures[i].Sums.data()),
              static_cast<std::streamsize>(Reference.Pictures[i].Sums.size() * 2));
  }
  out.close();
  if (out) std::filesystem::rename(Path + ".part", Path);
}

// The reference pictures, shrunk once and kept beside the capture.
TReference LoadReference(const std::string& Directory, std::vector<int16_t>& Sound) {
  // Reads the timeline, then the shrunk pictures from the cache; on a miss it rebuilds them from
  // the PNGs and stores the cache. The capture's sound comes back through Sound as 48 kHz stereo
  // 16-bit samples.
  TReference reference;
  std::vector<int64_t> msOfFrame;
  ReadTimeline(Directory, reference, msOfFrame);
  const std::string cache = Directory + "/pictures.sync";
  if (!ReadCache(cache, reference)) {
    // A failed ReadCache may have appended part of its pictures, so the reference is cleared and
    // the timeline read again before rebuilding.
    reference = TReference{};
    ReadTimeline(Directory, reference, msOfFrame);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Directory)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("frame_") && name.ends_with(".png")) names.push_back(name);
    }
    // The ith picture ffmpeg delivers is paired with the ith ms, so this sorted order must match
    // the order in which ffmpeg's glob reads the files.
    std::sort(names.begin(), names.end());
    if (names.empty()) throw TFailure{"no frame_*.png in " + Directory};
    for (const std::string& name : names) {
      // The number after the six characters of frame_ is the capture frame; a single PNG without a
      // timeline entry fails the whole load.
      const size_t frame = static_cast<size_t>(std::strtoll(name.c_str() + 6, nullptr, 10));
      if (frame >= msOfFrame.size() || msOfFrame[frame] < 0) throw TFailure{name + " is not in the timeline"};
      reference.Ms.push_back(msOfFrame[frame]);
    }
    std::fprintf(stderr, "shrinking %zu reference pictures (once)...\n", names.size());
    const std::string size = CommandText("ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x " +
                                         Quoted(Directory + "/" + names.front()));
    int32_t w = 0, h = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2) throw TFailure{"cannot read " + names.front()};
    ReadCommand("ffmpeg -v error -pattern_type glob -framerate 100 -i " + Quoted(Directory + "/frame_*.png") +
                    " -f rawvideo -pix_fmt gray -",
                static_cast<size_t>(w) * static_cast<size_t>(h), [&](const uint8_t* P) {
                  // Each gray picture is shrunk and its brightness taken; its time comes from
                  // reference.Ms, matched by order and checked by count below.
                  reference.Pictures.push_back(ShrinkPicture(P, w, h));
                  reference.PictureBrightness.push_back(Brightness(P, w, h, 1));
                });
    if (reference.Pictures.size() != reference.Ms.size()) throw TFailure{"ffmpeg did not read every reference picture"};
    WriteCache(cache, reference);
  }
  Sound = ReadSound("ffmpeg -v error -i " + Quoted(Directory + "/audio.wav") + " -f s16le -ar 48000 -ac 2 -");
  return reference;
}

// ---- reports

void PrintFigures(const char* Name, const TFigures& F) {
  // An empty set prints none instead of the zeros that a default TFigures holds.
  if (F.Count == 0) {
    std::printf("  %-24s none\n", Name);
    return;
  }
  std::printf("  %-24s n %5zu  mean %7.1f  median %7.1f  sd %5.1f  p5 %7.1f  p95 %7.1f  95%% within %6.1f\n", Name,
              F.Count, F.Mean, F.Median, F.Deviation, F.Low5, F.High95, F.Within95);
}

// Grabs and Matches are indexed together and must be the same length; one tab-separated row per
// recorded picture, with used written as 1 or 0.
void WriteFrames(const std::string& Path, const std::vector<TGrab>& Grabs, const std::vector<TPictureMatch>& Matches) {
  FILE* f = std::fopen(Path.c_str(), "w");
  if (f == nullptr) throw TFailure{"cannot write " + Path + ": " + std::strerror(errno)};
  std::fprintf(f, "time_s\theard_ms\tshown_ms\terror_ms\tdifference\tslope\tplateau_ms\tposition\tused\tspots\n");
  for (size_t i = 0; i < Grabs.size(); ++i) {
    const TPictureMatch& m = Matches[i];
    std::fprintf(f, "%.6f\t%.2f\t%.2f\t%.2f\t%.3f\t%.3f\t%.0f\t%d\t%d\t%d\n", Grabs[i].Time, m.HeardMs, m.ShownMs, m.Error,
                 m.Difference, m.Slope, m.PlateauMs, m.Position, m.Used ? 1 : 0, Grabs[i].Spots);
  }
  std::fclose(f);
}

int Show(const std::string& CaptureDirectory, const std::string& RecordingPath, double ShiftMs,
         const std::string& FiguresPath, const std::string& FramesPath) {
  // Aligns the recorded sound with the capture's sound to get a clock from recorder time to song
  // ms. Every recorded picture is then matched against the reference at its heard ms, and the run
  // prints grouped figures, row-change events and sound gaps.
  std::vector<int16_t> songSound;
  const TReference reference = LoadReference(CaptureDirectory, songSound);
  const TRecording rec = OpenRecording(RecordingPath, true);
  // ShiftMs is in ms and start in seconds: --audio-shift-ms 20 adds 0.02 s.
  const double start = SoundStartTime(rec.SoundStamps, rec.SoundFirstSample, 1.5) + ShiftMs / 1000;
  const TSongClock clock(AlignSound(MonoOf(rec.Sound), MonoOf(songSound)), start);
  if (!clock.Valid()) throw TFailure{RecordingPath + ": the show's sound is nowhere in the recording"};

  const std::vector<bool> still = StillReference(reference);
  // Both vectors have one slot per picture stamp, so a slot ReadGrabs never fills keeps a default
  // grab and match.
  std::vector<TGrab> grabs(rec.GrabTimes.size());
  std::vector<TPictureMatch> matches(rec.GrabTimes.size());
  ReadGrabs(RecordingPath, rec, [&](size_t I, const uint8_t* P) {
    TGrab& g = grabs[I];
    g.Time = rec.GrabTimes[I];
    g.HeardMs = clock.SongMsAt(g.Time);
    g.Brightness = Brightness(P, rec.Width, rec.Height, 4);
    // Each match receives the shrunk recorded picture, its heard ms and whether the clock is sure
    // at that grab time.
    matches[I] = MatchPicture(ShrinkPicture(P, rec.Width, rec.Height), g.HeardMs, clock.SureAtTime(g.Time), reference, still);
    g.Position = matches[I].Position;
    // The title's spots are counted where they appear.
    if (g.Position >= 0 && g.Position <= 2) g.Spots = CountSpots(P, rec.Width, rec.Height);
  });

  if (!FramesPath.empty()) WriteFrames(FramesPath, grabs, matches);
  std::vector<double> title, scene, all;
  for (const TPictureMatch& m : matches) {
    // Only matches flagged Used enter the figures. Title takes position 0 alone and scene takes
    // positions 3 to 12, while the whole show takes every used match.
    if (!m.Used) continue;
    all.push_back(m.Error);
    if (m.Position == 0) title.push_back(m.Error);
    if (m.Position >= 3 && m.Position <= 12) scene.push_back(m.Error);
  }
  std::vector<TRowEvent> events = SpotEvents(grabs, reference, clock, 1, 6, 44);
  const size_t spots = events.size();
  const std::vector<TRowEvent> sharp =
      SharpEvents(grabs, reference, clock,
                  {{"scene start", 3, 0}, {"fade", 10, 0}, {"fade", 11, 0}, {"fade", 11, 32}, {"fade", 12, 0},
                   {"end picture", 13, 4}, {"close", 14, 0}});
  events.insert(events.end(), sharp.begin(), sharp.end());
  std::vector<double> seenAfter;
  // Negated so the figure reads as seen after heard: an Error of -12 ms (picture late) becomes
  // +12.
  for (const TRowEvent& e : events) seenAfter.push_back(-e.Error);

  // The change in the clock's lag from first to last, counted in samples, turned into ms.
  const double missingMs = static_cast<double>(clock.LastLag() - clock.FirstLag()) / kSyncSamplesPerMs;
  const std::vector<TDropOut> dropOuts = FindDropOuts(rec.Sound, songSound, clock, 5 * kSyncSamplesPerMs);

  const TFigures titleFigures = FiguresOf(title);
  const TFigures rowFigures = FiguresOf(seenAfter);
  std::printf("%s\n", RecordingPath.c_str());
  std::printf("picture minus sound heard (ms; negative = picture late), grabs with a clear match:\n");
  PrintFigures("title (clock-driven)", titleFigures);
  PrintFigures("scene", FiguresOf(scene));
  PrintFigures("whole show", FiguresOf(all));
  std::printf("row changes seen after heard (ms): %zu events (%zu title spots)", events.size(), spots);
  if (rowFigures.Count) std::printf(", mean %.1f, median %.1f, min %.1f, max %.1f", rowFigures.Mean, rowFigures.Median, rowFigures.Min, rowFigures.Max);
  std::printf("\n ");
  for (const TRowEvent& e : sharp) std::printf(" %s p%d r%d %+.1f;", e.Name, reference.PositionAt(e.SongMs), e.Row, -e.Error);
  std::printf("\nsound: %.1f ms missing, %zu drop-outs", missingMs, dropOuts.size());
  // The first drop-out is preceded by a colon and each later one by a comma, with its length in ms
  // and its start in seconds.
  for (const TDropOut& d : dropOuts)
    std::printf("%s %.1f ms at %.2f s", &d == &dropOuts.front() ? ":" : ",", static_cast<double>(d.Length) / kSyncSamplesPerMs,
                static_cast<double>(d.Start) / kSyncRate);
  std::printf("\n");
  if (!FiguresPath.empty()) {
    FILE* f = std::fopen(FiguresPath.c_str(), "a");
    if (f == nullptr) throw TFailure{"cannot write " + FiguresPath + ": " + std::strerror(errno)};
    // Appended one line per run, so repeated runs build a table: title count, mean and 95% bound,
    // row-event count, mean and max, missing ms and drop-out count.
    std::fprintf(f, "%zu\t%.2f\t%.2f\t%zu\t%.2f\t%.2f\t%.1f\t%zu\n", titleFigures.Count, titleFigures.Mean,
                 titleFigures.Within95, rowFigures.Count, rowFigures.Mean, rowFigures.Max, missingMs, dropOuts.size());
    std::fclose(f);
  }
  return 0;
}

int Chain(const std::string& RecordingPath, const std::string& LogPath) {
  // Checks the recording chain on its own. The stimulus log gives the known flashes; the recording
  // gives sound burst onsets and white rises in picture brightness, which ChainErrors turns into
  // the offsets summarised here.
  std::ifstream in(LogPath);
  if (!in) throw TFailure{"cannot read " + LogPath};
  std::stringstream text;
  text << in.rdbuf();
  TStimulusLog log;
  std::string error;
  if (!ParseStimulusLog(text.str(), log, error)) throw TFailure{LogPath + ": " + error};
  const TRecording rec = OpenRecording(RecordingPath, true);
  const double start = SoundStartTime(rec.SoundStamps, rec.SoundFirstSample, 1.5);
  std::vector<double> brightness(rec.GrabTimes.size());
  ReadGrabs(RecordingPath, rec, [&](size_t I, const uint8_t* P) { brightness[I] = Brightness(P, rec.Width, rec.Height, 8); });
  const std::vector<double> errors = ChainErrors(log, BurstOnsets(rec.Sound), start, rec.GrabTimes, WhiteRises(brightness));
  const TFigures f = FiguresOf(errors);
  std::printf("chain check: recorded minus true offset %.2f ms, sd %.2f, min %.2f, max %.2f (%zu of %zu flashes)\n", f.Mean,
              f.Deviation, f.Min, f.Max, f.Count, log.Flashes.size());
  // Fails when no flash was matched, so an empty figure set never passes as a result.
  return f.Count > 0 ? 0 : kFailed;
}

int Usage() {
  std::fprintf(stderr,
               "usage: sync_measure show CAPTURE_DIR RECORDING [--audio-shift-ms X] [--figures FILE] [--frames FILE]\n"
               "       sync_measure chain RECORDING STIMULUS_LOG\n");
  return kUsage;
}

}  // namespace

int main(int Argc, char** Argv) {
  // Arguments after the recording come in option-and-value pairs. A lone trailing option, an
  // unknown option, or a shift that strtod does not consume whole prints the usage and returns 64.
  std::vector<std::string> args(Argv + 1, Argv + Argc);
  try {
    if (args.size() >= 3 && args[0] == "show") {
      double shift = 0;
      std::string figures, frames;
      for (size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return Usage();
        char* end = nullptr;
        if (args[i] == "--audio-shift-ms") {
          shift = std::strtod(args[i + 1].c_str(), &end);
          if (end == args[i + 1].c_str() || *end != '\0') return Usage();
        } else if (args[i] == "--figures") {
          figures = args[i + 1];
        } else if (args[i] == "--frames") {
          frames = args[i + 1];
        } else {
          return Usage();
        }
      }
      return Show(args[1], args[2], shift, figures, frames);
    }
    if (args.size() == 3 && args[0] == "chain") return Chain(args[1], args[2]);
    return Usage();
  } catch (const TFailure& F) {
    std::fprintf(stderr, "sync_measure: %s\n", F.Message.c_str());
    return kFailed;
  }
}

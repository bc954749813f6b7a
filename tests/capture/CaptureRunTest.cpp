// The capture loop in this process, on the data the build makes: how it ends
// when its time is up, when its output fails, and when the show cannot start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "loader/ArchiveFixture.h"
#include "frontends/capture/CaptureFiles.h"
#include "services/system/SystemCalls.h"
#include "shell/Capture.h"
#include "shell/MidasPlayer.h"
#include "tools/song/OddSongs.h"

// The show keeps its title objects until the process ends, as it keeps all
// it loads; a form that this process makes again and again leaves them.
extern "C" const char* __lsan_default_suppressions() { return "leak:TfrmKelvra::SetUpTitle\n"; }

namespace {

namespace fs = std::filesystem;

// Keeps what it is given; fails at frame FailAt when asked to.
class TRecordingSink final : public TCaptureSink {
 public:
  int64_t FailAt = -1;
  int Begins = 0, Ends = 0;
  int32_t Width = 0, Height = 0, Fps = 0;
  std::vector<TCaptureFrame> Frames;  // pointers are not kept valid
  std::vector<uint64_t> Hashes;
  size_t SoundFrames = 0;
  bool Begin(int32_t W, int32_t H, int32_t F, std::string&) override {
    ++Begins;
    Width = W, Height = H, Fps = F;
    return true;
  }
  bool Frame(const TCaptureFrame& F, std::string& Error) override {
    if (F.Index == FailAt) {
      Error = "disk full";
      return false;
    }
    Frames.push_back(F);
    Hashes.push_back(FrameHash(F.Pixels, static_cast<size_t>(F.Width) * static_cast<size_t>(F.Height)));
    SoundFrames += F.SoundFrames;
    return true;
  }
  bool End(std::string&) override {
    ++Ends;
    return true;
  }
};

// Runs in Dir, the way the program runs in its data directory.
class InDirectory {
 public:
  explicit InDirectory(const std::string& Dir) : Old(fs::current_path()) { fs::current_path(Dir); }
  ~InDirectory() { fs::current_path(Old); }

 private:
  fs::path Old;
};

TCaptureSettings Small(int32_t MaxSeconds) {
  TCaptureSettings s;
  s.Resolution = 0;
  s.Fps = 25;
  s.MaxSeconds = MaxSeconds;
  return s;
}

}  // namespace

TEST(CaptureRun, EndsAfterItsTimeWithTheClockAndSoundOfEachFrame) {
  InDirectory here(KELVRA_DATA_DIR);
  TRecordingSink sink;
  std::vector<TCaptureProgress> progress;
  const TCaptureResult r = RunCapture(Small(2), sink, [&](const TCaptureProgress& p) { progress.push_back(p); });
  EXPECT_EQ(r.End, TCaptureEnd::TimeLimit) << r.Error;
  EXPECT_EQ(r.FramesKept, 50);
  EXPECT_EQ(sink.Begins, 1);
  EXPECT_EQ(sink.Ends, 1);
  EXPECT_EQ(sink.Width, 320);
  EXPECT_EQ(sink.Height, 200);
  EXPECT_EQ(sink.Fps, 25);
  ASSERT_EQ(sink.Frames.size(), 50u);
  for (size_t k = 0; k < sink.Frames.size(); ++k) {
    EXPECT_EQ(sink.Frames[k].Index, static_cast<int64_t>(k));
    EXPECT_EQ(sink.Frames[k].Elapsed, static_cast<int32_t>(k * 40));
    EXPECT_EQ(sink.Frames[k].SoundFrames, 1920u);
    EXPECT_LT(sink.Frames[k].Position, 3u);  // two seconds into the title
  }
  EXPECT_EQ(sink.SoundFrames, 2u * 48000);
  ASSERT_EQ(progress.size(), 50u);
  EXPECT_EQ(progress.back().FramesKept, 50);
  // The show was closed behind it: the music no longer plays.
  EXPECT_FALSE(MusicPlaying);

  // Run again in the same process: the same frames.
  TRecordingSink again;
  const TCaptureResult r2 = RunCapture(Small(2), again);
  EXPECT_EQ(r2.End, TCaptureEnd::TimeLimit);
  EXPECT_EQ(again.Hashes, sink.Hashes);
}

TEST(CaptureRun, AnOutputThatFailsEndsTheCaptureWithItsReason) {
  InDirectory here(KELVRA_DATA_DIR);
  TRecordingSink sink;
  sink.FailAt = 7;
  const TCaptureResult r = RunCapture(Small(60), sink);
  EXPECT_EQ(r.End, TCaptureEnd::SinkFailed);
  EXPECT_EQ(r.Error, "disk full");
  EXPECT_EQ(r.FramesKept, 7);
  EXPECT_EQ(sink.Ends, 1);
  EXPECT_FALSE(MusicPlaying);
}

TEST(CaptureRun, AShowWithoutItsMusicKeepsNothing) {
  char name[] = "/tmp/kelvra-capture-run-XXXXXX";
  const std::string dir = mkdtemp(name);
  fs::copy_file(std::string(KELVRA_DATA_DIR) + "/Kelvra.dat", dir + "/Kelvra.dat");
  {
    InDirectory here(dir);
    TRecordingSink sink;
    const TCaptureResult r = RunCapture(Small(60), sink);
    EXPECT_EQ(r.End, TCaptureEnd::NotStarted);
    EXPECT_EQ(sink.Begins, 0);
    EXPECT_EQ(r.FramesKept, 0);
  }
  fs::remove_all(dir);
}

namespace {

struct THalted {
  int Code;
};

// How a capture of a song ends, and the furthest order position it shows.
struct TOddSongCase {
  const char* Song;
  TCaptureEnd End;  // Closed: the song reached position 14 in time
  uint32_t Furthest;
};

const TOddSongCase kOddSongCases[] = {
    {"OneOrder", TCaptureEnd::TimeLimit, 0},
    {"OneRowPatterns", TCaptureEnd::Closed, 14},
    {"JumpBackToTheStart", TCaptureEnd::TimeLimit, 4},
    {"JumpToItself", TCaptureEnd::TimeLimit, 0},
    {"BreakPastTheEnd", TCaptureEnd::TimeLimit, 3},
    {"SpeedZero", TCaptureEnd::Closed, 14},
    {"SpeedThirtyOne", TCaptureEnd::TimeLimit, 3},
    {"HeaderSpeedZero", TCaptureEnd::Closed, 14},
    {"RestartBeyondTheEnd", TCaptureEnd::TimeLimit, 2},
    {"ThirtyTwoChannels", TCaptureEnd::Closed, 14},
    {"SixtyFourChannels", TCaptureEnd::Closed, 14},
    {"NoInstruments", TCaptureEnd::TimeLimit, 1},
    {"EndlessPatternLoops", TCaptureEnd::TimeLimit, 1},
};

}  // namespace

// Whatever song it is given, the show runs it: a capture ends when the song
// closes the show or at its time limit, never hangs, and a song the library
// refuses ends the set-up with the music error.
TEST(CaptureRun, OddSongsEndByClosingOrByTheTimeLimit) {
  char name[] = "/tmp/kelvra-capture-odd-XXXXXX";
  const std::string dir = mkdtemp(name);
  SaveBytes(dir + "/Kelvra.dat", fixture::Archive());
  SetHaltHandler([](int Code) { throw THalted{Code}; });
  InDirectory here(dir);
  for (const TOddSong& song : OddSongs()) {
    SCOPED_TRACE(song.Name);
    SaveBytes(dir + "/Kelvra.xm", song.Bytes);
    TCaptureSettings settings = Small(8);
    settings.Fps = 10;
    TRecordingSink sink;
    uint32_t furthest = 0;
    bool backToTheTitle = false;
    try {
      const TCaptureResult r = RunCapture(settings, sink, [&](const TCaptureProgress& p) {
        if (p.Position < 3 && furthest >= 3) backToTheTitle = true;
        furthest = std::max(furthest, p.Position);
      });
      const TOddSongCase* expected = nullptr;
      for (const TOddSongCase& c : kOddSongCases)
        if (song.Name == c.Song) expected = &c;
      ASSERT_NE(expected, nullptr) << "no expectation for this song";
      EXPECT_EQ(r.End, expected->End) << r.Error;
      EXPECT_EQ(furthest, expected->Furthest);
      EXPECT_LE(r.FramesKept, 80);
      if (song.Name == "JumpBackToTheStart") {
        EXPECT_TRUE(backToTheTitle);
      }
    } catch (const THalted& halted) {
      EXPECT_EQ(song.Name, "OneHundredTwentyEightChannels");
      EXPECT_EQ(halted.Code, 3);
    }
    EXPECT_FALSE(MusicPlaying);
  }
  SetHaltHandler(nullptr);
  fs::remove_all(dir);
}

namespace {

std::vector<uint8_t> OneVertexModel() {
  TV3DMesh Mesh;
  Mesh.Vertices = {{3, -3, 3}};
  Mesh.Faces = {{1, 1, 1}};
  Mesh.TexCoords = {{0, 0}};
  return WriteV3D(Mesh);
}

std::vector<uint8_t> SceneOf(int Cameras, int ObjectsWithoutKeys) {
  TSceneData Data;
  for (int I = 0; I < Cameras; ++I) Data.Cameras.push_back({"Camera", {}});
  for (int I = 0; I < ObjectsWithoutKeys; ++I) {
    TSceneObjectRecord Object;
    Object.ModelFile = "BODY.V3D";
    Object.Name = I == 0 ? "CHILD HEAD" : "Object";
    Object.TextureFile = "WoodRed.jpg";
    Data.Objects.push_back(Object);
  }
  return WriteSceneData(Data);
}

struct TOddArchiveCase {
  const char* Name;
  std::function<void(std::vector<std::vector<uint8_t>>&)> Change;  // of the sound entries
};

const TOddArchiveCase kOddArchives[] = {
    {"BackdropOfOneVertex", [](auto& E) { E[34] = OneVertexModel(); }},
    {"SpotsOfOneVertex", [](auto& E) { E[35] = OneVertexModel(); }},
    {"SpriteOfOnePixel", [](auto& E) { E[15] = fixture::Sprite(1, 1); }},
    {"SpriteLargerThanTheFrame", [](auto& E) { E[15] = fixture::Sprite(400, 260); }},
    {"EveryModelOfOneVertex",
     [](auto& E) {
       for (size_t I = 20; I < 39; ++I) E[I] = OneVertexModel();
     }},
    {"TexturesOfOnePixelPicturesLarger",
     [](auto& E) {
       for (size_t I = 0; I < 14; ++I) E[I] = fixture::Picture(1, 1);
       E[14] = fixture::Picture(700, 500);
       E[16] = fixture::Picture(640, 61);
     }},
    {"SceneWithoutCamerasOrObjects", [](auto& E) { E[39] = SceneOf(0, 0); }},
    {"SceneWithObjectsWithoutKeys", [](auto& E) { E[39] = SceneOf(1, 3); }},
};

}  // namespace

// Archives the loader takes although they are unlike the show's own: the
// show runs through every part with them (a song of one-row patterns goes
// from the title to the close in two seconds) and closes itself.
TEST(CaptureRun, OddButAcceptedArchivesRunThroughEveryPart) {
  std::vector<uint8_t> song;
  for (const TOddSong& s : OddSongs())
    if (s.Name == "OneRowPatterns") song = s.Bytes;
  char name[] = "/tmp/kelvra-capture-archive-XXXXXX";
  const std::string dir = mkdtemp(name);
  SaveBytes(dir + "/Kelvra.xm", song);
  InDirectory here(dir);
  for (const TOddArchiveCase& c : kOddArchives) {
    SCOPED_TRACE(c.Name);
    auto entries = fixture::Entries();
    c.Change(entries);
    SaveBytes(dir + "/Kelvra.dat", WriteArchive(entries));
    TCaptureSettings settings = Small(10);
    TRecordingSink sink;
    std::vector<uint32_t> positions;
    const TCaptureResult r = RunCapture(settings, sink, [&](const TCaptureProgress& p) {
      if (positions.empty() || positions.back() != p.Position) positions.push_back(p.Position);
    });
    EXPECT_EQ(r.End, TCaptureEnd::Closed) << r.Error;
    EXPECT_EQ(r.LastPosition, 14u);
    EXPECT_EQ(positions.size(), 15u);  // every position, in order
  }
  fs::remove_all(dir);
}

// The live preview of the show's own data, unpacked into a folder, under a
// scripted clock with the music rendered offline: saved changes are picked
// up with the show going on where it was, bad saves keep the last good data
// and say why, the keys do what they say only in the preview, and the
// overlay is over the presented frame and never in the frame buffer that a
// capture reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "display/vekDIB.h"
#include "engine/vek3De.h"
#include "raster/vekPolyFiller.h"
#include "frontends/preview/ScenePicking.h"
#include "frontends/preview/ShowPreview.h"
#include "services/midas/midasdll.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/LoadResources.h"
#include "shell/MidasPlayer.h"
#include "tools/archive/PictureFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kStepMs = 40;

// The show's data unpacked once for all tests; each test works on a copy.
const fs::path& Unpacked() {
  static const fs::path Dir = [] {
    fs::path D = fs::temp_directory_path() / ("kelvra-preview-" + std::to_string(::getpid()));
    fs::remove_all(D);
    const std::string Command = std::string(KELVRA_ARCHIVE_TOOL) + " extract " KELVRA_DATA_DIR "/Kelvra.dat " +
                                D.string() + " > /dev/null";
    if (std::system(Command.c_str()) != 0) throw std::runtime_error("extract failed");
    fs::copy_file(KELVRA_DATA_DIR "/Kelvra.xm", D / "Kelvra.xm");
    return D;
  }();
  return Dir;
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = Unpacked().string() + "-work";
    fs::remove_all(Dir);
    fs::copy(Unpacked(), Dir);
    // An author's folder: the text forms of the models and the scene.
    fs::remove(fs::path(Dir) / "scene.dat");
    for (const auto& Entry : fs::directory_iterator(Dir)) {
      const fs::path P = Entry.path();
      if ((P.extension() == ".V3D" || P.extension() == ".v3d") && fs::exists(fs::path(P).replace_extension(".obj")))
        fs::remove(P);
    }
    Old = fs::current_path();
    fs::current_path(Dir);
    SetClock([this] { return Clock; });
    SetStartMenuRunner([](TfrmKelvraStartMenu& Menu) {
      Menu.rgbResolutionItemIndex = 2;  // 512 x 384: not the size the checks draw at
      Menu.chbWindowedChecked = true;
      Menu.btnOkClick();
      return Menu.ModalResult;
    });
    SetPresentHook([this](TWindowHandle, const void* Bits, int32_t W, int32_t H, int32_t, int32_t) {
      const auto* P = static_cast<const uint32_t*>(Bits);
      Presented.assign(P, P + static_cast<size_t>(W) * static_cast<size_t>(H));
      return true;
    });
    SetHaltHandler([](int Code) { throw std::runtime_error("halted with " + std::to_string(Code)); });
    MIDASsetOfflineMode(1);
    Form = std::make_unique<TfrmKelvra>();
  }

  void TearDown() override {
    Preview.reset();
    if (Form && !Form->Closed()) Form->Close();
    Form.reset();
    if (MusicPlaying) StopMusic();
    ReleaseLoadedResources();
    MIDASsetOfflineMode(0);
    SetPresentHook({});
    SetClock({});
    SetStartMenuRunner({});
    SetHaltHandler({});
    fs::current_path(Old);
    fs::remove_all(Dir);
    fs::remove_all(Dir + "-keep");
  }

  // The show set up as the preview of the folder.
  void StartPreview() {
    TShowData Data = ReadShowData(".");
    ASSERT_TRUE(Data.Ok);
    Preview = std::make_unique<TShowPreview>(*Form, ".", std::move(Data));
    Preview->OfflineMusic = true;
    Preview->InstallLoader();
    Form->SetUp();
    ASSERT_TRUE(Form->DXTimer.Enabled);
    Preview->Attach();
  }

  // Frames of kStepMs each, the music rendered in between.
  void Run(int Frames) {
    std::vector<int16_t> Sound(2 * 48 * kStepMs);
    for (int I = 0; I < Frames; ++I) {
      Clock += kStepMs;
      Form->DXTimer.Tick(true);
      if (MusicPlaying) {
        ASSERT_TRUE(MIDASrenderOffline(PlayHandle, Sound.data(), 48 * kStepMs));
      }
    }
  }

  void Key(uint16_t K) { Form->FormKeyDown(K, 0); }

  std::string Dir;
  fs::path Old;
  uint32_t Clock = 5000;
  std::vector<uint32_t> Presented;
  std::unique_ptr<TfrmKelvra> Form;
  std::unique_ptr<TShowPreview> Preview;
};

void AppendTo(const std::string& Name, const std::string& Text) { std::ofstream(Name, std::ios::app) << Text; }

// Replaces the first A in the file by B.
void Toggle(const std::string& Name, const std::string& A, const std::string& B) {
  std::ifstream In(Name, std::ios::binary);
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  In.close();
  Text.replace(Text.find(A), A.size(), B);
  std::ofstream(Name, std::ios::binary | std::ios::trunc) << Text;
}

// What a change shows in the form's loaded data.
struct TChange {
  const char* Name;
  std::function<void()> Save;
  std::function<std::string(TfrmKelvra&)> Seen;  // a fingerprint of the affected data
};

std::string Fingerprint(const uint32_t* P, size_t N) {
  std::string S;
  for (size_t I = 0; I < N; I += N / 16 + 1) S += std::to_string(P[I]) + ",";
  return S;
}

const TChange kChanges[] = {
    {"picture",
     [] {
       TPngPicture Png;
       std::string Error;
       ASSERT_TRUE(ReadPng("picture17.png", Png, Error)) << Error;
       TDecodedPicture Red;
       Red.Width = Png.Width;
       Red.Height = Png.Height;
       Red.PixelCount = Png.Pixels.size();
       Red.Pixels.reset(new uint32_t[static_cast<size_t>(Png.Width * Png.Height)]);
       std::fill_n(Red.Pixels.get(), Png.Width * Png.Height, 0x00E01010u);
       fs::remove("picture17.jpg");
       ASSERT_TRUE(WritePng("picture17.png", Red));
     },
     [](TfrmKelvra& F) { return Fingerprint(F.Images[1], 220 * 60); }},
    {"model",
     [] {
       // The first vertex moved: its x ten times as far out.
       std::ifstream In("BODY.obj");
       std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
       const size_t At = Text.find(' ', Text.find("\nv ") + 3);
       Text.insert(At, "0");
       std::ofstream("BODY.obj") << Text;
     },
     [](TfrmKelvra& F) {
       return std::to_string(
           std::hash<std::string>{}(std::string(reinterpret_cast<const char*>(F.ModelData[0]), F.ModelDataLength[0])));
     }},
    {"scene",
     [] { Toggle("scene.toml", "Camera 1", "Camera One"); },
     [](TfrmKelvra& F) { return F.Scene.FirstCamera->Name; }},
    {"song", [] { AppendTo("Kelvra.xm", std::string(16, '\0')); },
     [](TfrmKelvra&) { return std::to_string(ModuleHandle); }},
};

}  // namespace

TEST_F(PreviewTest, SavedChangesArePickedUpAndTheShowGoesOnWhereItWas) {
  StartPreview();
  Preview->SeekTo(4);
  Run(5);
  for (const TChange& Change : kChanges) {
    SCOPED_TRACE(Change.Name);
    const int Reloads = Preview->Reloads();
    const std::string Before = Change.Seen ? Change.Seen(*Form) : "";
    const uint32_t Position = SongPosition;
    const int32_t Elapsed = Form->Elapsed;
    Change.Save();
    Run(4);  // the save settles and is reloaded within these frames
    EXPECT_EQ(Preview->Reloads(), Reloads + 1);
    EXPECT_TRUE(Preview->Problem().empty()) << Preview->Problem().front();
    if (Change.Seen) {
      EXPECT_NE(Change.Seen(*Form), Before);
    }
    EXPECT_EQ(SongPosition, Position);
    EXPECT_EQ(static_cast<uint32_t>(Form->Elapsed - Elapsed), 4 * kStepMs) << "the show's clock jumped";
    EXPECT_TRUE(Form->SceneStarted);
    EXPECT_FALSE(Form->Closed());
  }
}

TEST_F(PreviewTest, BadSavesKeepTheLastGoodDataAndSayWhy) {
  StartPreview();
  Preview->SeekTo(5);
  Run(3);
  const auto Lit = [this] {
    const size_t Count = static_cast<size_t>(Form->Frame->Width) * static_cast<size_t>(Form->Frame->Height);
    return static_cast<size_t>(std::count_if(Form->Frame->Bits, Form->Frame->Bits + Count,
                                             [](uint32_t P) { return (P & 0xFFFFFFu) != 0; })) * 4 > Count;
  };
  ASSERT_TRUE(Lit()) << "the scene is not drawn";
  struct TBad {
    const char* File;
    std::function<void()> Save;
    const char* Named;
  };
  const TBad Bad[] = {
      {"half a model",
       [] {
         // Written up to the middle of a line.
         fs::resize_file("BODY.obj", fs::file_size("BODY.obj") / 2);
         AppendTo("BODY.obj", "\nf 1/");
       },
       "BODY.obj"},
      {"a TOML typo", [] { AppendTo("scene.toml", "[[[camera\n"); }, "scene.toml"},
      {"a song that is not one", [] { std::ofstream("Kelvra.xm", std::ios::trunc) << "not a module"; }, "Kelvra.xm"},
  };
  for (const TBad& B : Bad) {
    SCOPED_TRACE(B.File);
    // The good files are kept outside the watched folder.
    const fs::path Keep = Dir + "-keep";
    fs::create_directories(Keep);
    for (const char* Name : {"BODY.obj", "scene.toml", "Kelvra.xm"})
      fs::copy_file(Name, Keep / Name, fs::copy_options::overwrite_existing);
    const MIDASmodule Song = ModuleHandle;
    const uint32_t Position = SongPosition;
    const size_t Length = Form->ModelDataLength[0];
    const int Reloads = Preview->Reloads();
    B.Save();
    Run(4);
    EXPECT_EQ(Preview->Reloads(), Reloads);
    ASSERT_FALSE(Preview->Problem().empty());
    EXPECT_NE(Preview->Problem().front().find(B.Named), std::string::npos) << Preview->Problem().front();
    EXPECT_FALSE(Preview->TextOverlay().Alerts.empty()) << "the message is not over the frame";
    EXPECT_EQ(Form->ModelDataLength[0], Length);
    EXPECT_EQ(ModuleHandle, Song);
    EXPECT_EQ(SongPosition, Position);
    Run(10);
    EXPECT_FALSE(Form->Closed());
    EXPECT_TRUE(Lit()) << "the show does not go on drawing its scene";
    // Mended, the next save is taken and the message goes.
    fs::copy_file(Keep / B.Named, B.Named, fs::copy_options::overwrite_existing);
    Run(4);
    EXPECT_EQ(Preview->Reloads(), Reloads + 1);
    EXPECT_TRUE(Preview->Problem().empty());
  }
}

// The folder is packed and checked while the show plays; the check's engine
// is of its own size, and the show's drawing state is the same after it.
TEST_F(PreviewTest, PackingLeavesTheShowsDrawingStateAsItWas) {
  StartPreview();
  Preview->SeekTo(4);
  Run(2);
  const auto State = [] {
    return std::vector<intptr_t>{RowOffset[1],  RowOffset[383], TextureRowOffset[383],
                                 LineBytes,     ClipBottom,     ClipRight,
                                 ViewBottom,    ViewRight,      TargetWidth,
                                 TargetHeight,  WideColumns,    reinterpret_cast<intptr_t>(TargetBuffer)};
  };
  const std::vector<intptr_t> Before = State();
  ASSERT_EQ(Before[8], 512);
  EXPECT_TRUE(ReadShowData(".").Ok);
  EXPECT_EQ(State(), Before) << "a good pack";
  AppendTo("scene.toml", "[[[camera\n");
  EXPECT_FALSE(ReadShowData(".").Ok);
  EXPECT_EQ(State(), Before) << "a refused pack";
}

TEST_F(PreviewTest, SpaceLeftRightAndHomeDoWhatTheySay) {
  StartPreview();
  Run(3);
  Key(VK_SPACE);
  EXPECT_TRUE(Preview->Paused());
  const int32_t Elapsed = Form->Elapsed;
  Run(10);
  EXPECT_EQ(Form->Elapsed, Elapsed) << "the clock ran while paused";
  Key(VK_SPACE);
  Run(2);
  EXPECT_FALSE(Preview->Paused());
  EXPECT_EQ(Form->Elapsed, Elapsed + static_cast<int32_t>(2 * kStepMs));

  const struct {
    uint16_t Key;
    uint32_t Position;
  } kSteps[] = {{VK_RIGHT, 1}, {VK_RIGHT, 2}, {VK_RIGHT, 3}, {VK_LEFT, 2}, {VK_RIGHT, 3}, {VK_HOME, 0}, {VK_LEFT, 0}};
  for (const auto& Step : kSteps) {
    Key(Step.Key);
    EXPECT_EQ(SongPosition, Step.Position);
    EXPECT_EQ(SongRow, 0u);
    Run(1);
    EXPECT_EQ(SongPosition, Step.Position);
    EXPECT_EQ(Form->SceneStarted, Step.Position >= 3);
  }
  EXPECT_LT(Form->Elapsed, 1000) << "Home starts the show's clock again";
  Key(VK_TAB);
  EXPECT_FALSE(Preview->OverlayShown());
  // H and F1 list the keys over the frame, also with the overlay hidden.
  for (const uint16_t Help : {uint16_t('H'), VK_F1}) {
    Key(Help);
    ASSERT_TRUE(Preview->HelpShown());
    const std::vector<std::string>& Lines = Preview->TextOverlay().Lines;
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), PreviewKeys()[7]), Lines.end());
    Key(Help);
    EXPECT_FALSE(Preview->HelpShown());
  }
  EXPECT_FALSE(Form->Closed());
}

TEST_F(PreviewTest, WithoutWatchTheSameKeysDoNothing) {
  fs::copy_file(KELVRA_DATA_DIR "/Kelvra.dat", "Kelvra.dat");
  Form->SetUp();
  Run(5);
  const uint32_t Position = SongPosition;
  for (uint16_t K : {VK_SPACE, VK_LEFT, VK_RIGHT, VK_HOME, VK_TAB}) Key(K);
  const int32_t Elapsed = Form->Elapsed;
  Run(1);
  EXPECT_EQ(Form->Elapsed, Elapsed + static_cast<int32_t>(kStepMs));
  EXPECT_EQ(SongPosition, Position);
  EXPECT_EQ(Form->Workbench, nullptr);
  EXPECT_FALSE(Form->Closed());
  Key(VK_ESCAPE);
  EXPECT_TRUE(Form->Closed());
}

TEST_F(PreviewTest, TheOverlayIsOverThePresentedFrameAndNeverInTheFrameBuffer) {
  StartPreview();
  Preview->SeekTo(4);
  Run(3);
  const uint32_t* Bits = Form->Frame->Bits;
  const size_t Count = static_cast<size_t>(Form->Frame->Width) * static_cast<size_t>(Form->Frame->Height);
  ASSERT_EQ(Presented.size(), Count);
  size_t Differ = 0, Last = 0;
  for (size_t I = 0; I < Count; ++I)
    if (Presented[I] != Bits[I]) {
      ++Differ;
      Last = I;
    }
  EXPECT_GT(Differ, 100u) << "no overlay in the presented frame";
  EXPECT_LT(Last / static_cast<size_t>(Form->Frame->Width), 40u) << "the overlay reaches below its box";
  // Hidden, the presented frame is the frame buffer: what a capture keeps.
  Key(VK_TAB);
  Run(1);
  EXPECT_TRUE(std::equal(Presented.begin(), Presented.end(), Form->Frame->Bits));
}

TEST_F(PreviewTest, TheFolderIsReadFromItsLooseFilesOrElseItsArchive) {
  std::ifstream In(KELVRA_DATA_DIR "/Kelvra.dat", std::ios::binary);
  const std::vector<uint8_t> Packed((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const fs::path Only = fs::path(Dir) / "archive-only";
  fs::create_directories(Only);
  const struct {
    const char* Case;
    std::function<void()> Lay;
    bool Ok;
    bool IsPacked;  // the archive read is Kelvra.dat's bytes
  } kCases[] = {
      // (The show's own files, unchanged, pack to Kelvra.dat's very bytes.)
      {"loose files", [] {}, true, true},
      {"loose files beside a Kelvra.dat",
       [] {
         fs::copy_file(KELVRA_DATA_DIR "/Kelvra.dat", "Kelvra.dat");
         Toggle("scene.toml", "Camera 1", "Camera One");
       },
       true, false},
      {"a Kelvra.dat alone", [&] { fs::copy_file(KELVRA_DATA_DIR "/Kelvra.dat", Only / "Kelvra.dat"); }, true, true},
      {"a damaged Kelvra.dat alone", [&] { fs::resize_file(Only / "Kelvra.dat", Packed.size() / 2); }, false, false},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Case);
    C.Lay();
    const TShowData Data = ReadShowData(fs::exists(Only / "Kelvra.dat") ? Only.string() : ".");
    EXPECT_EQ(Data.Ok, C.Ok);
    EXPECT_EQ(Data.Ok && Data.Archive == Packed, C.IsPacked);
    if (!C.Ok) {
      ASSERT_FALSE(Data.Problem.empty());
      EXPECT_NE(Data.Problem.front().find("Kelvra.dat"), std::string::npos) << Data.Problem.front();
    }
  }
}

// Paused, a save that changes nothing is made into a frame at the same show
// clock: the rebuilt scene, run on from its start to that clock, shows the
// very same picture as before.
TEST_F(PreviewTest, ARebuiltSceneStandsWhereTheOldOneStood) {
  StartPreview();
  Preview->SeekTo(6);
  Run(20);
  Key(VK_SPACE);
  Run(1);
  const std::vector<uint32_t> Before(Form->Frame->Bits,
                                     Form->Frame->Bits + static_cast<size_t>(Form->Frame->Width) * Form->Frame->Height);
  const TCameraView View = Form->Scene.CameraView;
  const int32_t Elapsed = Form->Elapsed;
  const int Reloads = Preview->Reloads();
  Toggle("scene.toml", "Camera 1", "Camera 1");
  Run(4);
  ASSERT_EQ(Preview->Reloads(), Reloads + 1);
  EXPECT_EQ(Form->Elapsed, Elapsed);
  EXPECT_EQ(std::memcmp(&Form->Scene.CameraView, &View, sizeof View), 0) << "the camera is elsewhere";
  EXPECT_TRUE(std::equal(Before.begin(), Before.end(), Form->Frame->Bits)) << "the picture differs";
}

namespace {

std::string TextOf(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

std::vector<std::string> LinesOf(const std::string& Text) {
  std::vector<std::string> Lines;
  size_t From = 0;
  for (size_t At; (At = Text.find('\n', From)) != std::string::npos; From = At + 1)
    Lines.push_back(Text.substr(From, At - From));
  Lines.push_back(Text.substr(From));
  return Lines;
}

// The lines of A and of B between their common first and last lines.
std::pair<std::vector<std::string>, std::vector<std::string>> Differing(const std::string& A, const std::string& B) {
  const std::vector<std::string> LA = LinesOf(A), LB = LinesOf(B);
  size_t Head = 0;
  while (Head < LA.size() && Head < LB.size() && LA[Head] == LB[Head]) ++Head;
  size_t Tail = 0;
  while (Tail < LA.size() - Head && Tail < LB.size() - Head && LA[LA.size() - 1 - Tail] == LB[LB.size() - 1 - Tail])
    ++Tail;
  return {std::vector<std::string>(LA.begin() + Head, LA.end() - Tail),
          std::vector<std::string>(LB.begin() + Head, LB.end() - Tail)};
}

TSceneObject* ObjectNumber(TfrmKelvra& Form, int Index) {
  TSceneObject* O = Form.Scene.FirstObject;
  for (int I = 0; I < Index && O != nullptr; ++I) O = O->Next;
  return O;
}

}  // namespace

// The author flies the free camera to a view and keys the flight's camera
// from it, once in a camera's travel (a camera is inserted, the times split)
// and once in a camera's turn (that camera takes the place). Each time
// scene.toml differs only there, packs, and the flight's view at that moment
// is the free camera's; undo gives back the exact bytes, redo the edit; an
// edit made in another editor is never overwritten by an undo.
TEST_F(PreviewTest, TheFreeCameraKeysTheFlightAndEditsUndo) {
  StartPreview();
  Preview->SeekTo(4);
  Key('K');
  EXPECT_NE(Preview->Notice().find("press F"), std::string::npos) << Preview->Notice();

  const struct {
    const char* Case;
    bool InTravel;
    size_t Removed, Added;  // lines of scene.toml
  } kCases[] = {{"in a travel", true, 1, 12}, {"in a turn", false, 2, 2}};
  std::string Original = TextOf("scene.toml");
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Case);
    // On to a moment well inside the phase.
    const ::Scene& S = Form->Scene;
    const auto Inside = [&] {
      if (S.CurrentCamera == nullptr) return false;
      const TSceneCamera& Cam = *S.CurrentCamera;
      if (!C.InTravel) return S.CameraTrack.TurnElapsed >= 400 && S.CameraTrack.TurnElapsed + 400 < Cam.TurnTime;
      return S.CameraTrack.TurnElapsed >= Cam.TurnTime && S.CameraTrack.TravelElapsed >= 400 &&
             S.CameraTrack.TravelElapsed + 400 < Cam.TravelTime && Cam.Next != nullptr;
    };
    for (int I = 0; I < 2000 && !Inside(); ++I) Run(1);
    ASSERT_TRUE(Inside());
    Key(VK_SPACE);
    ASSERT_TRUE(Preview->Paused());
    Run(1);
    const std::vector<uint32_t> Flight = Presented;

    Key('F');
    ASSERT_TRUE(Preview->FreeFlying());
    EXPECT_EQ(std::memcmp(&Form->SceneEngine->View, &S.CameraView, sizeof S.CameraView), 0)
        << "the free camera starts elsewhere than the flight's view";
    uint16_t W = 'W', D = 'D';
    Form->FormKeyDown(W, ssShift);
    Form->FormKeyDown(D, ssShift);
    Run(5);
    Form->FormKeyUp(W, 0);
    Form->FormKeyUp(D, 0);
    Form->FormMouseMove(10, 10, 30, -12, 0);  // no button: no look
    Form->FormMouseMove(10, 10, 40, 15, 1);
    Run(1);
    const TCameraView Free = Preview->FreeCamera().View(S.CameraView.Focal);
    EXPECT_GT(std::abs(Free.CamX - S.CameraView.CamX) + std::abs(Free.CamZ - S.CameraView.CamZ), 200)
        << "five frames of Shift+W+D move far";
    EXPECT_NE(Presented, Flight) << "the paused frame is not seen from the free camera";
    const int32_t Elapsed = Form->Elapsed;

    const int Reloads = Preview->Reloads();
    Key('K');
    EXPECT_EQ(Preview->Reloads(), Reloads + 1) << Preview->Notice();
    EXPECT_TRUE(Preview->Problem().empty()) << Preview->Problem().front();
    const std::string Keyed = TextOf("scene.toml");
    const auto [Removed, Added] = Differing(Original, Keyed);
    EXPECT_EQ(Removed.size(), C.Removed);
    EXPECT_EQ(Added.size(), C.Added);
    if (C.InTravel && Added.size() == C.Added) {
      EXPECT_EQ(Removed[0].rfind("travel_time_ms = ", 0), 0u) << Removed[0];
      EXPECT_EQ(Added[0].rfind("travel_time_ms = ", 0), 0u) << Added[0];
      EXPECT_EQ(Added[2], "[[camera]]");
    }
    // The flight, rebuilt from the edited file, stands at the same moment
    // with the free camera's view (angles whole degrees, as the file has them;
    // a travel reaches them by the flight's own single-precision steps, to a
    // unit and a few hundredths of a degree).
    EXPECT_EQ(Form->Elapsed, Elapsed);
    const TCameraView Now = S.CameraView, Want = Preview->FreeCamera().View(S.CameraView.Focal);
    EXPECT_EQ(Want.CamAngleY % 100, 0);
    EXPECT_NEAR(Now.CamX, Want.CamX, C.InTravel ? 1 : 0);
    EXPECT_NEAR(Now.CamZ, Want.CamZ, C.InTravel ? 1 : 0);
    if (C.InTravel) {
      EXPECT_NEAR(Now.CamY, Want.CamY, 1);
      for (const auto& [Got, Asked] : {std::pair{Now.CamAngleZ, Want.CamAngleZ}, std::pair{Now.CamAngleY, Want.CamAngleY},
                                       std::pair{Now.CamAngleX, Want.CamAngleX}})
        EXPECT_LE(std::min((Got - Asked + 36000) % 36000, (Asked - Got + 36000) % 36000), 5) << Got << " " << Asked;
    }

    // Back on the flight, the edit undone and made again.
    Key('F');
    EXPECT_FALSE(Preview->FreeFlying());
    uint16_t Z = 'Z';
    Form->FormKeyDown(Z, ssCtrl);
    EXPECT_EQ(TextOf("scene.toml"), Original) << "undo does not give back the exact bytes";
    EXPECT_EQ(Preview->Reloads(), Reloads + 2);
    Form->FormKeyDown(Z, ssCtrl | ssShift);
    EXPECT_EQ(TextOf("scene.toml"), Keyed);
    Form->FormKeyDown(Z, ssCtrl);
    EXPECT_EQ(TextOf("scene.toml"), Original);
    Run(4);
    EXPECT_EQ(Preview->Reloads(), Reloads + 4) << "the preview's own writes were reloaded twice";
    Key(VK_SPACE);
  }

  // Another editor's save between an edit and its undo: reloaded, and the
  // undo refused instead of overwriting it.
  Key(VK_SPACE);
  Key('F');
  Form->FormMouseMove(0, 0, 50, 0, 4);
  Key('K');
  const std::string Keyed = TextOf("scene.toml");
  ASSERT_NE(Keyed, Original);
  Run(2);
  Toggle("scene.toml", "Camera 1", "Camera One");
  const std::string Outside = TextOf("scene.toml");
  const int Reloads = Preview->Reloads();
  Run(4);
  EXPECT_EQ(Preview->Reloads(), Reloads + 1);
  uint16_t Z = 'Z';
  Form->FormKeyDown(Z, ssCtrl);
  EXPECT_EQ(TextOf("scene.toml"), Outside);
  EXPECT_NE(Preview->Notice().find("changed since"), std::string::npos) << Preview->Notice();
  EXPECT_FALSE(Preview->TextOverlay().Alerts.empty());
  EXPECT_FALSE(Form->Closed());
}

// A click on an object selects it; dragged, it moves on the level plane
// through its place: scene.toml changes in its base or its keys' position
// lines alone, and after the reload the object stands under the point where
// the drag ended.
TEST_F(PreviewTest, AnObjectDraggedStandsWhereTheDragEnded) {
  StartPreview();
  Preview->SeekTo(6);
  Run(10);
  Key(VK_SPACE);
  Run(1);
  const TViewProjection View(Form->SceneEngine->View, Form->FrameWidth, Form->FrameHeight);
  // An object seen in the frame that stands where its base or key puts it.
  int Chosen = -1;
  TScreenPoint At;
  int Index = 0;
  for (TSceneObject* O = Form->Scene.FirstObject; O != nullptr && Chosen < 0; O = O->Next, ++Index) {
    if (O->Model == nullptr || O->Model->Visible == 0) continue;
    At = View.Project(O->Model->PosX, O->Model->PosY, O->Model->PosZ);
    if (At.Depth < 50 || At.X < 60 || At.Y < 60 || At.X > Form->FrameWidth - 60 ||
        At.Y > Form->FrameHeight - 60)
      continue;
    Form->FormMouseDown(int32_t(At.X), int32_t(At.Y), 1);
    if (Preview->SelectedObject() == Index) Chosen = Index;
    Form->FormMouseUp(int32_t(At.X), int32_t(At.Y), 1);  // not moved: nothing written
  }
  ASSERT_GE(Chosen, 0) << "no object to drag in view";
  const std::string Original = TextOf("scene.toml");
  const int Reloads = Preview->Reloads();
  EXPECT_EQ(Preview->Reloads(), Reloads);

  const int32_t ToX = int32_t(At.X) + 30, ToY = int32_t(At.Y) + 12;
  Form->FormMouseDown(int32_t(At.X), int32_t(At.Y), 1);
  Form->FormMouseMove(int32_t(At.X) + 10, int32_t(At.Y) + 4, 10, 4, 1);
  Form->FormMouseMove(ToX, ToY, 20, 8, 1);
  const std::vector<std::string>& Lines = Preview->TextOverlay().Lines;
  EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(),
                          [](const std::string& L) { return L.find(" MOVED X ") != std::string::npos; }))
      << "the drag is not shown";
  Form->FormMouseUp(ToX, ToY, 1);
  EXPECT_EQ(Preview->Reloads(), Reloads + 1) << Preview->Notice();
  // Its base, or its key's position (and the next key's in a travel).
  const std::vector<std::string> Was = LinesOf(Original), Is = LinesOf(TextOf("scene.toml"));
  ASSERT_EQ(Was.size(), Is.size());
  int Changed = 0;
  for (size_t I = 0; I < Was.size(); ++I)
    if (Was[I] != Is[I]) {
      ++Changed;
      EXPECT_TRUE(Is[I].rfind("base = ", 0) == 0 || Is[I].rfind("position = ", 0) == 0) << Is[I];
    }
  EXPECT_GE(Changed, 1);
  EXPECT_LE(Changed, 2);

  const T3DObject* M = ObjectNumber(*Form, Chosen)->Model;
  const TScreenPoint Now = View.Project(M->PosX, M->PosY, M->PosZ);
  EXPECT_NEAR(Now.X, ToX, 2.0);
  EXPECT_NEAR(Now.Y, ToY, 2.0);

  uint16_t Z = 'Z';
  Form->FormKeyDown(Z, ssCtrl);
  EXPECT_EQ(TextOf("scene.toml"), Original);
}

// P draws the cameras' path and the selected object's over the picture; like
// the text it is only in what is presented, never in the frame a capture
// keeps.
TEST_F(PreviewTest, PathsAreOverThePresentedFrameOnly) {
  StartPreview();
  Preview->SeekTo(6);
  Run(10);
  Key(VK_SPACE);
  Key(VK_TAB);
  Run(1);
  const TViewProjection View(Form->SceneEngine->View, Form->FrameWidth, Form->FrameHeight);
  for (TSceneObject* O = Form->Scene.FirstObject; O != nullptr && Preview->SelectedObject() < 0; O = O->Next) {
    if (O->Model == nullptr || O->Model->Visible == 0) continue;
    const TScreenPoint At = View.Project(O->Model->PosX, O->Model->PosY, O->Model->PosZ);
    if (At.Depth < 50 || At.X < 0 || At.Y < 0 || At.X >= Form->FrameWidth || At.Y >= Form->FrameHeight) continue;
    Form->FormMouseDown(int32_t(At.X), int32_t(At.Y), 1);
    Form->FormMouseUp(int32_t(At.X), int32_t(At.Y), 1);
  }
  ASSERT_GE(Preview->SelectedObject(), 0);
  const size_t Count = static_cast<size_t>(Form->Frame->Width) * static_cast<size_t>(Form->Frame->Height);
  const std::vector<uint32_t> Buffer(Form->Frame->Bits, Form->Frame->Bits + Count);
  Key('P');
  ASSERT_TRUE(Preview->PathsShown());
  Run(2);
  ASSERT_EQ(Presented.size(), Count);
  size_t Differ = 0;
  for (size_t I = 0; I < Count; ++I) Differ += Presented[I] != Buffer[I] ? 1 : 0;
  EXPECT_GT(Differ, 50u) << "no path over the presented frame";
  EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.end(), Form->Frame->Bits)) << "a path is left in the frame";
  Key('P');
  Run(1);
  EXPECT_TRUE(std::equal(Presented.begin(), Presented.end(), Form->Frame->Bits));
}

// L at a stretch's first position and at its last: past the last, the show
// and the song are back at the first, in step as after a seek there; a third
// L ends the loop.
TEST_F(PreviewTest, TheLoopRepeatsAStretchInStepWithTheSong) {
  StartPreview();
  Preview->SeekTo(4);
  const int32_t AtStart = Form->Elapsed;
  Key('L');
  EXPECT_FALSE(Preview->Looping());
  Key(VK_RIGHT);
  ASSERT_EQ(SongPosition, 5u);
  Key('L');
  ASSERT_TRUE(Preview->Looping());
  for (int Round = 0; Round < 2; ++Round) {
    int Frames = 0;
    while (SongPosition != 6 && SongPosition != 4 && Frames < 2000) {
      Run(1);
      ++Frames;
    }
    ASSERT_EQ(SongPosition, 4u) << "the loop went on past its last position";
    EXPECT_EQ(SongRow, 0u);
    EXPECT_EQ(Form->Elapsed, AtStart) << "not in step with the song";
    Run(2);
    ASSERT_EQ(SongPosition, 4u);
    while (SongPosition == 4) Run(1);  // into the stretch's last position
  }
  Key('L');
  EXPECT_FALSE(Preview->Looping());
  while (SongPosition == 5) Run(1);
  EXPECT_EQ(SongPosition, 6u);
}

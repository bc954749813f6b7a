#include "frontends/preview/ShowPreview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "services/midas/midasdll.h"
#include "services/system/SystemCalls.h"
#include "shell/Capture.h"
#include "shell/DemoKelvraLoad.h"
#include "shell/DemoKelvraMain.h"
#include "shell/LoadResources.h"
#include "shell/MidasPlayer.h"
#include "tools/archive/ArchiveCheck.h"
#include "tools/archive/ArchivePack.h"
#include "frontends/preview/ScenePicking.h"
#include "tools/archive/SceneTextEdit.h"

namespace {

// Frames per second of the run-up to a position: enough for every row's cue.
constexpr int32_t kRunUpFps = 25;
// The last position a seek goes to: 14 ends the show.
constexpr uint32_t kLastPosition = 13;
// Lines of a refused save shown over the frame.
constexpr size_t kShownProblemLines = 6;

bool ReadFile(const std::string& Path, std::vector<uint8_t>& Bytes) {
  std::ifstream File(Path, std::ios::binary);
  if (!File) return false;
  Bytes.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
  return !File.bad();
}

bool IsFile(const std::string& Path) {
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

std::string TwoDigits(uint32_t N) { return (N < 10 ? "0" : "") + std::to_string(N); }

// The scene part, where the flight's cameras are seen.
constexpr uint32_t kFirstScenePosition = 3, kLastScenePosition = 12;
// The free camera moves at most this far in one frame, however long the
// frame took.
constexpr uint32_t kLongestFlyMs = 100;
const char kSceneText[] = "scene.toml";

}  // namespace

const std::vector<std::string>& PreviewKeys() {
  // Short enough for the overlay's font on a 320-pixel frame.
  static const std::vector<std::string> Keys = {
      "Space: pause, go on",
      "Left, Right: position back, on",
      "Home: start again",
      "Tab: overlay on, off",
      "F: free camera on, off",
      "click, drag: select, move an object",
      "mouse with a button: free camera looks",
      "W A S D: forward, left, back, right",
      "Q E: down, up (Shift: faster)",
      "K: key the flight's camera",
      "P: paths of the cameras, the object",
      "L, L: loop from here to there, L: off",
      "Ctrl+Z: undo the last edit",
      "Ctrl+Shift+Z: redo it",
      "H, F1: these keys",
      "Escape: end",
  };
  return Keys;
}

namespace {

}  // namespace

TShowData ReadShowData(const std::string& Directory) {
  TShowData Data;
  const std::string Packed = Directory + "/" + kArchiveFileName;
  // The loose files are what is being worked on when they are there, also
  // beside a Kelvra.dat packed from them earlier.
  const bool Loose = IsFile(Directory + "/" + EntryFileName(kResourceCount)) ||
                     IsFile(Directory + "/" + EntryTextName(kResourceCount));
  if (!Loose && IsFile(Packed)) {
    if (!ReadFile(Packed, Data.Archive)) {
      Data.Problem.push_back(std::string(kArchiveFileName) + ": cannot be read");
      return Data;
    }
    const TArchiveCheck Check = CheckArchive(Data.Archive);
    if (Check.Damaged) {
      for (const TEntryCheck& Entry : Check.Entries)
        if (!Entry.Ok) Data.Problem.push_back(std::string(kArchiveFileName) + ": " + Entry.Line);
      if (!Check.Trailer.empty()) Data.Problem.push_back(std::string(kArchiveFileName) + ": " + Check.Trailer);
      if (Data.Problem.empty()) Data.Problem.push_back(std::string(kArchiveFileName) + ": the show would refuse it");
      Data.Archive.clear();
      return Data;
    }
    Data.Ok = true;
    return Data;
  }
  TPackResult Pack = AssembleArchive(Directory);
  if (Pack.Status != 0) {
    // The report's lines that say what is wrong; all of them when none does.
    for (const std::string& Line : Pack.Lines)
      for (const char* Verdict : {"REFUSED", "MISSING", "DAMAGED"})
        if (Line.find(Verdict) != std::string::npos) {
          Data.Problem.push_back(Line);
          break;
        }
    if (Data.Problem.empty()) Data.Problem = Pack.Lines;
    if (Data.Problem.empty()) Data.Problem.push_back(Directory + ": the show would refuse these files");
    return Data;
  }
  Data.Ok = true;
  Data.Archive = std::move(Pack.Archive);
  return Data;
}

TShowPreview::TShowPreview(TfrmKelvra& AForm, const std::string& ADirectory, TShowData Initial, bool ForcePoll)
    : Form(AForm), Directory(ADirectory), Good(std::move(Initial.Archive)),
      Watcher(std::make_unique<TShowWatcher>(ADirectory, ForcePoll)), Edits(ADirectory + "/" + kSceneText) {
  RememberScene();
}

void TShowPreview::RememberScene() {
  LoadedScene.clear();
  TSceneEdits::ReadText(Directory + "/" + kSceneText, LoadedScene);
}

TShowPreview::~TShowPreview() {
  if (Form.Workbench == this) Form.Workbench = nullptr;
  MIDASsetPaused(0);
}

void TShowPreview::InstallLoader() { Form.Workbench = this; }

void TShowPreview::LoadData(TfrmKelvra&) { LoadArchive(Good, false); }

void TShowPreview::KeyDown(uint16_t K, TShiftState Shift) {
  if (Attached) Key(K, Shift);
}

TFrameOverlay* TShowPreview::Overlay() {
  if (!Attached || IsRunningUp) return nullptr;
  TracePaths();
  return &TheOverlay;
}

namespace {

constexpr uint32_t kCameraPathColour = 0x0040E0FF, kObjectPathColour = 0x00FF60E0;
// Closer than this to the eye a path is cut off.
constexpr double kNearDepth = 8;

struct TWorldPoint {
  double X, Y, Z;
  bool Key;  // a key's mark here
};

// A path through world points as frame segments and marks; stretches
// reaching behind the view are cut at its near side.
void AddPath(const TViewProjection& View, const std::vector<TWorldPoint>& Points, uint32_t Colour,
             std::vector<TPreviewOverlay::TPath>& Paths) {
  for (size_t I = 0; I < Points.size(); ++I) {
    const TWorldPoint& A = Points[I];
    const TScreenPoint Sa = View.Project(A.X, A.Y, A.Z);
    if (A.Key && Sa.Depth > kNearDepth) Paths.push_back({{{Sa.X, Sa.Y}}, {true}, Colour});
    if (I + 1 == Points.size()) break;
    const TWorldPoint& B = Points[I + 1];
    const TScreenPoint Sb = View.Project(B.X, B.Y, B.Z);
    if (Sa.Depth <= kNearDepth && Sb.Depth <= kNearDepth) continue;
    // Depth runs straight along the stretch: where it crosses the near side.
    const auto Cut = [&](const TWorldPoint& From, double DFrom, const TWorldPoint& To, double DTo) {
      const double T = (kNearDepth - DFrom) / (DTo - DFrom);
      return View.Project(From.X + T * (To.X - From.X), From.Y + T * (To.Y - From.Y), From.Z + T * (To.Z - From.Z));
    };
    const TScreenPoint Pa = Sa.Depth > kNearDepth ? Sa : Cut(A, Sa.Depth, B, Sb.Depth);
    const TScreenPoint Pb = Sb.Depth > kNearDepth ? Sb : Cut(B, Sb.Depth, A, Sa.Depth);
    Paths.push_back({{{Pa.X, Pa.Y}, {Pb.X, Pb.Y}}, {false, false}, Colour});
  }
}

}  // namespace

void TShowPreview::TracePaths() {
  TheOverlay.Paths.clear();
  if (!ShowPaths || !Form.SceneStarted || SongPosition < kFirstScenePosition || SongPosition > kLastScenePosition)
    return;
  const TViewProjection View(Form.SceneEngine->View, Form.FrameWidth, Form.FrameHeight);
  std::vector<TWorldPoint> Points;
  // A camera stands at its place, turning may change its height, then it
  // travels on to the next one.
  for (const TSceneCamera* C = Form.Scene.FirstCamera; C != nullptr; C = C->Next) {
    Points.push_back({double(C->X), double(C->Y), double(C->Z), true});
    if (C->TurnTime > 0 && C->TurnY != C->Y) Points.push_back({double(C->X), double(C->TurnY), double(C->Z), false});
  }
  AddPath(View, Points, kCameraPathColour, TheOverlay.Paths);
  // The selected object: from its base as its first key moves it, then
  // from key to key.
  if (const TSceneObject* O = ObjectAt(Selected)) {
    Points.clear();
    Points.push_back({double(O->BaseX), double(O->BaseY), double(O->BaseZ), true});
    const TSceneKey* First = O->FirstKey;
    for (const TSceneKey* K = First; K != nullptr; K = K->Next) {
      if (K == First) {
        if (K->Next != nullptr)
          Points.push_back({double(O->BaseX) + K->Next->X - K->X, double(O->BaseY) + K->Next->Y - K->Y,
                            double(O->BaseZ) + K->Next->Z - K->Z, false});
        continue;
      }
      Points.push_back({double(K->X), double(K->Y), double(K->Z), true});
      if (K->TurnTime > 0 && K->TurnY != K->Y) Points.push_back({double(K->X), double(K->TurnY), double(K->Z), false});
    }
    AddPath(View, Points, kObjectPathColour, TheOverlay.Paths);
  }
}

void TShowPreview::SceneStarted(int32_t Elapsed) { SceneStart = Elapsed; }

void TShowPreview::SceneAnimated(int32_t Elapsed) {
  // Every call, also a paused frame's again at the same time: a step at
  // the same time still takes a camera's overshoot up.
  if (Attached) Animated.push_back(Elapsed);
}

void TShowPreview::Attach() {
  Form.Workbench = this;
  Attached = true;
  Animated.clear();
  Form.DXTimer.OnTimer = [this](TDXTimer&, int32_t) { Frame(); };
  FpsStart = timeGetTime();
  UpdateOverlay();
}

void TShowPreview::LoadArchive(const std::vector<uint8_t>& Bytes, bool Quiet) {
  if (!Quiet) {
    LoadResourcesFromMemory(Form, Bytes.data(), Bytes.size());
    return;
  }
  // No loading window and no message boxes in the middle of the preview:
  // what the loader says goes to the overlay and standard error.
  const TLoadingViewFactory View = LoadingViewFactory();
  const TMessageHandler Messages = MessageHandler();
  std::vector<std::string> Said;
  SetLoadingViewFactory({});
  SetMessageHandler([&Said](const std::string&, const std::string& Text) { Said.push_back(Text); });
  LoadResourcesFromMemory(Form, Bytes.data(), Bytes.size());
  SetMessageHandler(Messages);
  SetLoadingViewFactory(View);
  if (!Said.empty()) Report(Said, DataTrouble);
}

// Takes the form's loaded data down and builds it again from Good. With
// KeepState the show goes on where it was: the scene's clock restarts at the
// time it first started, the revealed spots and shown children stay.
void TShowPreview::RebuildData(bool KeepState) {
  bool SpotsShown[45] = {};
  for (int I = 1; I <= 44; ++I) SpotsShown[I] = Form.Objects[I] != nullptr && Form.Objects[I]->Visible != 0;
  TSpotEntry Spots[44], Saved[44];
  std::copy(std::begin(Form.SpotTable), std::end(Form.SpotTable), Spots);
  std::copy(std::begin(Form.SavedSpots), std::end(Form.SavedSpots), Saved);
  const bool ChildrenShown = Form.ChildrenShown;

  // Engines out first: the scene's and the title's records are listed in them.
  for (Tvek3D** Engine : {&Form.TitleEngine, &Form.SceneEngine}) {
    (*Engine)->Clear();
    delete *Engine;
    *Engine = new Tvek3D(Form.FrameWidth, Form.FrameHeight, 32, 0, Form.FrameHeight - 1, 0, Form.FrameWidth - 1);
  }
  for (int I = 0; I <= 44; ++I) {
    if (Form.Objects[I] == nullptr) continue;
    FreeObjectArrays(*Form.Objects[I]);
    delete Form.Objects[I];
    Form.Objects[I] = nullptr;
  }
  Form.Scene.ResetScene();
  ReleaseLoadedResources();

  LoadArchive(Good, true);
  Form.FindChildObjects();
  Form.Scene.SetFocal(Form.SceneFocal);
  Form.SetUpTitle();
  if (!KeepState) return;

  std::copy(std::begin(Spots), std::end(Spots), Form.SpotTable);
  std::copy(std::begin(Saved), std::end(Saved), Form.SavedSpots);
  for (int I = 1; I <= 44; ++I) Form.Objects[I]->Visible = SpotsShown[I] ? 1 : 0;
  if (ChildrenShown) {
    for (int I = 45; I <= 48; ++I)
      if (Form.Objects[I] != nullptr) Form.Objects[I]->Visible = 1;
    Form.ChildrenShown = true;
  }
  if (Form.SceneStarted) {
    // The scene moves in steps, one per frame: the new one takes the same
    // steps as the old one did.
    Form.Scene.StartAnimation(SceneStart);
    Form.SceneEngine->Prepare(true, false);
    bool Running = false;
    for (const int32_t Time : Animated) Form.Scene.Animate(Time, Running);
    Form.SceneRunning = Running;
  }
}

// The form's timeline as at the first frame of the show.
void TShowPreview::ResetShowState() {
  Form.SceneStarted = false;
  SceneStart = 0;
  Form.Elapsed = 0;
  Form.SceneRunning = false;
  Form.Level = 0;
  Form.LogoStep = 0;
  Form.FadeOutMark = Form.FadeInMark = Form.LogoMark = 0;
  Form.SwingUpMark = Form.SwingDownMark = 0;
  Form.SwingUpSaved = Form.SwingDownSaved = false;
  Form.ChildrenShown = false;
  Animated.clear();
  Form.Frame->ClearBuffer();
  RebuildData(false);
}

void TShowPreview::Report(const std::vector<std::string>& Lines, std::vector<std::string>& Into) {
  for (const std::string& Line : Lines) std::fprintf(stderr, "kelvra: %s\n", Line.c_str());
  Into.insert(Into.end(), Lines.begin(), Lines.end());
}

std::vector<std::string> TShowPreview::Problem() const {
  std::vector<std::string> All = DataTrouble;
  All.insert(All.end(), SongTrouble.begin(), SongTrouble.end());
  return All;
}

// Plays the loaded module on the audio device from Position and Row.
void TShowPreview::PlayFrom(uint32_t Position, uint32_t Row) {
  if (MusicPlaying && !MIDASstopModule(PlayHandle)) MusicError();
  MIDASsetStartPosition(Position);
  MIDASsetStartRow(Row);
  PlayHandle = MIDASplayModule(ModuleHandle, 1);
  MIDASsetStartPosition(0);
  MIDASsetStartRow(0);
  if (PlayHandle == 0) MusicError();
  MusicPlaying = true;
  SongPosition = Position;
  SongRow = Row;
}

bool TShowPreview::ReloadSong(std::string& Error) {
  std::vector<uint8_t> Bytes;
  if (!ReadFile(Directory + "/" + kMusicFileName, Bytes)) {
    Error = std::string(kMusicFileName) + ": cannot be read";
    return false;
  }
  const MIDASmodule Fresh = MIDASloadModuleMemory(Bytes.data(), static_cast<uint32_t>(Bytes.size()));
  if (Fresh == 0) {
    Error = std::string(kMusicFileName) + ": " + MIDASgetErrorMessage(MIDASgetLastError());
    return false;
  }
  const uint32_t Position = SongPosition, Row = SongRow;
  if (MusicPlaying) {
    if (!MIDASstopModule(PlayHandle)) MusicError();
    MusicPlaying = false;
  }
  if (!MIDASfreeModule(ModuleHandle)) MusicError();
  ModuleHandle = Fresh;
  PlayFrom(Position, Row);
  return true;
}

bool TShowPreview::Reload(const std::set<std::string>& Changed) {
  bool Song = false, Data = false;
  for (const std::string& Name : Changed) (Name == kMusicFileName ? Song : Data) = true;
  bool Taken = true;
  if (Data) {
    DataTrouble.clear();
    const auto Start = std::chrono::steady_clock::now();
    TShowData Read = ReadShowData(Directory);
    if (Read.Ok) {
      const auto Packed = std::chrono::steady_clock::now();
      Good = std::move(Read.Archive);
      RebuildData(true);
      RememberScene();
      ++ReloadCount;
      const auto Ms = [](auto From, auto To) {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(To - From).count());
      };
      std::string Names;
      for (const std::string& Name : Changed) Names += (Names.empty() ? "" : ", ") + Name;
      std::fprintf(stderr, "kelvra: reloaded after a change to %s (read and checked in %ld ms, loaded in %ld ms)\n",
                   Names.c_str(), Ms(Start, Packed), Ms(Packed, std::chrono::steady_clock::now()));
    } else {
      Report(Read.Problem, DataTrouble);
      Report({"the show goes on with the last good data"}, DataTrouble);
      Taken = false;
    }
  }
  if (Song) {
    SongTrouble.clear();
    std::string Error;
    if (ReloadSong(Error)) {
      ++ReloadCount;
    } else {
      Report({Error, "the show goes on with the last good song"}, SongTrouble);
      Taken = false;
    }
  }
  // A paused show shows the new data at once.
  if (IsPaused) MakeFrame();
  return Taken;
}

// Runs the show on, neither presented nor heard, on a virtual clock until
// the song reaches Position; then plays on from there.
void TShowPreview::RunUpTo(uint32_t Position) {
  if (SongPosition < Position) {
    const uint32_t From = SongPosition, FromRow = SongRow;
    if (MusicPlaying) {
      if (!MIDASstopModule(PlayHandle)) MusicError();
      MusicPlaying = false;
    }
    MIDASsetPaused(0);
    if (!OfflineMusic) {
      MIDASstopBackgroundPlay();
      MIDASsetOfflineMode(1);
      if (!MIDASstartBackgroundPlay(0)) MusicError();
    }
    PlayFrom(From, FromRow);

    const uint32_t Base = timeGetTime();
    uint32_t Clock = Base;
    const TClock OwnClock = CurrentClock();
    Form.LastTick = Base;
    SetClock([&Clock] { return Clock; });
    const TWindowHandle Window = Form.Frame->WindowDC;
    Form.Frame->WindowDC = nullptr;
    IsRunningUp = true;
    std::vector<int16_t> Sound(2 * (MIDASofflineRate / kRunUpFps + 1));
    // An hour of song is as far as a run-up goes.
    for (int64_t K = 0; K < int64_t{3600} * kRunUpFps && !Form.Closed(); ++K) {
      Clock = Base + static_cast<uint32_t>(CaptureFrameMs(K, kRunUpFps));
      Form.DXTimerTimer(Form.DXTimer, 0);
      if (SongPosition >= Position) break;
      const int64_t Span = CaptureSoundFrames(K + 1, kRunUpFps) - CaptureSoundFrames(K, kRunUpFps);
      if (!MIDASrenderOffline(PlayHandle, Sound.data(), static_cast<uint32_t>(Span))) MusicError();
    }
    IsRunningUp = false;
    Form.Frame->WindowDC = Window;
    SetClock(OwnClock);
    if (!MIDASstopModule(PlayHandle)) MusicError();
    MusicPlaying = false;
    if (!OfflineMusic) {
      MIDASstopBackgroundPlay();
      MIDASsetOfflineMode(0);
      if (!MIDASstartBackgroundPlay(0)) MusicError();
    }
    MIDASsetPaused(IsPaused ? 1 : 0);
  }
  PlayFrom(Position, 0);
  // The clock goes on from the run-up's time.
  Form.LastTick = timeGetTime();
}

void TShowPreview::SeekTo(uint32_t Position) {
  Position = std::min(Position, kLastPosition);
  if (Position <= SongPosition) {
    ResetShowState();
    SongPosition = SongRow = 0;
  }
  RunUpTo(Position);
  MakeFrame();
}

void TShowPreview::SetPaused(bool Pause) {
  IsPaused = Pause;
  MIDASsetPaused(Pause ? 1 : 0);
  // The show's clock stands still while paused.
  Form.LastTick = timeGetTime();
}

void TShowPreview::Key(uint16_t K, TShiftState Shift) {
  ShiftHeld = K == VK_SHIFT || (Shift & ssShift) != 0;
  if ((Shift & ssCtrl) != 0) {
    if (K == 'Z') {
      if ((Shift & ssShift) != 0)
        RedoEdit();
      else
        UndoEdit();
    }
    UpdateOverlay();
    return;
  }
  switch (K) {
    case VK_SPACE: SetPaused(!IsPaused); break;
    case VK_LEFT: SeekTo(SongPosition == 0 ? 0 : SongPosition - 1); break;
    case VK_RIGHT: SeekTo(SongPosition + 1); break;
    case VK_HOME: SeekTo(0); break;
    case VK_TAB: ShowOverlay = !ShowOverlay; break;
    case 'F': SetFreeCamera(!Free); break;
    case 'K': KeyCamera(); break;
    case 'L': MarkLoop(); break;
    case 'P':
      ShowPaths = !ShowPaths;
      if (IsPaused) Form.PresentFrame();
      break;
    case 'H':
    case VK_F1: ShowHelp = !ShowHelp; break;
    case 'W':
    case 'A':
    case 'S':
    case 'D':
    case 'Q':
    case 'E': Held.insert(K); break;
    default: break;
  }
  UpdateOverlay();
}

void TShowPreview::KeyUp(uint16_t K, TShiftState Shift) {
  if (!Attached) return;
  Held.erase(K);
  ShiftHeld = K != VK_SHIFT && (Shift & ssShift) != 0;
}

void TShowPreview::MouseMove(int32_t X, int32_t Y, int32_t MoveX, int32_t MoveY, uint32_t Buttons) {
  if (!Attached) return;
  if (Dragging) {
    double Dx = 0, Dz = 0;
    if (DragWay(X, Y, Dx, Dz)) DragX = Dx, DragZ = Dz;
    UpdateOverlay();
    return;
  }
  if (!Free || Buttons == 0) return;
  Camera.Look(MoveX, MoveY);
  Looked = true;
}

TSceneObject* TShowPreview::ObjectAt(int Index) const {
  TSceneObject* O = Form.Scene.FirstObject;
  for (int I = 0; I < Index && O != nullptr; ++I) O = O->Next;
  return Index >= 0 ? O : nullptr;
}

bool TShowPreview::DragWay(int32_t X, int32_t Y, double& Dx, double& Dz) const {
  const TViewProjection Projection(DragView, Form.FrameWidth, Form.FrameHeight);
  double Px = 0, Pz = 0;
  if (!Projection.OnLevelPlane(X, Y, DragPlaneY, Px, Pz)) return false;
  Dx = Px - DragFromX;
  Dz = Pz - DragFromZ;
  return true;
}

// A left click on an object in the scene selects it and starts its drag on
// the level plane through its place; a click elsewhere lets the free
// camera look around.
void TShowPreview::MouseDown(int32_t X, int32_t Y, uint32_t Button) {
  if (!Attached || Button != 1 || !Form.SceneStarted || SongPosition < kFirstScenePosition ||
      SongPosition > kLastScenePosition)
    return;
  DragView = Form.SceneEngine->View;  // the view the frame was drawn from
  const TViewProjection Projection(DragView, Form.FrameWidth, Form.FrameHeight);
  TSceneObject* Picked = PickObject(Form.Scene, Projection, X, Y);
  if (Picked == nullptr) return;
  Selected = 0;
  for (TSceneObject* O = Form.Scene.FirstObject; O != Picked; O = O->Next) ++Selected;
  DragPlaneY = Picked->Model->PosY;
  Dragging = Projection.OnLevelPlane(X, Y, DragPlaneY, DragFromX, DragFromZ);
  DragX = DragZ = 0;
  Say("object " + std::to_string(Selected + 1) + ": " + Picked->Name, false);
}

void TShowPreview::MouseUp(int32_t X, int32_t Y, uint32_t Button) {
  if (!Attached || Button != 1 || !Dragging) return;
  Dragging = false;
  double Dx = DragX, Dz = DragZ;
  DragWay(X, Y, Dx, Dz);
  const int32_t MoveX = static_cast<int32_t>(std::lrint(Dx)), MoveZ = static_cast<int32_t>(std::lrint(Dz));
  TSceneObject* O = ObjectAt(Selected);
  if (O == nullptr || (MoveX == 0 && MoveZ == 0)) {
    UpdateOverlay();
    return;
  }
  std::string Before;
  if (!SceneToEdit(Before)) return;
  // Until the object's track goes on to its second key it stands at its
  // base moved as the first key moves it: the base moves. From then on it
  // stands where the key playing (or the last one played) puts it: in that
  // key's turn the key moves; in its travel the key and the next one move
  // together, so the whole stretch moves with the object (and the next
  // stretch starts from the moved key).
  int Key = -1;
  int32_t FromX = O->BaseX, FromZ = O->BaseZ;
  bool Rest = false;  // the next key moves too
  const TSceneKey* Playing = O->CurrentKey != nullptr ? O->CurrentKey : O->LastKey;
  if (Playing != nullptr && Playing != O->FirstKey) {
    Key = 0;
    for (TSceneKey* K = O->FirstKey; K != Playing; K = K->Next) ++Key;
    FromX = Playing->X;
    FromZ = Playing->Z;
    Rest = O->CurrentKey != nullptr && Playing->Next != nullptr && O->Track.TurnElapsed >= O->KeyTurnTime;
  }
  std::string After = Before, Error;
  const int32_t ToX = static_cast<int32_t>(static_cast<uint32_t>(FromX) + static_cast<uint32_t>(MoveX));
  const int32_t ToZ = static_cast<int32_t>(static_cast<uint32_t>(FromZ) + static_cast<uint32_t>(MoveZ));
  const auto Moved = [](int32_t From, int32_t By) {
    return static_cast<int32_t>(static_cast<uint32_t>(From) + static_cast<uint32_t>(By));
  };
  if (!SetObjectGroundPlace(After, static_cast<size_t>(Selected), Key, ToX, ToZ, Error) ||
      (Rest && !SetObjectGroundPlace(After, static_cast<size_t>(Selected), Key + 1, Moved(Playing->Next->X, MoveX),
                                     Moved(Playing->Next->Z, MoveZ), Error))) {
    Say(Error, true);
    return;
  }
  WriteEdit(Before, After,
            O->Name + (Key < 0 ? " base" : " key " + std::to_string(Key + 1) + (Rest ? " and the next" : "")) +
                " moved to x " + std::to_string(ToX) +
                ", z " + std::to_string(ToZ));
}

void TShowPreview::ChooseView(TCameraView& View) {
  if (Free) View = Camera.View(View.Focal);
}

void TShowPreview::SetFreeCamera(bool On) {
  if (On && (!Form.SceneStarted || SongPosition < kFirstScenePosition || SongPosition > kLastScenePosition)) {
    Say("the free camera flies in the scene part (order positions 03 to 12)", true);
    return;
  }
  Free = On;
  Held.clear();
  if (On) {
    Camera.StartAt(Form.Scene.CameraView);
    LastFly = timeGetTime();
    Say("free camera: H shows its keys", false);
  } else {
    Say("back on the flight", false);
  }
  if (IsPaused) MakeFrame();
}

void TShowPreview::MarkLoop() {
  if (LoopOn || LoopStart >= 0) {
    if (LoopOn || static_cast<uint32_t>(LoopStart) > std::min(SongPosition, kLastScenePosition)) {
      LoopOn = false;
      LoopStart = -1;
      Say("loop off", false);
      return;
    }
    // The end part plays on to the show's end: a loop ends in the scene.
    LoopEnd = std::min(SongPosition, kLastScenePosition);
    LoopOn = true;
    Say("loop over positions " + TwoDigits(static_cast<uint32_t>(LoopStart)) + " to " + TwoDigits(LoopEnd), false);
    return;
  }
  if (SongPosition > kLastScenePosition) {
    Say("a loop starts at position 12 at the latest", true);
    return;
  }
  LoopStart = static_cast<int>(SongPosition);
  Say("loop from position " + TwoDigits(SongPosition) + ": L again at its last position", false);
}

bool TShowPreview::Fly(uint32_t Now) {
  const uint32_t Ms = std::min(Now - LastFly, kLongestFlyMs);
  LastFly = Now;
  const bool Turned = Looked;
  Looked = false;
  if (!Free) return false;
  const auto Axis = [this](uint16_t Plus, uint16_t Minus) { return int(Held.count(Plus)) - int(Held.count(Minus)); };
  const int Forward = Axis('W', 'S'), Right = Axis('D', 'A'), Up = Axis('E', 'Q');
  if ((Forward == 0 && Right == 0 && Up == 0) || Ms == 0) return Turned;
  Camera.Move(Forward, Right, Up, Ms, ShiftHeld);
  return true;
}

// The rule for a camera key at the flight's moment, from where the flight's
// current camera is:
//  - in its turn (it stands turning) or at its very start: that camera takes
//    the free camera's position and angles;
//  - in its travel toward the next camera: a new camera is inserted there,
//    the current one's travel ends at this moment and the new one travels
//    the rest of it, so every later moment keeps its time;
//  - at the very end of its travel: the next camera takes them;
//  - in the last camera's travel (a pause where it stands): it takes them.
bool TShowPreview::KeyCamera() {
  if (!Free) {
    Say("K keys the flight's camera from the free camera: press F first", true);
    return false;
  }
  ::Scene& S = Form.Scene;
  if (!Form.SceneStarted || SongPosition < kFirstScenePosition || SongPosition > kLastScenePosition ||
      S.FirstCamera == nullptr) {
    Say("cameras are keyed in the scene part (order positions 03 to 12)", true);
    return false;
  }
  if (S.CurrentCamera == nullptr) {
    Say("the flight is past its last camera: go back to a moment of its flight", true);
    return false;
  }
  std::string Before;
  if (!SceneToEdit(Before)) return false;

  size_t Index = 0;
  for (const TSceneCamera* C = S.FirstCamera; C != S.CurrentCamera; C = C->Next) ++Index;
  const TSceneCamera& C = *S.CurrentCamera;
  const TCameraPlace Place = Camera.Place();
  const uint32_t Travelled = S.CameraTrack.TravelElapsed;
  const bool Turning = S.CameraTrack.TurnElapsed < C.TurnTime;
  std::string After = Before, Error, Done;
  bool Ok = false;
  if (Turning || Travelled == 0 || C.Next == nullptr) {
    Ok = SetCameraPlace(After, Index, Place, Error);
    Done = "camera " + std::to_string(Index + 1) + " set: " + C.Name;
  } else if (Travelled >= C.TravelTime) {
    Ok = SetCameraPlace(After, Index + 1, Place, Error);
    Done = "camera " + std::to_string(Index + 2) + " set: " + C.Next->Name;
  } else {
    const uint32_t Moment = static_cast<uint32_t>(Form.Elapsed) - static_cast<uint32_t>(SceneStart);
    // Names have room for 20 characters: past about 2.7 hours, seconds.
    std::string Name = "Camera at " + std::to_string(Moment) + " ms";
    if (Name.size() > kNameCapacity) Name = "Camera at " + std::to_string(Moment / 1000) + " s";
    Ok = InsertCameraInTravel(After, Index, Travelled, Place, Name, Error);
    Done = "camera " + std::to_string(Index + 2) + " inserted: " + Name;
  }
  if (!Ok) {
    Say(Error, true);
    return false;
  }
  // What the file holds is what the free camera shows from now on.
  Camera.SnapTo(Place);
  return WriteEdit(Before, After, Done);
}

bool TShowPreview::SceneToEdit(std::string& Before) {
  const std::string Path = Directory + "/" + kSceneText;
  if (!TSceneEdits::ReadText(Path, Before)) {
    Say(std::string(kSceneText) + " is not in the folder (kelvra-archive extract writes one)", true);
    return false;
  }
  if (IsFile(Directory + "/" + EntryFileName(kResourceCount))) {
    Say(EntryFileName(kResourceCount) + " is beside " + kSceneText + " and would be packed, not the edit: remove it",
        true);
    return false;
  }
  if (Before != LoadedScene) {
    Say(std::string(kSceneText) + " changed since it was loaded: edit again once it has reloaded", true);
    return false;
  }
  return true;
}

bool TShowPreview::WriteEdit(const std::string& Before, const std::string& After, const std::string& Done) {
  std::string Error;
  if (!Edits.Apply(Before, After, Error)) {
    Say(Error, true);
    return false;
  }
  TakeOwnEdit();
  Say(Done, false);
  return true;
}

// The file was written by the preview itself: it is taken up at once, and
// the watcher does not report it again.
void TShowPreview::TakeOwnEdit() {
  Watcher->Forget(kSceneText, timeGetTime());
  Reload({kSceneText});
}

bool TShowPreview::UndoEdit() {
  std::string Error;
  if (!Edits.Undo(Error)) {
    Say(Error, true);
    return false;
  }
  TakeOwnEdit();
  Say("undone (" + std::to_string(Edits.Undoable()) + " more to undo, " + std::to_string(Edits.Redoable()) +
          " to redo)",
      false);
  return true;
}

bool TShowPreview::RedoEdit() {
  std::string Error;
  if (!Edits.Redo(Error)) {
    Say(Error, true);
    return false;
  }
  TakeOwnEdit();
  Say("redone (" + std::to_string(Edits.Redoable()) + " more to redo)", false);
  return true;
}

void TShowPreview::Say(const std::string& Text, bool Trouble) {
  std::fprintf(stderr, "kelvra: %s\n", Text.c_str());
  NoticeText = Text;
  NoticeTrouble = Trouble;
  UpdateOverlay();
}

void TShowPreview::MakeFrame() {
  if (IsPaused) Form.LastTick = timeGetTime();
  UpdateOverlay();
  Form.DXTimerTimer(Form.DXTimer, 0);
}

std::vector<std::string> TShowPreview::StatusLines() const {
  const int32_t Ms = Form.Elapsed;
  const int32_t Seconds = Ms / 1000;
  std::string Clock = TwoDigits(static_cast<uint32_t>(Seconds / 60)) + ":" +
                      TwoDigits(static_cast<uint32_t>(Seconds % 60)) + "." + std::to_string((Ms % 1000) / 100);
  std::vector<std::string> Lines = {"POS " + TwoDigits(SongPosition) + "  ROW " + TwoDigits(SongRow) + "  " +
                                         CapturePartName(SongPosition) + (IsPaused ? "  PAUSED" : ""),
                                     "CLOCK " + Clock + "  " + std::to_string(Fps) + " FPS"};
  if (Free) {
    const TCameraPlace P = Camera.Place();
    const auto S = [](int32_t V) { return std::to_string(V); };
    Lines.push_back("FREE CAMERA X " + S(P.X) + " Y " + S(P.Y) + " Z " + S(P.Z) + " UNITS");
    Lines.push_back("ANGLES Z " + S(P.AngleZ) + " Y " + S(P.AngleY) + " X " + S(P.AngleX) + " DEGREES");
  }
  if (const TSceneObject* O = ObjectAt(Selected)) {
    std::string Line = "OBJECT " + std::to_string(Selected + 1) + " " + O->Name;
    if (Dragging)
      Line += " MOVED X " + std::to_string(std::lrint(DragX)) + " Z " + std::to_string(std::lrint(DragZ));
    Lines.push_back(Line);
  }
  return Lines;
}

void TShowPreview::UpdateOverlay() {
  TheOverlay.Lines.clear();
  TheOverlay.Alerts.clear();
  if (ShowHelp) {
    // The keys alone: with the status they would not fit a small frame.
    TheOverlay.Lines = PreviewKeys();
  } else if (ShowOverlay) {
    TheOverlay.Lines = StatusLines();
    if (LoopOn) TheOverlay.Lines.push_back("LOOP " + TwoDigits(uint32_t(LoopStart)) + " TO " + TwoDigits(LoopEnd));
    if (!NoticeText.empty() && !NoticeTrouble) TheOverlay.Lines.push_back(NoticeText);
  }
  const std::vector<std::string> Trouble = Problem();
  for (size_t I = 0; I < Trouble.size() && I < kShownProblemLines; ++I) TheOverlay.Alerts.push_back(Trouble[I]);
  if (NoticeTrouble && !NoticeText.empty()) TheOverlay.Alerts.push_back(NoticeText);
}

void TShowPreview::Frame() {
  std::set<std::string> Changed;
  const uint32_t Now = timeGetTime();
  if (Watcher->Poll(Now, Changed)) Reload(Changed);
  const bool Flown = Fly(Now);

  ++FpsFrames;
  if (Now - FpsStart >= 1000) {
    Fps = static_cast<int>(static_cast<int64_t>(FpsFrames) * 1000 / (Now - FpsStart));
    FpsFrames = 0;
    FpsStart = Now;
  }
  UpdateOverlay();
  if (IsPaused) {
    Form.LastTick = Now;
    // The free camera moved: the same moment again, seen from it.
    if (Flown && Form.SceneStarted)
      Form.DXTimerTimer(Form.DXTimer, 0);
    else
      Form.PresentFrame();
    return;
  }
  Form.DXTimerTimer(Form.DXTimer, 0);
  // Past the loop's last position: back to its first, run up in step with
  // the song as a seek is.
  if (LoopOn && SongPosition > LoopEnd && !Form.Closed()) SeekTo(static_cast<uint32_t>(LoopStart));
}

// The show's timeline. The frame timer calls DXTimerTimer as often as the
// message loop allows; each call makes one frame. The song's order position
// chooses the part (title, scene, end), its row the cues inside the part, and
// Elapsed, the milliseconds since the music started, drives every motion and
// fade. Marks are Elapsed values taken by the cue before a fade; the time
// since a mark is an unsigned 32-bit difference.
#include <algorithm>
#include <cstdio>

#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/MidasPlayer.h"

namespace {

// The scene's four child objects, hidden until position 12, and the entries
// of Objects they go to (45 + their index here).
constexpr const char* kChildNames[4] = {"CHILD BODY", "CHILD HEAD", "CHILD SHORT", "CHILD CUBE"};
constexpr int kFirstChild = 45;

// Clears Busy however the frame is left, also when an error thrown inside
// it goes on to the toolkit.
class TBusyFrame {
 public:
  explicit TBusyFrame(bool& Busy) : Busy(Busy) { Busy = true; }
  ~TBusyFrame() { Busy = false; }
  TBusyFrame(const TBusyFrame&) = delete;
  TBusyFrame& operator=(const TBusyFrame&) = delete;

 private:
  bool& Busy;
};

}  // namespace

void TfrmKelvra::DXTimerTimer(TDXTimer& /*Sender*/, int32_t /*LagCount*/) {
  if (Busy) return;
  ThisTick = timeGetTime();
  Elapsed = static_cast<int32_t>(static_cast<uint32_t>(Elapsed) + (ThisTick - LastTick));
  LastTick = ThisTick;
  const TBusyFrame frame(Busy);

  // The one reading of the music's position for this frame.
  UpdateMusicStatus();
  if (SongPosition < 3) {
    TitleFrame();
  } else if (SongPosition <= 12) {
    SceneFrame();
  } else if (SongPosition == 13) {
    EndFrame();
  } else if (SongPosition == 14) {
    Close();
  }
  // Above 14 nothing is drawn: the last frame is shown again.
  PresentFrame();
}

void TfrmKelvra::SceneFrame() {
  const uint32_t position = SongPosition;
  const uint32_t row = SongRow;

  // The scene's clock starts at the first frame of the scene part, whatever
  // position that is.
  if (!SceneStarted) {
    Scene.StartAnimation(Elapsed);
    if (Workbench != nullptr) Workbench->SceneStarted(Elapsed);
    SceneEngine->Prepare(true, false);
    SceneStarted = true;
  }
  Frame->ClearBuffer();

  // Overlays under the 3D picture.
  switch (position) {
    case 3:
      if (row < 12) {
        FadeInMark = Elapsed;
      } else {
        LogoStep = static_cast<int32_t>(std::min<uint32_t>(MsSince(Elapsed, FadeInMark) / 4, 255));
        FadeLogo(LogoOffset);
      }
      FadeOutMark = Elapsed;
      break;
    case 4:
      if (row < 8) {
        const uint32_t down = MsSince(Elapsed, FadeOutMark) / 2;
        LogoStep = down >= 255 ? 0 : static_cast<int32_t>(255 - down);
        FadeLogo(LogoOffset);
      }
      break;
    case 10:
      CopyCornerPicture(2);
      break;
    case 11:
      CopyCornerPicture(row < 32 ? 3 : 4);
      LogoMark = Elapsed;
      break;
    case 12:
      if (row < 52) {
        LogoMark = Elapsed;
      } else {
        // At the frame's top-left corner, not at LogoOffset.
        LogoStep = static_cast<int32_t>(std::min<uint32_t>(MsSince(Elapsed, LogoMark) / 4, 255));
        FadeLogo(0);
      }
      break;
    default:
      break;
  }

  // The position alone ends the show, so SceneRunning is not looked at.
  Scene.Animate(Elapsed, SceneRunning);
  SceneEngine->View = Scene.CameraView;
  if (Workbench != nullptr) {
    Workbench->SceneAnimated(Elapsed);
    Workbench->ChooseView(SceneEngine->View);
  }
  if (Workbench == nullptr || !Workbench->RunningUp()) SceneEngine->Render();

  // Cues over the 3D picture.
  switch (position) {
    case 9:
      FadeInMark = Elapsed;  // the fade-in of position 10 starts here
      break;
    case 10:
      FadeInWindows(false);
      break;
    case 11:
      FadeInWindows(true);
      break;
    case 12:
      FadeInWindows(false);
      if (row >= 16 && !ChildrenShown) {
        for (int i = kFirstChild; i < kFirstChild + 4; ++i)
          if (Objects[i] != nullptr) Objects[i]->Visible = 1;
        ChildrenShown = true;
      }
      break;
    default:
      break;
  }
}

// The logo (220 x 60, enlarged OverlayScale times) one LogoStep nearer its
// picture, its first pixel at byte Offset.
void TfrmKelvra::FadeLogo(int32_t Offset) {
  const int32_t k = OverlayScale;
  Frame->FadeRectToward(static_cast<uint8_t>(LogoStep), 60 * k, 220 * k, Offset, 0, OverlayImage(1, 220, 60));
}

// A 100 x 50 picture of Images, enlarged OverlayScale times, at the frame's
// top-left corner.
void TfrmKelvra::CopyCornerPicture(int Index) {
  const int32_t k = OverlayScale;
  Frame->CopyRect(50 * k, 100 * k, 0, 0, OverlayImage(Index, 100, 50));
}

// The fade windows are rows 0..15 and, in the second half of a picture's
// time (SecondHalf), rows 32..47. Outside them the frame is shown unchanged
// and the mark follows the clock, so the next window, at this position or
// the next one, fades in from black from its own first frame. (Without the
// mark at rows 32 and later of position 10, the fade of position 11 would
// start from a mark two windows old and show the frame at once at full
// brightness.)
void TfrmKelvra::FadeInWindows(bool SecondHalf) {
  const uint32_t row = SongRow;
  if (row < 16 || (SecondHalf && row >= 32 && row < 48)) {
    FadeInStep();
  } else {
    FadeInMark = Elapsed;
    Level = 0;
  }
}

void TfrmKelvra::FadeInStep() {
  if (Level >= 128) {
    FadeInMark = Elapsed;
    return;
  }
  Level = static_cast<int32_t>(std::min<uint32_t>(MsSince(Elapsed, FadeInMark) / 16, 128));
  Frame->ApplyLevel(static_cast<uint8_t>(Level), FrameBuffer);
}

void TfrmKelvra::EndFrame() {
  if (SongRow < 4) {
    // Nothing drawn: the last scene frame is presented again.
    FadeOutMark = Elapsed;
    return;
  }
  Frame->FillBuffer(0xFFFFFFFFu);
  const int32_t k = OverlayScale;
  Frame->CopyRect(200 * k, 320 * k, CentredOffset, 0, OverlayImage(0, 320, 200));
  FadeOutStep();
}

void TfrmKelvra::FadeOutStep() {
  const uint32_t down = MsSince(Elapsed, FadeOutMark) / 14;
  Level = down >= 128 ? 0 : static_cast<int32_t>(128 - down);
  Frame->ApplyLevel(static_cast<uint8_t>(Level), FrameBuffer);
}

void TfrmKelvra::FindChildObjects() {
  for (int i = 0; i < 4; ++i) Objects[kFirstChild + i] = nullptr;
  for (TSceneObject* object = Scene.FirstObject; object != nullptr; object = object->Next) {
    const std::string name = UpperCase(object->Name);
    for (int i = 0; i < 4; ++i)
      if (name == kChildNames[i] && object->Model != nullptr) Objects[kFirstChild + i] = object->Model;
  }
  // The show needs all four; one that the scene lacks is left out, and
  // nothing later touches its entry.
  for (int i = 0; i < 4; ++i) {
    T3DObject* child = Objects[kFirstChild + i];
    if (child != nullptr)
      child->Visible = 0;
    else
      std::fprintf(stderr, "kelvra: the scene has no object named \"%s\"; the show goes on without it\n",
                   kChildNames[i]);
  }
  ChildrenShown = false;
}

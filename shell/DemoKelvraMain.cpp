/*
 * Runs the show's main form. Construction asks the start menu for a size and window mode and
 * derives the focal lengths and the enlarged 2D layout from them. SetUp then makes the frame
 * buffer and two 3D engines, loads data from the archive or the workbench, and ends by switching
 * the display and starting the music and timer. Keys and mouse go to the workbench when one is
 * set. Destruction releases the display objects once, and then the title's records.
 */
#include "shell/DemoKelvraMain.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>

#include "display/vekDDraw.h"
#include "raster/vekPolyFiller.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/LoadResources.h"
#include "shell/MidasPlayer.h"

// The rows follow the start menu's five items in order, and FormCreate indexes them by the menu's
// answer 0 to 4.
const TResolution kResolutions[5] = {
    {320, 200, 160, 200}, {320, 240, 200, 240}, {512, 384, 350, 390}, {640, 400, 350, 410}, {640, 480, 400, 480}};
// Kept when the menu answers neither a row nor an allowed size of its own.
const TResolution kDefaultResolution = {320, 200, 200, 200};
const char* const kMusicFileName = "Kelvra.xm";

namespace {

// False when stat fails or the name is a directory.
bool FileExists(const char* Name) {
  struct stat info;
  return stat(Name, &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

int32_t CentredOffsetFor(int32_t FrameWidth, int32_t FrameHeight) {
  // At four bytes a pixel, 640x480 gives 140 rows of 2560 bytes plus 160 pixels, 359040.
  return ((FrameHeight - 200) / 2) * FrameWidth * 4 + ((FrameWidth - 320) / 2) * 4;
}

// On a frame 640 wide this is 76800 plus 210 pixels of 4 bytes, 77640.
int32_t LogoOffsetFor(int32_t FrameWidth) { return 30 * FrameWidth * 4 + ((FrameWidth - 220) / 2) * 4; }


namespace {

// Focal is the value of 640x480; the products stay far inside 32 bits for
// every allowed size.
int32_t FocalFor(int32_t Focal, int32_t Width, int32_t Height) {
  // Scene focal 400 on 1920x1080 scales by height: 400 x 1080 / 480 = 900.
  if (Width * 3 >= Height * 4) return Focal * Height / 480;
  return Focal * Width / 640;
}

}  // namespace

TResolution ResolutionFor(int32_t Width, int32_t Height) {
  for (const TResolution& row : kResolutions)
    if (row.FrameWidth == Width && row.FrameHeight == Height) return row;
  const TResolution& reference = kResolutions[4];
  // The title's backdrop reaches a little beyond 4:3 on every side, but not
  // to the sides of a frame more than about twice as wide as high, nor to
  // the top and bottom of one narrower than about 0.9 : 1. There the title
  // comes nearer, to fill the frame, but never so near that its swinging
  // spots (about two thirds of the 4:3 part's width and height) leave it.
  const int32_t title = FocalFor(reference.TitleFocal, Width, Height);
  // On 2560x1080 the title focal is 1080 and the filling is min(1408, 1485) = 1408, so 1408 is
  // used. On 600x800 the title focal is 450 and the filling is min(560, 630) = 560.
  const int32_t filling =
      Width * 3 >= Height * 4 ? std::min(Width * 11 / 20, Height * 11 / 8) : std::min(Height * 7 / 10, Width * 21 / 20);
  return {Width, Height, FocalFor(reference.SceneFocal, Width, Height), std::max(title, filling)};
}

int32_t OverlayScaleFor(int32_t Width, int32_t Height) {
  // min(Width / 640, Height / 480) = min(3 Width, 4 Height) / 1920.
  const int32_t span = std::min(Width * 3, Height * 4);
  // Adding 960 rounds to the nearest whole number. 1920x1080 gives a span of 4320 and (4320 + 960)
  // / 1920 = 2; 320x200 gives 0, which is raised to 1.
  return std::max((span + 960) / 1920, 1);
}

int32_t LayoutTopFor(int32_t Width, int32_t Height) {
  if (Width * 3 >= Height * 4) return 0;
  // On 600x800: (800 - 450) / 2 = 175.
  return (Height - Width * 3 / 4) / 2;
}

int32_t CentredOffsetFor(int32_t FrameWidth, int32_t FrameHeight, int32_t Scale) {
  return ((FrameHeight - 200 * Scale) / 2) * FrameWidth * 4 + ((FrameWidth - 320 * Scale) / 2) * 4;
}

int32_t LogoOffsetFor(int32_t FrameWidth, int32_t FrameHeight, int32_t Scale) {
  const int32_t top = LayoutTopFor(FrameWidth, FrameHeight) + 30 * Scale;
  return top * FrameWidth * 4 + ((FrameWidth - 220 * Scale) / 2) * 4;
}

// Enlarged copies are cached per index and keyed on the source pointer, so a picture that is
// loaded anew is enlarged again on its next use. The returned pointer lives until that index's
// copy is remade.
const uint32_t* TfrmKelvra::OverlayImage(int Index, int32_t Width, int32_t Height) {
  const uint32_t* source = Images[Index];
  if (OverlayScale == 1 || source == nullptr) return source;
  TEnlarged& copy = EnlargedImages[Index];
  if (copy.Source != source) {
    copy.Source = source;
    copy.Pixels = EnlargeImage(source, Width, Height, OverlayScale);
  }
  return copy.Pixels.data();
}

const uint8_t* TfrmKelvra::OverlaySprite() {
  if (OverlayScale == 1 || Sprite == nullptr) return Sprite;
  // The same caching as OverlayImage, keyed on the sprite pointer.
  if (EnlargedSprite.Source != Sprite) {
    EnlargedSprite.Source = Sprite;
    EnlargedSprite.Pixels = EnlargeSprite(Sprite, OverlayScale);
  }
  return reinterpret_cast<const uint8_t*>(EnlargedSprite.Pixels.data());
}

// Window must exist before FormCreate sets its border and size. The timer stays off until
// FinishSetUp finds the music.
TfrmKelvra::TfrmKelvra() : Window(CreateFormWindow()) {
  DXTimer.Enabled = false;
  DXTimer.Interval = 0;
  DXTimer.ActiveOnly = true;
  DXTimer.OnTimer = [this](TDXTimer& Sender, int32_t LagCount) { DXTimerTimer(Sender, LagCount); };
  FormCreate();
}

TfrmKelvra::~TfrmKelvra() {
  FormDestroy();
  // The title's records belong to the form and outlive the engine that
  // listed them; they go with the form, at the very end.
  for (int i = 0; i <= 44; ++i) {
    // Each filled slot from 0 to 44 has its arrays freed before its record is deleted.
    if (Objects[i] == nullptr) continue;
    FreeObjectArrays(*Objects[i]);
    delete Objects[i];
    Objects[i] = nullptr;
  }
}

void TfrmKelvra::FormCreate() {
  Busy = false;
  FullScreen = true;
  FrameWidth = kDefaultResolution.FrameWidth;
  FrameHeight = kDefaultResolution.FrameHeight;
  SceneFocal = kDefaultResolution.SceneFocal;
  TitleFocal = kDefaultResolution.TitleFocal;
  Elapsed = 0;

  int32_t index = 0;
  if (!RunStartMenu(index, FullScreen, OwnWidth, OwnHeight)) Halt(255);

  Window->SetBorderStyle(FullScreen ? TBorderStyle::None : TBorderStyle::Single);
  // An index beyond the table, or an own size outside the bounds, keeps the defaults. Only an
  // accepted own size sets TitleClears.
  if (index >= 0 && index <= 4) {
    FrameWidth = kResolutions[index].FrameWidth;
    FrameHeight = kResolutions[index].FrameHeight;
    SceneFocal = kResolutions[index].SceneFocal;
    TitleFocal = kResolutions[index].TitleFocal;
  } else if (index == kOwnSizeIndex && FrameSizeAllowed(OwnWidth, OwnHeight)) {
    const TResolution own = ResolutionFor(OwnWidth, OwnHeight);
    FrameWidth = own.FrameWidth;
    FrameHeight = own.FrameHeight;
    SceneFocal = own.SceneFocal;
    TitleFocal = own.TitleFocal;
    TitleClears = true;
  }
  Window->SetOuterSize(FrameWidth, FrameHeight);
  // OverlayScale must be set before the two offsets, because they use it.
  OverlayScale = OverlayScaleFor(FrameWidth, FrameHeight);
  CentredOffset = CentredOffsetFor(FrameWidth, FrameHeight, OverlayScale);
  LogoOffset = LogoOffsetFor(FrameWidth, FrameHeight, OverlayScale);
}

void TfrmKelvra::SetUp() {
  StartSetUp();
  while (!ContinueSetUp()) {
  }
}

void TfrmKelvra::StartSetUp() {
  // A DIB error ends the process with code 1.
  Frame = new TvekDIB(Handle(), FrameWidth, FrameHeight, 32);
  if (Frame->ErrorCode != 0) {
    ShowMessage("DIB screen create error! Code: " + std::to_string(Frame->ErrorCode));
    Halt(1);
  }
  Window->SetClientSize(FrameWidth, FrameHeight);

  TitleEngine = new Tvek3D(FrameWidth, FrameHeight, 32, 0, FrameHeight - 1, 0, FrameWidth - 1);
  SceneEngine = new Tvek3D(FrameWidth, FrameHeight, 32, 0, FrameHeight - 1, 0, FrameWidth - 1);
  SetTargetBuffer(ScreenBuffer);

  Scene.ResetScene();
  // ContinueSetUp does its work only once; later calls return true at once. The archive loader is
  // made only when no workbench is set.
  SetUpPending = true;
  if (Workbench == nullptr) {
    Loader = std::make_unique<TResourceLoader>(*this);
    Loader->Open();
  }
}

bool TfrmKelvra::ContinueSetUp() {
  if (!SetUpPending) return true;
  if (Loader) {
    // False means entries remain to be read; the loader is dropped before FinishSetUp.
    if (!Loader->Step()) return false;
    Loader.reset();
  } else if (Workbench != nullptr) {
    Workbench->LoadData(*this);
  }
  SetUpPending = false;
  FinishSetUp();
  return true;
}

void TfrmKelvra::PrepareOverlays() {
  // These source sizes match the 320x200 centred rectangle and the 220-wide logo.
  OverlayImage(0, 320, 200);
  OverlayImage(1, 220, 60);
  for (int i = 2; i <= 4; ++i) OverlayImage(i, 100, 50);
  OverlaySprite();
}

void TfrmKelvra::FinishSetUp() {
  FindChildObjects();
  PrepareOverlays();
  SceneStarted = false;
  Scene.SetFocal(SceneFocal);
  SetUpTitle();
  FadeStep = 40;
  Level = 0;

  if (FullScreen) {
    ShowCursor(false);
    // A refused display mode closes the form before the music or timer starts.
    if (!EnterFullScreen(Handle(), FrameWidth, FrameHeight)) {
      LeaveFullScreen();
      ShowMessage("DirectX mode error. The selected resolution not applicable this machine!");
      Close();
      return;
    }
  }

  if (FileExists(kMusicFileName)) {
    StartMusic(kMusicFileName);
    // Taken just before the timer starts, so the first frame's Elapsed counts from here.
    LastTick = timeGetTime();
    DXTimer.Enabled = true;
  } else {
    LeaveFullScreen();
    ShowMessage("Music file (Kelvra.xm not exists!");
    Close();
  }
}

void TfrmKelvra::FormKeyDown(uint16_t& Key, TShiftState Shift) {
  // Escape closes the form even when a workbench is set.
  if (Key == VK_ESCAPE)
    Close();
  else if (Workbench != nullptr)
    Workbench->KeyDown(Key, Shift);
}

void TfrmKelvra::FormKeyUp(uint16_t Key, TShiftState Shift) {
  if (Workbench != nullptr) Workbench->KeyUp(Key, Shift);
}

void TfrmKelvra::FormMouseMove(int32_t X, int32_t Y, int32_t MoveX, int32_t MoveY, uint32_t Buttons) {
  if (Workbench != nullptr) Workbench->MouseMove(X, Y, MoveX, MoveY, Buttons);
}

void TfrmKelvra::FormMouseDown(int32_t X, int32_t Y, uint32_t Button) {
  if (Workbench != nullptr) Workbench->MouseDown(X, Y, Button);
}

void TfrmKelvra::FormMouseUp(int32_t X, int32_t Y, uint32_t Button) {
  if (Workbench != nullptr) Workbench->MouseUp(X, Y, Button);
}

void TfrmKelvra::PresentFrame() {
  TFrameOverlay* overlay = Workbench != nullptr ? Workbench->Overlay() : nullptr;
  // The overlay is drawn only for the present and undone after it, so the frame stays as the
  // timeline made it.
  if (overlay != nullptr) overlay->Draw(*Frame);
  Frame->Present();
  if (overlay != nullptr) overlay->Undo(*Frame);
}

void TfrmKelvra::Close() {
  FormClose();
  FormClosed = true;
}

void TfrmKelvra::FormClose() {
  DXTimer.Enabled = false;
  StopMusic();
}

void TfrmKelvra::FormDestroy() {
  // The flag lets both Close paths and the destructor call this, releasing only once. Each engine
  // is cleared before it is deleted.
  if (Destroyed) return;
  Destroyed = true;
  DXTimer.Enabled = false;
  StopMusic();
  if (FullScreen) LeaveFullScreen();
  if (TitleEngine != nullptr) {
    TitleEngine->Clear();
    delete TitleEngine;
    TitleEngine = nullptr;
  }
  if (SceneEngine != nullptr) {
    SceneEngine->Clear();
    delete SceneEngine;
    SceneEngine = nullptr;
  }
  delete Frame;
  Frame = nullptr;
  ShowCursor(true);
}

// DemoKelvraMain: the show's main form. It asks the start menu for the frame
// size and window mode, sets up the frame buffer, the engines, the scene and
// the title, switches the display, starts the music and the frame timer, and
// releases the display objects when it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "display/vekDIB.h"
#include "engine/vek3De.h"
#include "scene/vekCamera.h"
#include "shell/DXClass.h"
#include "shell/DemoKelvraForms.h"

// One row of the resolution table.
struct TResolution {
  int32_t FrameWidth;
  int32_t FrameHeight;
  int32_t SceneFocal;
  int32_t TitleFocal;
};
extern const TResolution kResolutions[5];
extern const TResolution kDefaultResolution;

// The table's row for Width x Height when it has one; otherwise that size
// with focal lengths that keep the view of 640x480: the same vertical field
// of view on frames 4:3 or wider (they see more at the sides), the same
// horizontal one on narrower frames (they see more above and below).
TResolution ResolutionFor(int32_t Width, int32_t Height);
// The whole factor by which the 2D parts of the 640x480 layout (logo, corner
// pictures, end picture, the spots' sprite) are enlarged: the frame's
// largest centred 4:3 part against 640x480, to the nearest whole number,
// at least 1. Every size up to 640x480 gives 1.
int32_t OverlayScaleFor(int32_t Width, int32_t Height);
// The first row of the frame's largest centred 4:3 part: 0 unless the frame
// is narrower than 4:3.
int32_t LayoutTopFor(int32_t Width, int32_t Height);

// A title spot's parameters.
struct TSpotEntry {
  int32_t Spare;
  int32_t Vertex;  // backdrop vertex number, from 1
  int32_t Tilt;    // degrees
  int32_t Turn;    // degrees
};

// Milliseconds from Mark to Now on the form's clock; the difference wraps
// in 32 bits like the clock itself.
inline uint32_t MsSince(int32_t Now, int32_t Mark) {
  return static_cast<uint32_t>(Now) - static_cast<uint32_t>(Mark);
}

// The first byte of the 320 x 200 rectangle centred in the frame.
int32_t CentredOffsetFor(int32_t FrameWidth, int32_t FrameHeight);
// The first byte of the 220-pixel-wide rectangle centred across row 30.
int32_t LogoOffsetFor(int32_t FrameWidth);
// The same two offsets for the layout enlarged Scale times: the end picture
// centred in the frame, the logo centred across row 30 x Scale of the
// frame's 4:3 part. With Scale 1 on a frame 4:3 or wider they are the two
// above.
int32_t CentredOffsetFor(int32_t FrameWidth, int32_t FrameHeight, int32_t Scale);
int32_t LogoOffsetFor(int32_t FrameWidth, int32_t FrameHeight, int32_t Scale);

// Something drawn over a frame only while it is presented, and taken off
// again before the next frame is made (the preview's overlay).
class TFrameOverlay {
 public:
  virtual ~TFrameOverlay() = default;
  virtual void Draw(TvekDIB& Frame) = 0;
  virtual void Undo(TvekDIB& Frame) = 0;
};

class TResourceLoader;
class TfrmKelvra;

// Everything a workbench around the running show does to it, in one place.
// The form calls these at the points named; with no workbench the show runs
// as it is.
class TFormWorkbench {
 public:
  virtual ~TFormWorkbench() = default;
  // SetUp's data: loaded by the workbench instead of from the archive file.
  virtual void LoadData(TfrmKelvra& Form) = 0;
  // Keys other than Escape, and their release; the mouse over the frame
  // (buttons as a bit mask, 1 = left, 2 = middle, 4 = right).
  virtual void KeyDown(uint16_t Key, TShiftState Shift) = 0;
  virtual void KeyUp(uint16_t /*Key*/, TShiftState /*Shift*/) {}
  virtual void MouseMove(int32_t /*X*/, int32_t /*Y*/, int32_t /*MoveX*/, int32_t /*MoveY*/, uint32_t /*Buttons*/) {}
  virtual void MouseDown(int32_t /*X*/, int32_t /*Y*/, uint32_t /*Button*/) {}
  virtual void MouseUp(int32_t /*X*/, int32_t /*Y*/, uint32_t /*Button*/) {}
  // Drawn over each presented frame and taken off again; none when null.
  virtual TFrameOverlay* Overlay() = 0;
  // The scene part's first frame, and every time the scene is animated:
  // a rebuilt scene is run through the same steps to stand exactly where
  // the old one stood.
  virtual void SceneStarted(int32_t Elapsed) = 0;
  virtual void SceneAnimated(int32_t Elapsed) = 0;
  // The view the scene is drawn from; the flight's own view comes in.
  virtual void ChooseView(TCameraView& /*View*/) {}
  // Frames made only to bring the timeline to a position: the scene's 3D
  // picture is not drawn (nothing the timeline keeps depends on it; the
  // title's spots do depend on the backdrop's, which is drawn).
  virtual bool RunningUp() const = 0;
};

class TfrmKelvra {
 public:
  // Creates the window (hidden) and runs FormCreate, which shows the start
  // menu; leaving the menu ends the process with exit code 255.
  TfrmKelvra();
  // Runs FormDestroy.
  ~TfrmKelvra();
  TfrmKelvra(const TfrmKelvra&) = delete;
  TfrmKelvra& operator=(const TfrmKelvra&) = delete;

  void FormCreate();
  void SetUp();
  // SetUp in steps, for a front end that returns to its own event loop while
  // the archive loads: StartSetUp, then ContinueSetUp until it returns true
  // (one archive entry each; the last one does the rest of SetUp). SetUp is
  // exactly that loop.
  void StartSetUp();
  bool ContinueSetUp();
  void FormKeyDown(uint16_t& Key, TShiftState Shift);
  void FormClose();
  void FormDestroy();
  // One frame, called by DXTimer.
  void DXTimerTimer(TDXTimer& Sender, int32_t LagCount);

  // ---- the timeline (DemoKelvraTimeline.cpp)
  // Looks up the scene's four child objects and hides them; once, in SetUp.
  void FindChildObjects();
  // The frame of song positions 3..12.
  void SceneFrame();
  // The fade-in cues of positions 10..12.
  void FadeInWindows(bool SecondHalf);
  void FadeInStep();
  // The frame of position 13 and its fade to black.
  void EndFrame();
  void FadeOutStep();
  void FadeLogo(int32_t Offset);
  void CopyCornerPicture(int Index);

  // ---- the title (DemoKelvraTitle.cpp)
  // Builds the backdrop and the 44 spots in TitleEngine; once, in SetUp.
  void SetUpTitle();
  void InitSpotTable();
  // The frame of song positions 0..2.
  void TitleFrame();
  void WaveBackdrop();
  void DrawSpotSprites();
  void TitleBrightness();
  void RevealSpots();

  // Presents the frame, with the overlay over it when one is set.
  void PresentFrame();

  // Keys released and the mouse moved over the frame: only a workbench
  // looks at them.
  void FormKeyUp(uint16_t Key, TShiftState Shift);
  void FormMouseMove(int32_t X, int32_t Y, int32_t MoveX, int32_t MoveY, uint32_t Buttons);
  void FormMouseDown(int32_t X, int32_t Y, uint32_t Button);
  void FormMouseUp(int32_t X, int32_t Y, uint32_t Button);

  // The workbench that works on the show while it runs (the preview); the
  // show itself has none.
  TFormWorkbench* Workbench = nullptr;

  // ---- the toolkit's side of the form
  // Runs FormClose; the message loop then ends.
  void Close();
  bool Closed() const { return FormClosed; }
  TWindowHandle Handle() { return Window->Handle(); }
  std::unique_ptr<TFormWindow> Window;

  // ---- fields
  TDXTimer DXTimer;
  TvekDIB* Frame = nullptr;
  Tvek3D* TitleEngine = nullptr;
  Tvek3D* SceneEngine = nullptr;
  bool SceneStarted = false;
  ::Scene Scene;
  bool FullScreen = false;
  int32_t TitleFocal = 0;
  int32_t SceneFocal = 0;
  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;
  bool Busy = false;
  int32_t Elapsed = 0;
  bool SceneRunning = false;
  int32_t Level = 0;
  int32_t LogoStep = 0;
  int32_t IoCode = 0;
  uint32_t* SceneTextures[9] = {};
  uint32_t* TitleBackTexture = nullptr;
  uint32_t* TitleSpotTexture = nullptr;
  uint32_t* MoreTextures[3] = {};
  uint8_t* TitleBackData = nullptr;
  uint8_t* TitleSpotData = nullptr;
  uint8_t* ModelData[17] = {};
  // Byte counts of the V3D data and of the sprite, as read from the archive.
  size_t TitleBackDataLength = 0, TitleSpotDataLength = 0;
  size_t ModelDataLength[17] = {};
  size_t SpriteLength = 0;
  TSpotEntry SpotTable[44] = {};
  TSpotEntry SavedSpots[44] = {};
  T3DObject* Objects[49] = {};
  bool ChildrenShown = false;
  uint32_t LastTick = 0;
  uint32_t ThisTick = 0;
  int32_t FadeOutMark = 0;
  int32_t FadeInMark = 0;
  int32_t LogoMark = 0;
  int32_t SwingUpMark = 0;
  int32_t SwingDownMark = 0;
  uint8_t* Sprite = nullptr;
  bool SwingUpSaved = false;
  bool SwingDownSaved = false;
  int32_t CentredOffset = 0;
  int32_t LogoOffset = 0;
  uint32_t* Images[5] = {};
  // The frame's own size when the start menu answers kOwnSizeIndex.
  int32_t OwnWidth = 0, OwnHeight = 0;
  // The 2D parts' enlargement (OverlayScaleFor) and their enlarged copies,
  // made when a picture is first drawn after it was loaded.
  int32_t OverlayScale = 1;
  bool TitleClears = false;  // a size beyond the table's
  const uint32_t* OverlayImage(int Index, int32_t Width, int32_t Height);
  const uint8_t* OverlaySprite();
  // Makes the enlarged copies of every picture and of the sprite (SetUp).
  void PrepareOverlays();

 private:
  void FinishSetUp();

  struct TEnlarged {
    const void* Source = nullptr;
    std::vector<uint32_t> Pixels;
  };
  TEnlarged EnlargedImages[5];
  TEnlarged EnlargedSprite;

  bool FormClosed = false;
  bool Destroyed = false;
  bool SetUpPending = false;                // between StartSetUp and the end of SetUp
  std::unique_ptr<TResourceLoader> Loader;  // while SetUp loads the archive
};

// The music module, looked up in the current directory.
extern const char* const kMusicFileName;

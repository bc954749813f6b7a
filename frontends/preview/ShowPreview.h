// ShowPreview: the show as a live preview of a folder being worked on
// (kelvra --data DIR --watch). The folder holds the loose files of an
// unpacked show, which are packed in memory with the archive tool's checks,
// or a Kelvra.dat. When a file changes the data is rebuilt and the show goes
// on at the same song position and show clock; a save the checks refuse
// keeps the last good data and shows why on standard error and over the
// frame. The author can also fly a free camera, key the flight's camera
// from it, and undo and redo those edits; the keys are listed by
// PreviewKeys (H or F1 shows them over the frame).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frontends/preview/FreeCamera.h"
#include "frontends/preview/PreviewOverlay.h"
#include "frontends/preview/SceneEdits.h"
#include "frontends/preview/ShowWatcher.h"

#include "shell/DemoKelvraMain.h"

// The show's data read from a folder: the archive's bytes, or why not.
struct TShowData {
  bool Ok = false;
  std::vector<uint8_t> Archive;
  std::vector<std::string> Problem;  // the checks' lines when refused
};
// The loose files through pack when the folder has the scene's file
// (scene.toml or scene.dat), else Kelvra.dat.
TShowData ReadShowData(const std::string& Directory);

// The preview's keys, one line each, as H shows them and --help lists them.
const std::vector<std::string>& PreviewKeys();

class TShowPreview final : public TFormWorkbench {
 public:
  // Initial: the folder's data, already read and good.
  TShowPreview(TfrmKelvra& Form, const std::string& Directory, TShowData Initial, bool ForcePoll = false);
  ~TShowPreview() override;
  TShowPreview(const TShowPreview&) = delete;
  TShowPreview& operator=(const TShowPreview&) = delete;

  // Before SetUp: the form loads the initial data from memory.
  void InstallLoader();
  // After SetUp: takes over the frame timer and the keys, shows the overlay.
  void Attach();

  // One turn of the frame timer: picks up settled changes, then makes a
  // frame (or, paused, presents the last one again).
  void Frame();
  void Key(uint16_t Key, TShiftState Shift = 0);

  // ---- what the form calls
  void LoadData(TfrmKelvra& Form) override;
  void KeyDown(uint16_t Key, TShiftState Shift) override;
  void KeyUp(uint16_t Key, TShiftState Shift) override;
  void MouseMove(int32_t X, int32_t Y, int32_t MoveX, int32_t MoveY, uint32_t Buttons) override;
  void MouseDown(int32_t X, int32_t Y, uint32_t Button) override;
  void MouseUp(int32_t X, int32_t Y, uint32_t Button) override;
  void ChooseView(TCameraView& View) override;
  TFrameOverlay* Overlay() override;
  void SceneStarted(int32_t Elapsed) override;
  void SceneAnimated(int32_t Elapsed) override;
  bool RunningUp() const override { return IsRunningUp; }

  // Rebuilds from the folder's files named in Changed (Kelvra.xm: the song;
  // anything else: the data). True when everything changed was taken.
  bool Reload(const std::set<std::string>& Changed);
  // Goes to order position Position: forward by running the show on, back
  // by starting again and running it up to there.
  void SeekTo(uint32_t Position);
  void SetPaused(bool Pause);

  // The music is played offline by the caller (tests): a run-up leaves
  // the background play as it is.
  bool OfflineMusic = false;

  // F: the free camera, starting at the flight's view; F again: the flight.
  void SetFreeCamera(bool On);
  bool FreeFlying() const { return Free; }
  TFreeCamera& FreeCamera() { return Camera; }
  // K: the free camera's place written into scene.toml at the flight's
  // moment (see KeyCamera in the source for the rule), then reloaded.
  bool KeyCamera();
  // Ctrl+Z and Ctrl+Shift+Z: the preview's last edit taken back or made
  // again, then reloaded.
  bool UndoEdit();
  bool RedoEdit();
  // The object clicked last (from 0 in the scene's order), or -1.
  int SelectedObject() const { return Selected; }
  // The last thing a key said (done or refused).
  const std::string& Notice() const { return NoticeText; }
  bool HelpShown() const { return ShowHelp; }
  // L at a stretch's first order position and again at its last: the show
  // and the song repeat the stretch; L a third time ends the loop.
  void MarkLoop();
  bool Looping() const { return LoopOn; }
  // P: the cameras' path and the selected object's drawn over the frame.
  bool PathsShown() const { return ShowPaths; }

  bool Paused() const { return IsPaused; }
  bool OverlayShown() const { return ShowOverlay; }
  // What the last refused save of the data and of the song said.
  std::vector<std::string> Problem() const;
  int Reloads() const { return ReloadCount; }
  TPreviewOverlay& TextOverlay() { return TheOverlay; }
  // The overlay's lines for the frame as it stands.
  std::vector<std::string> StatusLines() const;

 private:
  void LoadArchive(const std::vector<uint8_t>& Bytes, bool Quiet);
  void RebuildData(bool KeepState);
  void ResetShowState();
  bool ReloadSong(std::string& Error);
  void PlayFrom(uint32_t Position, uint32_t Row);
  void RunUpTo(uint32_t Position);
  void MakeFrame();
  void UpdateOverlay();
  void Report(const std::vector<std::string>& Lines, std::vector<std::string>& Into);
  void Say(const std::string& Text, bool Trouble);
  // Moves the free camera by the keys held since the last frame; true when
  // it moved.
  bool Fly(uint32_t Now);
  // Writes the edited scene.toml and takes it up as a save is.
  bool WriteEdit(const std::string& Before, const std::string& After, const std::string& Done);
  void TakeOwnEdit();
  void RememberScene();
  // The paths over the frame for the view it was drawn from.
  void TracePaths();
  // scene.toml as it is now, when an edit may start from it.
  bool SceneToEdit(std::string& Text);
  TSceneObject* ObjectAt(int Index) const;
  // The drag's way on the level plane from where it started to frame point
  // X, Y; false when the point is off the plane.
  bool DragWay(int32_t X, int32_t Y, double& Dx, double& Dz) const;

  TfrmKelvra& Form;
  std::string Directory;
  std::vector<uint8_t> Good;  // the last archive that loaded
  std::vector<int32_t> Animated;  // the scene's Animate times
  int32_t SceneStart = 0;         // Elapsed at the scene part's first frame
  bool Attached = false;
  bool IsRunningUp = false;
  std::unique_ptr<TShowWatcher> Watcher;
  TPreviewOverlay TheOverlay;
  std::vector<std::string> DataTrouble, SongTrouble;
  bool IsPaused = false;
  bool ShowOverlay = true;
  bool ShowHelp = false;
  bool ShowPaths = false;
  // The loop's first and last order positions; LoopStart -1: none marked.
  int LoopStart = -1;
  uint32_t LoopEnd = 0;
  bool LoopOn = false;
  // The free camera and the keys held that fly it.
  bool Free = false;
  TFreeCamera Camera;
  std::set<uint16_t> Held;
  bool ShiftHeld = false;
  bool Looked = false;  // the mouse turned the camera since the last frame
  uint32_t LastFly = 0;
  // The preview's edits, and scene.toml as the data last loaded had it.
  TSceneEdits Edits;
  std::string LoadedScene;
  std::string NoticeText;
  bool NoticeTrouble = false;
  // Object selection and its drag on the level plane through its place.
  int Selected = -1;
  bool Dragging = false;
  TCameraView DragView{};
  double DragPlaneY = 0, DragFromX = 0, DragFromZ = 0, DragX = 0, DragZ = 0;
  int ReloadCount = 0;
  // Frames per second, counted over the last whole second.
  uint32_t FpsStart = 0;
  int FpsFrames = 0;
  int Fps = 0;
};

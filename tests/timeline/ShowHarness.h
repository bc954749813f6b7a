// The main form made ready for frames without a window, an archive or music.
// The start menu is answered in code; the form is then set up like SetUp
// does it, with the pictures, the sprite, the title models and the scene
// made here (or with the show's archive, through the loader). The tests own
// the millisecond clock and set the song's position and row before each
// frame; the music itself never plays, so the frame's own status reading
// leaves them as set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/vekDIB.h"
#include "engine/vek3De.h"
#include "raster/vekPolyFiller.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraMain.h"
#include "shell/DemoKelvraStartMenu.h"
#include "shell/MidasPlayer.h"
#include "tools/writers/SceneWriter.h"
#include "tools/writers/V3DWriter.h"

namespace harness {

// Colours of the made-up show. None of them is white, and every channel of
// the pictures stays below 255, so white and black can be told apart.
constexpr uint32_t kBackdropColour = 0x00C08040;
constexpr uint32_t kSpotColour = 0x0000F0F0;
constexpr uint32_t kSpriteColour = 0x00F000F0;
constexpr uint32_t kFloorColour = 0x00405060;
constexpr uint32_t kLogoColour = 0x00C86432;  // red 200, green 100, blue 50
constexpr uint32_t kCornerColours[3] = {0x00601010, 0x00106010, 0x00101060};
constexpr uint32_t kChildColours[4] = {0x00E00000, 0x0000E000, 0x000000E0, 0x00E0E000};
constexpr const char* kChildNames[4] = {"CHILD BODY", "CHILD HEAD", "CHILD SHORT", "CHILD CUBE"};

// The end picture: no two neighbours alike, never white.
inline uint32_t EndPicturePixel(int32_t X, int32_t Y) {
  return 0x00200000u | (static_cast<uint32_t>(Y) << 8) | (static_cast<uint32_t>(X) & 0xFFu);
}

// A flat quad facing the viewer, x0..x1 by y0..y1 at depth z (object units).
inline TV3DMesh Quad(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t Z = 0) {
  TV3DMesh m;
  m.Vertices = {{X0, Y0, Z}, {X1, Y0, Z}, {X1, Y1, Z}, {X0, Y1, Z}};
  m.Faces = {{1, 3, 2}, {1, 4, 3}};
  m.TexCoords = {{0, 0}, {255, 0}, {255, 255}, {0, 255}};
  return m;
}

// The title backdrop: 67 vertices, a 10 x 6 grid 600 x 440 units wide and
// high, and 7 more in a row below it, every vertex carrying a face. It
// covers the frame at 640 x 480 and has most of its vertices inside it.
inline TV3DMesh TitleBackdrop() {
  TV3DMesh m;
  auto at = [](int32_t col, int32_t row) { return std::array<int32_t, 3>{-300 + col * 66, -220 + row * 88, 0}; };
  for (int32_t row = 0; row < 6; ++row)
    for (int32_t col = 0; col < 10; ++col) m.Vertices.push_back(at(col, row));
  for (int32_t col = 0; col < 7; ++col) m.Vertices.push_back(at(col, 6));
  auto number = [](int32_t col, int32_t row) { return row * 10 + col + 1; };
  for (int32_t row = 0; row < 6; ++row)
    for (int32_t col = 0; col < 9; ++col) {
      if (row == 5 && col >= 6) break;
      const int32_t a = number(col, row), b = number(col + 1, row), c = number(col + 1, row + 1),
                    d = number(col, row + 1);
      m.Faces.push_back({a, c, b});
      m.Faces.push_back({a, d, c});
    }
  m.TexCoords.assign(m.Vertices.size(), {0, 0});
  return m;
}

struct TShowData {
  // The scene's objects: a floor under the middle of the frame and the four
  // children side by side above it; Names overrides the children's names
  // (an empty name leaves that child out).
  std::array<std::string, 4> ChildNames = {kChildNames[0], kChildNames[1], kChildNames[2], kChildNames[3]};
  bool WithFloor = true;
};

class TShowHarness {
 public:
  // Clock value at the start of the music: 4 s before the 32-bit wrap, so
  // every run crosses it.
  static constexpr uint32_t kStartTick = 0xFFFFF000u;

  // With Load, the form's assets come from it (the archive loader, say)
  // instead of being made here.
  explicit TShowHarness(int32_t ResolutionIndex = 4, const TShowData& Data = TShowData(),
                        const std::function<void(TfrmKelvra&)>& Load = nullptr, int32_t OwnWidth = 0,
                        int32_t OwnHeight = 0) {
    SetMessageHandler([this](const std::string&, const std::string& Text) { Messages.push_back(Text); });
    SetHaltHandler([](int Code) { throw std::runtime_error("halted with exit code " + std::to_string(Code)); });
    SetClock([this] { return Clock; });
    SetPresentHook([this](TWindowHandle, const void*, int32_t, int32_t, int32_t, int32_t) {
      ++Presents;
      if (OnPresent) OnPresent();
      return true;
    });
    SetStartMenuRunner([ResolutionIndex, OwnWidth, OwnHeight](TfrmKelvraStartMenu& Menu) {
      Menu.rgbResolutionItemIndex = ResolutionIndex;
      Menu.OwnWidth = OwnWidth;
      Menu.OwnHeight = OwnHeight;
      Menu.chbWindowedChecked = true;
      Menu.btnOkClick();
      return TModalResult::Ok;
    });
    Form = std::make_unique<TfrmKelvra>();
    SetStartMenuRunner(nullptr);
    MakePictures();
    if (Load)
      SetUpForm(Load);
    else
      SetUpForm([this, &Data](TfrmKelvra& F) { MakeScene(F, Data); });
  }

  ~TShowHarness() {
    Form.reset();  // FormDestroy, then the engines, the frame and the title objects
    SetTargetBuffer(nullptr);
    SetPresentHook(nullptr);
    SetClock(nullptr);
    SetHaltHandler(nullptr);
    SetMessageHandler(nullptr);
    SongPosition = 0;
    SongRow = 0;
  }
  TShowHarness(const TShowHarness&) = delete;
  TShowHarness& operator=(const TShowHarness&) = delete;

  // One frame at song Position and Row, AtMs milliseconds after the music
  // started.
  void Run(uint32_t Position, uint32_t Row, uint32_t AtMs) {
    Clock = kStartTick + AtMs;
    SongPosition = Position;
    SongRow = Row;
    Form->DXTimerTimer(Form->DXTimer, 0);
  }

  uint32_t Pixel(int32_t X, int32_t Y) const {
    return Form->Frame->Bits[static_cast<size_t>(Y) * static_cast<size_t>(Form->FrameWidth) + static_cast<size_t>(X)];
  }
  // Colour bytes only: the fourth byte is not shown.
  uint32_t Colour(int32_t X, int32_t Y) const { return Pixel(X, Y) & 0x00FFFFFFu; }
  std::vector<uint32_t> Snapshot() const {
    return std::vector<uint32_t>(Form->Frame->Bits, Form->Frame->Bits + Form->Frame->PixelCount);
  }
  int32_t CountColour(uint32_t C) const {
    int32_t n = 0;
    for (int32_t i = 0; i < Form->Frame->PixelCount; ++i) n += (Form->Frame->Bits[i] & 0x00FFFFFFu) == C;
    return n;
  }

  std::unique_ptr<TfrmKelvra> Form;
  uint32_t Clock = kStartTick;
  int Presents = 0;
  std::function<void()> OnPresent;
  std::vector<std::string> Messages;

  // The pictures the form points to.
  std::vector<uint32_t> BackdropTexture, SpotTexture, FloorTexture;
  std::array<std::vector<uint32_t>, 4> ChildTextures;
  std::array<std::vector<uint32_t>, 5> Pictures;
  std::vector<uint8_t> SpriteBytes, BackdropData, SpotData, FloorData, ChildData, SceneData;

 private:
  static std::vector<uint32_t> Flat(size_t Count, uint32_t C) { return std::vector<uint32_t>(Count, C); }

  void MakePictures() {
    BackdropTexture = Flat(256 * 256, kBackdropColour);
    SpotTexture = Flat(256 * 256, kSpotColour);
    FloorTexture = Flat(256 * 256, kFloorColour);
    for (int i = 0; i < 4; ++i) ChildTextures[size_t(i)] = Flat(256 * 256, kChildColours[i]);
    Pictures[0].resize(320 * 200);
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x) Pictures[0][size_t(y * 320 + x)] = EndPicturePixel(x, y);
    Pictures[1] = Flat(220 * 60, kLogoColour);
    for (int i = 0; i < 3; ++i) Pictures[size_t(i) + 2] = Flat(100 * 50, kCornerColours[i]);
    // A 9 x 9 sprite with a transparent border, so its middle marks the point.
    SpriteBytes = {9, 0, 9, 0};
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        const uint32_t p = (x == 0 || y == 0) ? 0u : kSpriteColour;
        for (int k = 0; k < 4; ++k) SpriteBytes.push_back(uint8_t(p >> (8 * k)));
      }
    BackdropData = WriteV3D(TitleBackdrop());
    SpotData = WriteV3D(Quad(-6, -6, 6, 6));
    FloorData = WriteV3D(Quad(-400, 40, 400, 400));
    ChildData = WriteV3D(Quad(-20, -20, 20, 20));
  }

  void MakeScene(TfrmKelvra& F, const TShowData& Data) {
    F.Scene.AddTexture("FLOOR.JPG", FloorTexture.data());
    F.Scene.AddObjectData("FLOOR.V3D", FloorData.data(), FloorData.size());
    F.Scene.AddObjectData("CHILD.V3D", ChildData.data(), ChildData.size());
    TSceneData scene;
    // One camera at the origin that stays there for ten minutes.
    TSceneCameraRecord camera;
    camera.Name = "Still";
    camera.Motion.TravelTime = 600000;
    scene.Cameras.push_back(camera);
    if (Data.WithFloor) {
      TSceneObjectRecord floor;
      floor.ModelFile = "C:\\models\\FLOOR.V3D";
      floor.Name = "Floor";
      floor.TextureFile = "floor.jpg";
      floor.RenderType = 1;
      scene.Objects.push_back(floor);
    }
    for (int i = 0; i < 4; ++i) {
      if (Data.ChildNames[size_t(i)].empty()) continue;
      const std::string texture = "CHILD" + std::to_string(i) + ".JPG";
      F.Scene.AddTexture(texture, ChildTextures[size_t(i)].data());
      TSceneObjectRecord child;
      child.ModelFile = "CHILD.V3D";
      child.Name = Data.ChildNames[size_t(i)];
      child.TextureFile = texture;
      child.RenderType = 1;
      child.BaseX = -150 + 100 * i;
      scene.Objects.push_back(child);
    }
    SceneData = WriteSceneData(scene);
    F.Scene.ArchiveFile.OpenMemory(SceneData.data(), SceneData.size());
    TFirstHeader first{};
    TSecondHeader second{};
    if (!F.Scene.ReadScene(first, second, false)) throw std::runtime_error("scene data not read");
    F.Scene.BuildObjects(*F.SceneEngine);

    F.TitleBackTexture = BackdropTexture.data();
    F.TitleSpotTexture = SpotTexture.data();
    F.TitleBackData = BackdropData.data();
    F.TitleBackDataLength = BackdropData.size();
    F.TitleSpotData = SpotData.data();
    F.TitleSpotDataLength = SpotData.size();
    F.Sprite = SpriteBytes.data();
    F.SpriteLength = SpriteBytes.size();
    for (int i = 0; i < 5; ++i) F.Images[i] = Pictures[size_t(i)].data();
  }

  // SetUp's steps up to the music, with Load in place of the archive loader.
  void SetUpForm(const std::function<void(TfrmKelvra&)>& Load) {
    TfrmKelvra& F = *Form;
    F.Frame = new TvekDIB(F.Handle(), F.FrameWidth, F.FrameHeight, 32);
    F.Window->SetClientSize(F.FrameWidth, F.FrameHeight);
    F.TitleEngine = new Tvek3D(F.FrameWidth, F.FrameHeight, 32, 0, F.FrameHeight - 1, 0, F.FrameWidth - 1);
    F.SceneEngine = new Tvek3D(F.FrameWidth, F.FrameHeight, 32, 0, F.FrameHeight - 1, 0, F.FrameWidth - 1);
    SetTargetBuffer(ScreenBuffer);
    F.Scene.ResetScene();
    Load(F);
    F.FindChildObjects();
    F.PrepareOverlays();
    F.SceneStarted = false;
    F.Scene.SetFocal(F.SceneFocal);
    F.SetUpTitle();
    FadeStep = 40;
    F.Level = 0;
    F.LastTick = timeGetTime();
  }
};

}  // namespace harness

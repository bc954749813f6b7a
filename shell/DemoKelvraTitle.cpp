// The title: a textured backdrop rippling in a travelling sine wave, drawn by
// the title engine in painter's order, and 44 spots that sit on its moving
// vertices, appear one per row of position 1 and then swing their tilt up
// and down in phases of 16 rows, each marked by the sprite. The frame comes
// up from black at the start of the music and goes down to black from row 11
// of position 2.
#include <algorithm>
#include <cstdlib>

#include "raster/vekPolyFiller.h"
#include "shell/DemoKelvraMain.h"
#include "shell/MidasPlayer.h"

namespace {

constexpr int kSpotCount = 44;

// Spare, backdrop vertex (from 1), tilt and turn (degrees) of spots 1..44.
constexpr TSpotEntry kSpots[kSpotCount] = {
    {0, 1, 70, 20},   {0, 4, 70, 5},    {0, 7, 70, 0},    {0, 8, 70, 355},  {0, 9, 70, 340},
    {0, 15, 90, 30},  {0, 16, 100, 30}, {0, 27, 100, 20}, {0, 26, 120, 15}, {0, 25, 130, 5},
    {0, 24, 120, 350}, {0, 23, 100, 340}, {0, 21, 90, 330}, {0, 14, 80, 20}, {0, 19, 70, 15},
    {0, 20, 60, 5},   {0, 22, 90, 0},   {0, 18, 90, 30},  {0, 45, 100, 30}, {0, 44, 100, 20},
    {0, 43, 120, 15}, {0, 40, 90, 0},   {0, 33, 60, 5},   {0, 32, 70, 15},  {0, 30, 80, 20},
    {0, 42, 100, 0},  {0, 41, 120, 345}, {0, 38, 120, 320}, {0, 36, 90, 320}, {0, 31, 70, 330},
    {0, 35, 70, 345}, {0, 34, 60, 355}, {0, 58, 90, 30},  {0, 60, 100, 30}, {0, 65, 100, 20},
    {0, 64, 120, 15}, {0, 63, 130, 5},  {0, 56, 120, 350}, {0, 52, 100, 340}, {0, 50, 90, 330},
    {0, 47, 80, 20},  {0, 48, 70, 15},  {0, 49, 60, 5},   {0, 62, 90, 0},
};

// The backdrop's vertices the ripple leaves alone (numbers from 1), as a set
// over 0..255: larger vertex numbers always move.
class TFixedVertices {
 public:
  constexpr TFixedVertices() {
    constexpr int kFixed[] = {2,  3,  5,  6,  10, 11, 12, 13, 17, 28, 29, 37,
                              39, 46, 51, 53, 54, 55, 57, 59, 61, 66, 67};
    for (int v : kFixed) Member[v] = true;
  }
  constexpr bool Contains(int32_t Vertex) const { return Vertex >= 0 && Vertex <= 255 && Member[Vertex]; }

 private:
  bool Member[256] = {};
};
constexpr TFixedVertices kFixedVertices;

// Where the backdrop's vertex number Vertex (from 1) was drawn; null when the
// backdrop has no such vertex.
const TTriple* ScreenVertex(const T3DObject* Backdrop, int32_t Vertex) {
  if (Backdrop == nullptr || Backdrop->ScreenVertices == nullptr || Vertex < 1 || Vertex > Backdrop->VertexCount)
    return nullptr;
  return &Backdrop->ScreenVertices[Vertex - 1];
}

// The swing's offset: 0 at the phase's first frame (Mark lies 1400 ms before
// it), rising by 1 every 70 ms to 20, back to 0 after 2800 ms, and so on.
int32_t Swing(int32_t Elapsed, int32_t Mark) {
  const uint32_t steps = MsSince(Elapsed, Mark) / 70;
  return std::abs(static_cast<int32_t>(steps % 40) - 20);
}

// Elapsed - 1400, wrapping in 32 bits.
int32_t PhaseMark(int32_t Elapsed) { return static_cast<int32_t>(static_cast<uint32_t>(Elapsed) - 1400u); }

}  // namespace

void TfrmKelvra::InitSpotTable() {
  std::copy(std::begin(kSpots), std::end(kSpots), SpotTable);
  std::copy(std::begin(SpotTable), std::end(SpotTable), SavedSpots);
}

void TfrmKelvra::SetUpTitle() {
  InitSpotTable();

  Objects[0] = new T3DObject{};
  TitleEngine->LoadObject(TitleBackData, TitleBackDataLength, *Objects[0], 2, 1, 1, 1, 0, 0, 0);
  TitleEngine->AddObject(Objects[0], 1, TitleBackTexture, 0);

  // The spots draw in the rasterizer's fade mode.
  for (int i = 1; i <= kSpotCount; ++i) {
    Objects[i] = new T3DObject{};
    TitleEngine->LoadObject(TitleSpotData, TitleSpotDataLength, *Objects[i], 2, 1.5, 1, 1, 0, 0, 0);
    Objects[i]->Visible = 0;
    TitleEngine->AddObject(Objects[i], 3, TitleSpotTexture, 0);
  }

  TitleEngine->View.Focal = TitleFocal;
  TitleEngine->Prepare(false, false);
}

void TfrmKelvra::TitleFrame() {
  const uint32_t position = SongPosition;
  const uint32_t row = SongRow;
  const T3DObject* backdrop = Objects[0];

  // The backdrop covers every frame of the table's sizes, so the title never
  // clears them; a frame of its own size may be wider or taller than the
  // backdrop reaches.
  if (TitleClears) Frame->ClearBuffer();
  WaveBackdrop();

  if (position > 0) {
    const bool waiting = position == 1 && row < 48;
    const bool upward = (row >= 16 && row <= 31) || row >= 48;
    for (int i = 1; i <= kSpotCount; ++i) {
      TSpotEntry& spot = SpotTable[i - 1];
      if (waiting) {
        SwingUpMark = PhaseMark(Elapsed);
      } else if (upward) {
        // Each phase starts from the tilts the previous one left.
        if (!SwingUpSaved) {
          std::copy(std::begin(SpotTable), std::end(SpotTable), SavedSpots);
          SwingUpSaved = true;
        }
        SwingDownSaved = false;
        spot.Tilt = SavedSpots[i - 1].Tilt + Swing(Elapsed, SwingUpMark);
        SwingDownMark = PhaseMark(Elapsed);
      } else {
        if (!SwingDownSaved) {
          std::copy(std::begin(SpotTable), std::end(SpotTable), SavedSpots);
          SwingDownSaved = true;
        }
        SwingUpSaved = false;
        spot.Tilt = SavedSpots[i - 1].Tilt - Swing(Elapsed, SwingDownMark);
        if (spot.Tilt < 0) spot.Tilt += 360;
        SwingUpMark = PhaseMark(Elapsed);
      }

      T3DObject& object = *Objects[i];
      object.AngleY = spot.Tilt * 100;
      object.AngleX = spot.Turn * 100;
      // Where the spot's vertex was drawn in the previous frame.
      if (const TTriple* at = ScreenVertex(backdrop, spot.Vertex)) {
        object.CenterX = at->x;
        object.CenterY = at->y;
      }
    }
  }

  // The backdrop covers the frame, so the title never clears it.
  TitleEngine->Render();
  DrawSpotSprites();
  TitleBrightness();
  RevealSpots();
}

void TfrmKelvra::WaveBackdrop() {
  T3DObject* backdrop = Objects[0];
  if (backdrop == nullptr || backdrop->Vertices == nullptr) return;
  // One degree of phase every 7 ms; each moving vertex lags the one before
  // it by 20 degrees; the amplitude is 30 units.
  int32_t a = (Elapsed / 7) % 360;
  if (a < 0) a += 360;
  for (int32_t j = 1; j <= backdrop->VertexCount; ++j) {
    if (kFixedVertices.Contains(j)) continue;
    a = (a + 20) % 360;
    backdrop->Vertices[j - 1].z = (TitleEngine->SinTable[a] * 30) / 128;
  }
}

void TfrmKelvra::DrawSpotSprites() {
  const uint8_t* sprite = OverlaySprite();
  if (sprite == nullptr) return;
  const int32_t half = 4 * OverlayScale;
  for (int i = 1; i <= kSpotCount; ++i) {
    if (Objects[i] == nullptr || Objects[i]->Visible == 0) continue;
    // Where the spot's vertex is drawn in this frame, over the 3D picture.
    if (const TTriple* at = ScreenVertex(Objects[0], SpotTable[i - 1].Vertex))
      DrawSprite(sprite, at->y - half, at->x - half);
  }
}

void TfrmKelvra::TitleBrightness() {
  if (SongPosition == 0 && Level < 128) {
    // Up from black in 3840 ms from the start of the music.
    Level = std::clamp(Elapsed / 30, 0, 128);
    Frame->ApplyLevel(static_cast<uint8_t>(Level), FrameBuffer);
  }
  if (SongPosition > 1 && SongRow > 10) {
    // Down to black in 6400 ms from row 11 of position 2.
    const uint32_t down = MsSince(Elapsed, FadeOutMark) / 50;
    Level = down >= 128 ? 0 : static_cast<int32_t>(128 - down);
    Frame->ApplyLevel(static_cast<uint8_t>(Level), FrameBuffer);
  } else {
    FadeOutMark = Elapsed;
  }
}

void TfrmKelvra::RevealSpots() {
  if (SongPosition != 1 || SongRow >= 48) return;
  const uint32_t row = SongRow;
  // Spots 1..5 come in on rows 3, 4 and 5; a row passed over leaves them out.
  if (row == 3) Objects[1]->Visible = 1;
  if (row == 4) Objects[2]->Visible = Objects[3]->Visible = 1;
  if (row == 5) Objects[4]->Visible = Objects[5]->Visible = 1;
  for (int i = 6; i <= kSpotCount; ++i) Objects[i]->Visible = row >= static_cast<uint32_t>(i) ? 1 : 0;
}

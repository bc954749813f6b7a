// kelvra-model-stills: renders frames of the scene (and the title backdrop)
// to PNG files, for looking at the set while working on it.
//   kelvra-model-stills OUTDIR [WIDTHxHEIGHT] [MS ...]
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tools/models/ShowModels.h"
#include "tools/models/TitleBackdrop.h"
#include "tools/models/check/SceneFlight.h"
#ifdef KELVRA_HAVE_ARTWORK
#include "tools/artwork/ShowArtwork.h"
#endif

namespace {

// Writes Pixels as an 8-bit RGB PNG of W by H, with each pixel read as 0xRRGGBB and its top byte
// ignored. Pixels must hold at least W*H entries. Returns false if the file cannot be opened or
// libpng reports an error.
bool SavePng(const std::string& Path, int W, int H, const std::vector<uint32_t>& Pixels) {
  FILE* F = std::fopen(Path.c_str(), "wb");
  if (!F) return false;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  // libpng reports errors by jumping back here, so this branch frees the write structs and closes
  // the file before failing.
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    std::fclose(F);
    return false;
  }
  png_init_io(Png, F);
  png_set_IHDR(Png, Info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  std::vector<uint8_t> Row(3 * W);
  for (int Y = 0; Y < H; ++Y) {
    for (int X = 0; X < W; ++X) {
      // Each packed pixel is split into three bytes; for example 0x123456 becomes 0x12, 0x34,
      // 0x56.
      const uint32_t P = Pixels[Y * W + X];
      Row[3 * X] = (P >> 16) & 0xFF;
      Row[3 * X + 1] = (P >> 8) & 0xFF;
      Row[3 * X + 2] = P & 0xFF;
    }
    png_write_row(Png, Row.data());
  }
  png_write_end(Png, Info);
  png_destroy_write_struct(&Png, &Info);
  std::fclose(F);
  return true;
}

// Uses the artwork texture when the build has KELVRA_HAVE_ARTWORK, and a grid texture for the same
// label otherwise.
std::vector<uint32_t> Texture(const std::string& Label) {
#ifdef KELVRA_HAVE_ARTWORK
  return MakeTexture(Label).Pixels;
#else
  return GridTexture(Label);
#endif
}

// Renders the title backdrop with its loose vertices waved in depth, draws the spots on top, marks
// their centres and saves title.png.
void TitleStill(const std::string& Dir, const TShowResolution& R, int TitleFocal) {
  const auto Bytes = MakeV3D("TitleBack.v3d");
  const std::set<int> Fixed(kTitleFixedVertices.begin(), kTitleFixedVertices.end());
  // The frame starts black and becomes the engine's target buffer before anything is drawn.
  std::vector<uint32_t> Frame(static_cast<size_t>(R.Width) * R.Height, 0);
  const auto Tex = Texture("TitleBack.jpg");
  Tvek3D Engine(R.Width, R.Height, 32, 0, R.Height - 1, 0, R.Width - 1);
  SetTargetBuffer(Frame.data());
  T3DObject Back{};
  Engine.LoadObject(Bytes.data(), Bytes.size(), Back, 2, 1, 1, 1, 0, 0, 0);
  Engine.AddObject(&Back, 1, Tex.data(), 0);
  Engine.View.Focal = TitleFocal;
  Engine.Prepare(false, false);
  int A = 40;
  // Vertex numbers are 1-based, hence J - 1. Fixed vertices are skipped without advancing A, so
  // the first loose vertex gets SinTable[60], the next SinTable[80], and so on, wrapping at 360.
  // Depth is the sine scaled by 30/128.
  for (int J = 1; J <= Back.VertexCount; ++J) {
    if (Fixed.count(J)) continue;
    A = (A + 20) % 360;
    Back.Vertices[J - 1].z = (Engine.SinTable[A] * 30) / 128;
  }
  // The spots as the title shows them once all are out: small gems drawn
  // in the fade mode where the backdrop's spot vertices landed.
  const auto SpotBytes = MakeV3D("TitleSpot.v3d");
  const auto SpotTex = Texture("TitleSpot.jpg");
  std::vector<T3DObject> Spots(kTitleSpotCount);
  // Clear empties the object list, so the already waved backdrop is added again, now alongside the
  // spots, before the second Prepare.
  Engine.Clear();
  Engine.AddObject(&Back, 1, Tex.data(), 0);
  for (auto& S : Spots) {
    Engine.LoadObject(SpotBytes.data(), SpotBytes.size(), S, 2, 1.5, 1, 1, 0, 0, 0);
    Engine.AddObject(&S, 3, SpotTex.data(), 0);
  }
  Engine.Prepare(false, false);
  FadeStep = 40;
  // Both passes place the spots from the backdrop's screen vertices and then render.
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (int I = 0; I < kTitleSpotCount; ++I) {
      const TTriple P = Back.ScreenVertices[kTitleSpotVertices[I] - 1];
      Spots[I].CenterX = P.x;
      Spots[I].CenterY = P.y;
      // For example, spot 3 gets AngleY (70 + 6) * 100 = 7600, and spot 10 gets AngleX (370 % 360)
      // * 100 = 1000.
      Spots[I].AngleY = (70 + 2 * I) * 100;
      Spots[I].AngleX = (I * 37 % 360) * 100;
    }
    Engine.Render();
  }
  // Mark the spots, brighter the later they come.
  for (int S = 0; S < kTitleSpotCount; ++S) {
    const TTriple P = Back.ScreenVertices[kTitleSpotVertices[S] - 1];
    // Only the four diagonal neighbours are painted, so the spot's own centre pixel stays visible.
    // Pixels outside the frame are skipped.
    for (int Dy = -1; Dy <= 1; Dy += 2) {
      for (int Dx = -1; Dx <= 1; Dx += 2) {
        const int X = P.x + Dx, Y = P.y + Dy;
        if (X >= 0 && X < R.Width && Y >= 0 && Y < R.Height) {
          // Red with a green part that grows by 5 per spot: spot 4 gives 0xFF1400.
          Frame[Y * R.Width + X] = 0xFF0000u | static_cast<uint32_t>(S * 5) << 8;
        }
      }
    }
  }
  Engine.Clear();
  FreeObjectArrays(Back);
  for (auto& S : Spots) FreeObjectArrays(S);
  SavePng(Dir + "/title.png", R.Width, R.Height, Frame);
}

// Every model of the scene alone, turned a little, on a contact sheet.
void Gallery(const std::string& Dir) {
  // Scale feeds all three axes of LoadObject. Distance sets the object's depth, with 400 as the
  // zero point.
  struct TItem {
    const char *Model, *Texture;
    double Scale;
    int Distance;
  };
  const TItem Items[] = {
      {"JKOCKA.V3D", "WoodRed.jpg", 1, 250},       {"JTEGLA.V3D", "WoodBlue.jpg", 1, 350},
      {"JTETO.V3D", "WoodGreen.jpg", 1, 350},      {"JIV.V3D", "WoodYellow.jpg", 1, 350},
      {"JGULA.V3D", "WoodRed.jpg", 1, 250},        {"J3SZOG.V3D", "WoodBlue.jpg", 1, 300},
      {"JFAL.V3D", "WoodGreen.jpg", 1, 450},       {"JFAL2.V3D", "WoodYellow.jpg", 1, 350},
      {"GOLYO.V3D", "Marble2.JPG", 1, 200},        {"Matchbox.V3D", "kocsi_bal.jpg", 1, 400},
      {"CSOKI.V3D", "SportSzelet.JPG", 1, 400},    {"JOGHBODY.V3D", "Marble1.JPG", 1, 400},
      {"JOGHCOVR.V3D", "JoghCovr.jpg", 1, 300},    {"COLACAP.V3D", "ColaCap.jpg", 1, 150},
      {"BODY.V3D", "child_skin.jpg", 1, 500},      {"GOLYO.V3D", "child_face.jpg", 1, 200},
  };
  const int W = 640, H = 480, Tw = 160, Th = 120;
  // The 16 items fill the 4 by 4 grid of 160 by 120 tiles exactly, giving a 640 by 480 dark-grey
  // sheet.
  std::vector<uint32_t> Sheet(static_cast<size_t>(Tw) * 4 * Th * 4, 0x202020u);
  int Index = 0;
  for (const auto& It : Items) {
    for (int Side = 0; Side < 1; ++Side) {
      std::vector<uint32_t> Frame(static_cast<size_t>(W) * H, 0x303040u);
      const auto Bytes = MakeV3D(It.Model);
      const auto Tex = Texture(It.Texture);
      Tvek3D Engine(W, H, 32, 0, H - 1, 0, W - 1);
      SetTargetBuffer(Frame.data());
      T3DObject Obj{};
      Engine.LoadObject(Bytes.data(), Bytes.size(), Obj, 0, It.Scale, It.Scale, It.Scale, 0, 0, 0);
      Engine.AddObject(&Obj, 1, Tex.data(), 0);
      Engine.Prepare(true, false);
      SetDepthBuffer(Engine.ZBuffer);
      Obj.AngleY = 33000;
      Obj.AngleX = 33500;
      // GOLYO at 200 sits at PosZ -200, and BODY at 500 sits at 100.
      Obj.PosZ = It.Distance - 400;
      // BODY alone is lifted by 120.
      Obj.PosY = std::string(It.Model) == "BODY.V3D" ? 120 : 0;
      Engine.Render();
      const int Ox = (Index % 4) * Tw, Oy = (Index / 4) * Th;
      // Each tile takes every fourth pixel of the frame. The loops stop one short of the tile's
      // size, so a line of sheet grey separates the tiles.
      for (int Y = 0; Y < Th - 1; ++Y) {
        for (int X = 0; X < Tw - 1; ++X) Sheet[(Oy + Y) * Tw * 4 + Ox + X] = Frame[(4 * Y) * W + 4 * X];
      }
      // The index is incremented before the name is built, so the files run from model-01 upward.
      ++Index;
      char Name[80];
      std::snprintf(Name, sizeof Name, "/model-%02d.png", Index);
      SavePng(Dir + Name, W, H, Frame);
      Engine.Clear();
      FreeObjectArrays(Obj);
    }
  }
  SavePng(Dir + "/gallery.png", Tw * 4, Th * 4, Sheet);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelvra-model-stills OUTDIR [WIDTHxHEIGHT] [MS ...]\n");
    return 2;
  }
  const std::string Dir = argv[1];
  TShowResolution R{640, 480, 400};
  int TitleFocal = 480;
  int First = 2;
  if (argc > 2) {
    int W = 0, H = 0;
    // If the size matches no entry of ShowResolutions, the defaults stay. The argument is still
    // consumed, because First becomes 3.
    if (std::sscanf(argv[2], "%dx%d", &W, &H) == 2) {
      for (size_t I = 0; I < ShowResolutions().size(); ++I) {
        if (ShowResolutions()[I].Width == W && ShowResolutions()[I].Height == H) {
          R = ShowResolutions()[I];
          TitleFocal = std::vector<int>{200, 240, 390, 410, 480}[I];
        }
      }
      First = 3;
    }
  }
  std::set<int32_t> Times;
  // atoi turns text that is not a number into 0. The set sorts the times and drops duplicates.
  for (int I = First; I < argc; ++I) Times.insert(std::atoi(argv[I]));
  if (Times.empty()) {
    // With no times given, 20 stills are taken at 0, 4000 and so on up to 76000.
    for (int32_t T = 0; T < 77000; T += 4000) Times.insert(T);
  }
  TitleStill(Dir, R, TitleFocal);
  Gallery(Dir);
  TFlightOptions O;
  O.Resolution = R;
  O.Draw = true;
  O.Step = [](int) { return 20; };
  // The flight runs 21 past the last time, so that the 20 ms frame covering that time is played.
  O.Length = *Times.rbegin() + 21;
  O.OnFrame = [&](int32_t Since, const std::vector<uint32_t>& Frame) {
    for (int32_t T : Times) {
      // A frame covers the times from Since up to Since + 20. For example, Since 3990 saves the
      // still for 4000.
      if (Since <= T && T < Since + 20) {
        char Name[64];
        std::snprintf(Name, sizeof Name, "/scene-%05d.png", T);
        SavePng(Dir + Name, R.Width, R.Height, Frame);
      }
    }
  };
  // A contact sheet of every still at a quarter of its size, four across.
  const int Across = 4, Tw = R.Width / 4, Th = R.Height / 4;
  // The number of rows is rounded up: 20 stills give 5 rows.
  const int Down = (static_cast<int>(Times.size()) + Across - 1) / Across;
  std::vector<uint32_t> Sheet(static_cast<size_t>(Tw) * Across * Th * Down, 0x202020u);
  int Index = 0;
  // The earlier handler is copied out first. If the new lambda called O.OnFrame instead, it would
  // call itself.
  auto OnFrame = O.OnFrame;
  O.OnFrame = [&](int32_t Since, const std::vector<uint32_t>& Frame) {
    OnFrame(Since, Frame);
    for (int32_t T : Times) {
      if (Since <= T && T < Since + 20) {
        const int Ox = (Index % Across) * Tw, Oy = (Index / Across) * Th;
        for (int Y = 0; Y < Th - 1; ++Y) {
          for (int X = 0; X < Tw - 1; ++X) {
            // This uses the same quarter-size sampling and grey border as the gallery. Tiles fill
            // the sheet in the order their frames arrive.
            Sheet[(Oy + Y) * Tw * Across + Ox + X] = Frame[(4 * Y) * R.Width + 4 * X];
          }
        }
        ++Index;
      }
    }
  };
  // Texture is handed to PlayFlight as the loader for texture labels.
  const auto Rep = PlayFlight(MakeSceneData(), Texture, O);
  SavePng(Dir + "/sheet.png", Tw * Across, Th * Down, Sheet);
  std::printf("frames %d, range faults %d, visible depth drops %d, build errors %d %s\n", Rep.Frames,
              Rep.RangeFaults, Rep.VisibleDepthDrops, Rep.BuildErrors, Rep.FirstProblem.c_str());
  return 0;
}

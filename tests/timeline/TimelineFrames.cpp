// timeline_frames DATA_DIR OUT_DIR [RESOLUTION_INDEX | WxH]
//
// Plays the whole show with the show's own data (Kelvra.dat in DATA_DIR)
// and no window or music: the song advances 120 ms a row and 64 rows a
// position, a frame every 20 ms. Writes chosen frames as PNG pictures into
// OUT_DIR (made when missing) for looking at, and reports the allocations
// made by the frames and the time they took. Exit code 2 when a frame other
// than the first scene frame allocated.
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/LoadResources.h"
#include "timeline/CountingAllocator.h"
#include "timeline/ShowHarness.h"

namespace {

// Writes Pixels (Width*Height packed values, row-major, no padding) as 8-bit RGB, one row at a
// time. It returns false when the file cannot be opened or libpng fails. In both cases the libpng
// structures are destroyed and the file is closed.
bool WritePng(const std::string& Path, const uint32_t* Pixels, int32_t Width, int32_t Height) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  std::vector<uint8_t> row(static_cast<size_t>(Width) * 3);
  // libpng reports errors by longjmp back here with a non-zero value, which skips ok = true.
  // Control then falls through to the cleanup, so the function returns false.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < Height; ++y) {
      for (int32_t x = 0; x < Width; ++x) {
        const uint32_t p = Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
        // Red, green and blue come from bits 16-23, 8-15 and 0-7, and the top byte is dropped:
        // 0x00123456 gives 0x12, 0x34, 0x56.
        row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(p >> 16);
        row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(p >> 8);
        row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(p);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return ok;
}

// A frame to save, keyed by song position and row. A row lasts 120 ms, or six 20 ms frames, so
// Taken keeps the first of them.
struct TShot {
  uint32_t Position, Row;
  const char* Name;
  bool Taken = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: timeline_frames DATA_DIR OUT_DIR [RESOLUTION_INDEX | WxH]\n");
    return 64;
  }
  // Made absolute before the chdir below, so a relative OUT_DIR still means a directory under the
  // starting directory.
  const std::string outDir = std::filesystem::absolute(argv[2]).string();
  // atoi gives an index, 4 by default. "3" scans one field and stays index 3. "800x600" scans two,
  // so kOwnSizeIndex is used with width 800 and height 600.
  int32_t index = argc > 3 ? std::atoi(argv[3]) : 4;
  int32_t width = 0, height = 0;
  if (argc > 3 && std::sscanf(argv[3], "%dx%d", &width, &height) == 2) index = kOwnSizeIndex;
  std::error_code error;
  // Failure here is not checked; it shows up as a failed write of the first shot.
  std::filesystem::create_directories(outDir, error);
  // Done before the harness is built, so anything it opens by relative path is looked up in
  // DATA_DIR.
  if (chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }

  harness::TShowHarness h(index, harness::TShowData(), [](TfrmKelvra& F) { LoadResources(F); }, width, height);
  std::vector<TShot> shots = {
      {0, 40, "title-fade-in"}, {1, 20, "title-spots"},     {1, 60, "title-swing"},    {2, 20, "title-fade-out"},
      {3, 4, "scene-start"},    {3, 30, "scene-logo"},      {5, 30, "scene-5"},        {7, 30, "scene-7"},
      {9, 30, "scene-9"},       {10, 8, "corner-fade-in"},  {10, 40, "corner-10"},     {11, 50, "corner-11"},
      {11, 20, "corner-11-early"}, {12, 40, "children"}, {12, 60, "logo-top-left"},  {13, 2, "end-last-frame"}, {13, 6, "end-picture"},
      {13, 14, "end-fading"},
  };

  constexpr uint32_t kRowMs = 120, kFrameMs = 20;
  long frames = 0, allocations = 0, firstSceneAllocations = 0;
  double worstMs = 0, totalMs = 0;
  uint32_t worstPosition = 0, worstRow = 0;
  // 15 positions of 64 rows of 120 ms make 115200 ms, or at most 5760 frames. The loop ends early
  // once the form has closed.
  for (uint32_t at = 0; at < 15 * 64 * kRowMs && !h.Form->Closed(); at += kFrameMs) {
    // For at = 9000: position 9000 / 7680 = 1, row 9000 / 120 % 64 = 75 % 64 = 11.
    const uint32_t position = at / (64 * kRowMs), row = at / kRowMs % 64;
    // Read before Run, so it marks the frame during which the scene starts. That frame's
    // allocations are kept apart from the others.
    const bool first = position >= 3 && !h.Form->SceneStarted;
    const auto start = std::chrono::steady_clock::now();
    const long n = alloc_count::Count([&] { h.Run(position, row, at); });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++frames;
    totalMs += ms;
    if (ms > worstMs) {
      worstMs = ms;
      worstPosition = position;
      worstRow = row;
    }
    (first ? firstSceneAllocations : allocations) += n;
    // Checked after Run, so the saved picture is the frame just drawn for this position and row.
    for (TShot& s : shots)
      if (!s.Taken && s.Position == position && s.Row == row) {
        s.Taken = true;
        const std::string path = outDir + "/frame-" + s.Name + ".png";
        if (!WritePng(path, h.Form->Frame->Bits, h.Form->FrameWidth, h.Form->FrameHeight)) {
          std::fprintf(stderr, "cannot write %s\n", path.c_str());
          return 1;
        }
      }
  }
  std::printf("%ld frames at %dx%d: %.2f ms a frame on average, %.2f ms at worst (position %u row %u)\n", frames,
              h.Form->FrameWidth, h.Form->FrameHeight, totalMs / double(frames), worstMs, worstPosition, worstRow);
  std::printf("allocations: %ld in the first scene frame (the engine's buffers), %ld in all others\n",
              firstSceneAllocations, allocations);
  // Exit 0 only when no frame but the scene's first allocated. 2 otherwise, 1 for a bad DATA_DIR
  // or a failed write, and 64 for bad usage.
  return allocations == 0 ? 0 : 2;
}

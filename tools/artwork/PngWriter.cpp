/*
 * Packs a picture into contiguous 8-bit RGB or RGBA rows and points a row table at them. The rows
 * then go to libpng in a single write. Any libpng or file failure becomes std::runtime_error
 * naming the path. SaveRows owns the file handle and closes it after every attempted write;
 * WriteRows owns the libpng structures and frees them on both success and error.
 */
#include "tools/artwork/PngWriter.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <png.h>

namespace {

// Nothing with a destructor lives in this frame: libpng's long jump skips nothing.
bool WriteRows(std::FILE* File, int Width, int Height, int ColourType, png_bytep* Rows) {
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (Png == nullptr) return false;
  png_infop Info = png_create_info_struct(Png);
  // libpng long-jumps back to this setjmp on a write error, and the branch then frees both
  // structures and reports failure.
  if (Info == nullptr || setjmp(png_jmpbuf(Png)) != 0) {
    png_destroy_write_struct(&Png, &Info);
    return false;
  }
  png_init_io(Png, File);
  // 8 bits per channel and no interlacing. ColourType picks RGB or RGBA and must match the byte
  // layout SaveRows was given.
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8,
               ColourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  png_write_image(Png, Rows);
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
  return true;
}

// Row Y starts Y * Width * BytesPerPixel bytes into Bytes, so Bytes must hold Height full rows.
// fclose is checked too, because buffered data reaches the file only there.
void SaveRows(const std::string& Path, int Width, int Height, int ColourType, int BytesPerPixel,
              std::vector<png_byte>& Bytes) {
  std::vector<png_bytep> Rows(static_cast<size_t>(Height));
  for (int Y = 0; Y < Height; ++Y) {
    Rows[static_cast<size_t>(Y)] = Bytes.data() + static_cast<size_t>(Y) * Width * BytesPerPixel;
  }
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) throw std::runtime_error("cannot create " + Path);
  const bool Ok = WriteRows(File, Width, Height, ColourType, Rows.data());
  if (std::fclose(File) != 0 || !Ok) throw std::runtime_error("cannot write " + Path);
}

}  // namespace

// The loop stops at whichever runs out first, Pixels or the Width * Height * 3 buffer; pixels not
// copied stay black.
void SavePng(const std::string& Path, const TPicture& Picture) {
  std::vector<png_byte> Bytes(static_cast<size_t>(Picture.Width) * Picture.Height * 3);
  for (size_t I = 0; I < Picture.Pixels.size() && 3 * I + 2 < Bytes.size(); ++I) {
    Bytes[3 * I] = static_cast<png_byte>((Picture.Pixels[I] >> 16) & 0xFF);
    Bytes[3 * I + 1] = static_cast<png_byte>((Picture.Pixels[I] >> 8) & 0xFF);
    Bytes[3 * I + 2] = static_cast<png_byte>(Picture.Pixels[I] & 0xFF);
  }
  SaveRows(Path, Picture.Width, Picture.Height, PNG_COLOR_TYPE_RGB, 3, Bytes);
}

// 0xAARRGGBB is reordered into PNG's R, G, B, A byte order.
void SavePng(const std::string& Path, const TIconPicture& Icon) {
  std::vector<png_byte> Bytes(Icon.Pixels.size() * 4);
  for (size_t I = 0; I < Icon.Pixels.size(); ++I) {
    const uint32_t P = Icon.Pixels[I];
    Bytes[4 * I] = static_cast<png_byte>((P >> 16) & 0xFF);
    Bytes[4 * I + 1] = static_cast<png_byte>((P >> 8) & 0xFF);
    Bytes[4 * I + 2] = static_cast<png_byte>(P & 0xFF);
    Bytes[4 * I + 3] = static_cast<png_byte>(P >> 24);
  }
  SaveRows(Path, Icon.Size, Icon.Size, PNG_COLOR_TYPE_RGB_ALPHA, 4, Bytes);
}

/*
 * Converts between packed 0x00RRGGBB pixels and PNG files with libpng's simplified png_image
 * interface, staging the pixels as tightly packed 3-byte BGR rows. WritePng unpacks a
 * TDecodedPicture and writes it. ReadPng reads the header, refuses pictures over kMaxPicturePixels
 * before decoding, then decodes to BGR and packs each pixel back.
 */
#include "tools/archive/PictureFiles.h"

#include <png.h>

bool WritePng(const std::string& Path, const TDecodedPicture& Picture) {
  std::vector<uint8_t> Bgr(size_t(Picture.Width) * size_t(Picture.Height) * 3);
  for (size_t I = 0; I < size_t(Picture.Width) * size_t(Picture.Height); ++I) {
    const uint32_t P = Picture.Pixels[I];
    // The low byte is blue: 0x00112233 is staged as 33 22 11, which PNG_FORMAT_BGR takes as blue,
    // green, red.
    Bgr[3 * I] = uint8_t(P);
    Bgr[3 * I + 1] = uint8_t(P >> 8);
    Bgr[3 * I + 2] = uint8_t(P >> 16);
  }
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = static_cast<png_uint_32>(Picture.Width);
  Image.height = static_cast<png_uint_32>(Picture.Height);
  Image.format = PNG_FORMAT_BGR;
  // A row stride of 0 lets libpng use width * 3, matching the tightly packed buffer.
  const bool Ok = png_image_write_to_file(&Image, Path.c_str(), 0, Bgr.data(), 0, nullptr) != 0;
  png_image_free(&Image);
  return Ok;
}

bool ReadPng(const std::string& Path, TPngPicture& Out, std::string& Error) {
  Out = TPngPicture{};
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&Image, Path.c_str()) == 0) {
    Error = std::string("not a readable PNG file: ") + Image.message;
    png_image_free(&Image);
    return false;
  }
  const int64_t Pixels = int64_t(Image.width) * Image.height;
  // The size check happens after the header is read and before the pixel buffer is allocated, so
  // an oversized file costs no decoding.
  if (Pixels > kMaxPicturePixels) {
    Error = "picture of " + std::to_string(Image.width) + " x " + std::to_string(Image.height) +
            " pixels is larger than the " + std::to_string(kMaxPicturePixels) +
            " pixels the loader takes";
    png_image_free(&Image);
    return false;
  }
  // Without a background an alpha channel is composed onto black.
  Image.format = PNG_FORMAT_BGR;
  // With the format set to BGR, this is width * height * 3 bytes.
  std::vector<uint8_t> Bgr(PNG_IMAGE_SIZE(Image));
  if (png_image_finish_read(&Image, nullptr, Bgr.data(), 0, nullptr) == 0) {
    Error = std::string("damaged PNG file: ") + Image.message;
    png_image_free(&Image);
    return false;
  }
  Out.Width = static_cast<int32_t>(Image.width);
  Out.Height = static_cast<int32_t>(Image.height);
  Out.Pixels.resize(static_cast<size_t>(Pixels));
  for (size_t I = 0; I < Out.Pixels.size(); ++I)
    Out.Pixels[I] = uint32_t(Bgr[3 * I]) | uint32_t(Bgr[3 * I + 1]) << 8 | uint32_t(Bgr[3 * I + 2]) << 16;
  png_image_free(&Image);
  return true;
}

// Decodes a JPEG stream with libjpeg for the tests: the picture as packed
// 0x00RRGGBB pixels, and what the stream's header says about itself.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <span>
#include <vector>

#include <jpeglib.h>

// Result for the tests; when Ok is false, Pixels stays empty, but Components and Progressive may
// already hold what the header said before the failure.
struct TDecodedJpeg {
  bool Ok = false;
  int Width = 0;
  int Height = 0;
  int Components = 0;
  bool Progressive = false;
  std::vector<uint32_t> Pixels;
};

namespace testjpeg {

// Keeps libjpeg's state, its error manager and the jump target together, so Fail can reach the
// target through client_data.
struct TTrap {
  jpeg_decompress_struct Info;
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// Replaces libjpeg's error exit, which by default ends the process, with a jump back to the setjmp
// in Run.
[[noreturn]] inline void Fail(j_common_ptr Info) {
  std::longjmp(static_cast<TTrap*>(Info->client_data)->Jump, 1);
}
// Discards libjpeg's warning and trace text so that the test output stays quiet.
inline void Quiet(j_common_ptr) {}

// Nothing with a destructor lives in this frame: the long jump skips nothing.
inline bool Run(TTrap* Trap, const uint8_t* Bytes, size_t Size, TDecodedJpeg* Out,
                std::vector<uint8_t>* Rgb) {
  jpeg_decompress_struct& Info = Trap->Info;
  Info.err = jpeg_std_error(&Trap->Manager);
  Trap->Manager.error_exit = Fail;
  Trap->Manager.output_message = Quiet;
  Info.client_data = Trap;
  // A second return from setjmp comes from Fail: the decompressor is destroyed and Run reports
  // failure.
  if (setjmp(Trap->Jump) != 0) {
    jpeg_destroy_decompress(&Info);
    return false;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, Bytes, static_cast<unsigned long>(Size));
  jpeg_read_header(&Info, TRUE);
  Out->Components = Info.num_components;
  Out->Progressive = Info.progressive_mode != 0;
  // Requesting RGB output makes greyscale streams come out as three equal channels, while
  // Components still reports the stream's own count.
  Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&Info);
  Out->Width = static_cast<int>(Info.output_width);
  Out->Height = static_cast<int>(Info.output_height);
  // Three bytes per pixel, with rows packed back to back and no padding.
  Rgb->resize(static_cast<size_t>(Out->Width) * static_cast<size_t>(Out->Height) * 3);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Rgb->data() + static_cast<size_t>(Info.output_scanline) * Out->Width * 3;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return true;
}

}  // namespace testjpeg

inline TDecodedJpeg DecodeJpeg(std::span<const uint8_t> Bytes) {
  TDecodedJpeg Out;
  std::vector<uint8_t> Rgb;
  testjpeg::TTrap Trap{};
  // An empty span never reaches libjpeg and returns with Ok false.
  if (Bytes.empty() || !testjpeg::Run(&Trap, Bytes.data(), Bytes.size(), &Out, &Rgb)) return Out;
  Out.Pixels.resize(Rgb.size() / 3);
  for (size_t I = 0; I < Out.Pixels.size(); ++I) {
    // Packs R, G and B into bits 23..16, 15..8 and 7..0, e.g. bytes 0x33 0x66 0x99 give
    // 0x00336699.
    Out.Pixels[I] = (uint32_t{Rgb[3 * I]} << 16) | (uint32_t{Rgb[3 * I + 1]} << 8) | Rgb[3 * I + 2];
  }
  Out.Ok = true;
  return Out;
}

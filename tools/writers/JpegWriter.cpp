/*
 * Converts packed 0x00RRGGBB pixels to RGB bytes and compresses them with libjpeg into memory.
 * EncodeJpeg validates the arguments and repacks the pixels. Compress configures and runs libjpeg,
 * with an error handler that long-jumps back into Compress instead of leaving the process.
 * EncodeJpeg then copies the memory destination into a vector, frees it, and turns a failure into
 * std::runtime_error carrying libjpeg's message.
 */
#include "tools/writers/JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace {

// Lives in the caller's frame, so its fields keep their values across the
// long jump out of libjpeg.
struct TErrorTrap {
  jpeg_compress_struct Info;
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  // Filled by TrapError before the jump, and read by EncodeJpeg after Compress returns false.
  char Message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's error_exit: it formats the message into the trap, then jumps to the setjmp in
// Compress.
[[noreturn]] void TrapError(j_common_ptr Info) {
  auto* Trap = static_cast<TErrorTrap*>(Info->client_data);
  Trap->Manager.format_message(Info, Trap->Message);
  std::longjmp(Trap->Jump, 1);
}

// Warning and trace messages are dropped.
void IgnoreMessage(j_common_ptr) {}

// Runs the whole compression between setjmp and the end; nothing with a
// destructor lives in this frame, so the long jump skips no clean-up.
// Returns false with Trap->Message filled when libjpeg reports an error.
bool Compress(TErrorTrap* Trap, const uint8_t* Rgb, int Width, int Height,
              const TJpegOptions* Options, unsigned char** Out, unsigned long* OutSize) {
  jpeg_compress_struct& Info = Trap->Info;
  Info.err = jpeg_std_error(&Trap->Manager);
  Trap->Manager.error_exit = TrapError;
  Trap->Manager.output_message = IgnoreMessage;
  Info.client_data = Trap;  // kept by jpeg_create_compress
  // Any later libjpeg error lands here. Destroy releases libjpeg's working memory, while
  // EncodeJpeg frees whatever Out already holds.
  if (setjmp(Trap->Jump) != 0) {
    jpeg_destroy_compress(&Info);
    return false;
  }
  jpeg_create_compress(&Info);
  jpeg_mem_dest(&Info, Out, OutSize);
  Info.image_width = static_cast<JDIMENSION>(Width);
  Info.image_height = static_cast<JDIMENSION>(Height);
  Info.input_components = 3;
  Info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&Info);
  // Set after the defaults so the quality call below scales the tables for the grey component.
  if (Options->Greyscale) jpeg_set_colorspace(&Info, JCS_GRAYSCALE);
  jpeg_set_quality(&Info, Options->Quality, TRUE);
  // Giving luma 1x1 sampling, like the chroma components, yields 4:4:4; the default 2x2 gives
  // 4:2:0.
  if (Options->FullChroma && !Options->Greyscale) {
    Info.comp_info[0].h_samp_factor = 1;
    Info.comp_info[0].v_samp_factor = 1;
  }
  Info.dct_method = JDCT_ISLOW;
  // Huffman tables are computed from the image itself, which costs an extra pass.
  Info.optimize_coding = TRUE;
  Info.write_JFIF_header = TRUE;
  if (Options->Progressive) jpeg_simple_progression(&Info);
  jpeg_start_compress(&Info, TRUE);
  const size_t Stride = static_cast<size_t>(Width) * 3;
  // Rows are fed one at a time. A row starts at Width * 3 * scanline bytes, so with width 100, row
  // 2 begins at byte 600.
  while (Info.next_scanline < Info.image_height) {
    // const_cast only because libjpeg's row type is non-const.
    JSAMPROW Row = const_cast<JSAMPROW>(Rgb + Stride * Info.next_scanline);
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(std::span<const uint32_t> Pixels, int Width, int Height,
                                const TJpegOptions& Options) {
  if (Width < 1 || Width > 65500 || Height < 1 || Height > 65500) {
    throw std::invalid_argument("JPEG: picture size outside 1..65500");
  }
  const size_t Count = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  // Pixels beyond Width * Height are ignored.
  if (Pixels.size() < Count) throw std::invalid_argument("JPEG: fewer pixels than the size needs");
  if (Options.Quality < 1 || Options.Quality > 100) {
    throw std::invalid_argument("JPEG: quality outside 1..100");
  }
  std::vector<uint8_t> Rgb(Count * 3);
  for (size_t I = 0; I < Count; ++I) {
    const uint32_t P = Pixels[I];
    // The top byte of each pixel is discarded.
    Rgb[3 * I] = static_cast<uint8_t>((P >> 16) & 0xFF);
    Rgb[3 * I + 1] = static_cast<uint8_t>((P >> 8) & 0xFF);
    Rgb[3 * I + 2] = static_cast<uint8_t>(P & 0xFF);
  }
  TErrorTrap Trap{};
  unsigned char* Out = nullptr;
  unsigned long OutSize = 0;
  const bool Done = Compress(&Trap, Rgb.data(), Width, Height, &Options, &Out, &OutSize);
  std::vector<uint8_t> Result;
  // Bytes are copied only on success, before the buffer is freed.
  if (Done && Out != nullptr) Result.assign(Out, Out + OutSize);
  std::free(Out);
  if (!Done) throw std::runtime_error(std::string("JPEG: ") + Trap.Message);
  return Result;
}

// libjpeg is C: its errors leave the library through the error manager's
// error_exit, which here jumps back with longjmp to the one function that
// drives the library. Only libjpeg's own C frames lie between the jump and
// its target, so no C++ object is skipped; the decoder's state lives in a
// context owned by the caller of that function and is released there.
#include "services/jpeg/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// Progressive streams may hold any number of scans; a stream with this many
// is made to waste time, not to show a picture.
constexpr int kMaxScans = 1000;

struct TDecodeContext {
  jpeg_decompress_struct Info;
  jpeg_error_mgr Errors;
  jpeg_progress_mgr Progress;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
  char FirstWarning[JMSG_LENGTH_MAX];
  int Warnings;
  bool Refused;

  TDecodeContext() {
    std::memset(&Info, 0, sizeof Info);
    std::memset(&Errors, 0, sizeof Errors);
    std::memset(&Progress, 0, sizeof Progress);
    Message[0] = 0;
    FirstWarning[0] = 0;
    Warnings = 0;
    Refused = false;
  }
  ~TDecodeContext() { jpeg_destroy_decompress(&Info); }  // safe on a never-created object
  TDecodeContext(const TDecodeContext&) = delete;
  TDecodeContext& operator=(const TDecodeContext&) = delete;
};

TDecodeContext& ContextOf(j_common_ptr Common) {
  return *static_cast<TDecodeContext*>(Common->client_data);
}

void ErrorExit(j_common_ptr Common) {
  TDecodeContext& C = ContextOf(Common);
  (*Common->err->format_message)(Common, C.Message);
  std::longjmp(C.Jump, 1);
}

void EmitMessage(j_common_ptr Common, int Level) {
  if (Level >= 0) return;  // trace messages
  TDecodeContext& C = ContextOf(Common);
  if (C.Warnings == 0) (*Common->err->format_message)(Common, C.FirstWarning);
  ++C.Warnings;
  ++Common->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}

void MonitorProgress(j_common_ptr Common) {
  auto* D = reinterpret_cast<j_decompress_ptr>(Common);
  if (D->progressive_mode && D->input_scan_number > kMaxScans) {
    TDecodeContext& C = ContextOf(Common);
    std::snprintf(C.Message, sizeof C.Message, "Progressive stream with more than %d scans",
                  kMaxScans);
    std::longjmp(C.Jump, 1);
  }
}

void FillInfo(const jpeg_decompress_struct& D, TJpegInfo& Info) {
  Info.Width = static_cast<int32_t>(D.image_width);
  Info.Height = static_cast<int32_t>(D.image_height);
  Info.Components = D.num_components;
  Info.Progressive = D.progressive_mode != 0;
}

// Drives libjpeg. Holds no object with a destructor and reads no local
// variable after a jump back: everything that outlives a jump is in C.
bool RunDecoder(TDecodeContext& C, const uint8_t* Data, size_t Length, bool HeaderOnly,
                const TJpegHeaderSink* OnHeader, const TJpegRowSink* OnRow, TJpegInfo& Info) {
  C.Info.err = jpeg_std_error(&C.Errors);
  C.Errors.error_exit = ErrorExit;
  C.Errors.emit_message = EmitMessage;
  C.Errors.output_message = OutputMessage;
  C.Info.client_data = &C;
  if (setjmp(C.Jump)) return false;

  jpeg_create_decompress(&C.Info);
  C.Info.client_data = &C;  // the create call clears everything but the error manager
  C.Progress.progress_monitor = MonitorProgress;
  C.Info.progress = &C.Progress;
  jpeg_mem_src(&C.Info, const_cast<unsigned char*>(Data), static_cast<unsigned long>(Length));
  jpeg_read_header(&C.Info, TRUE);
  FillInfo(C.Info, Info);
  if (HeaderOnly) return true;
  if (*OnHeader && !(*OnHeader)(Info)) {
    C.Refused = true;
    return false;
  }

#ifdef JCS_EXTENSIONS
  C.Info.out_color_space = JCS_EXT_BGR;
#else
  C.Info.out_color_space = JCS_RGB;
#endif
  jpeg_start_decompress(&C.Info);
  if (C.Info.output_components != 3) {
    std::snprintf(C.Message, sizeof C.Message, "Unexpected output with %d components",
                  C.Info.output_components);
    return false;
  }
  const JDIMENSION Stride = C.Info.output_width * 3;
  JSAMPARRAY Rows =
      (*C.Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&C.Info), JPOOL_IMAGE, Stride, 1);
  while (C.Info.output_scanline < C.Info.output_height) {
    if (jpeg_read_scanlines(&C.Info, Rows, 1) != 1) {
      std::snprintf(C.Message, sizeof C.Message, "Decoder stalled at row %u",
                    static_cast<unsigned>(C.Info.output_scanline));
      return false;
    }
#ifndef JCS_EXTENSIONS
    for (JDIMENSION i = 0; i < Stride; i += 3) {
      JSAMPLE Red = Rows[0][i];
      Rows[0][i] = Rows[0][i + 2];
      Rows[0][i + 2] = Red;
    }
#endif
    if (*OnRow) (*OnRow)(static_cast<int32_t>(C.Info.output_scanline) - 1, Rows[0]);
  }
  jpeg_finish_decompress(&C.Info);
  return true;
}

TJpegResult Run(const uint8_t* Data, size_t Length, bool HeaderOnly, const TJpegHeaderSink* OnHeader,
                const TJpegRowSink* OnRow) {
  TJpegResult Result;
  if (Data == nullptr || Length == 0) {
    Result.Error = "Empty JPEG stream";
    return Result;
  }
  TDecodeContext C;
  Result.Ok = RunDecoder(C, Data, Length, HeaderOnly, OnHeader, OnRow, Result.Info);
  if (!Result.Ok) Result.Error = C.Refused ? "decoding refused" : C.Message;
  Result.Warnings = C.Warnings;
  Result.FirstWarning = C.FirstWarning;
  return Result;
}

}  // namespace

TJpegResult DecodeJpeg(const uint8_t* Data, size_t Length, const TJpegHeaderSink& OnHeader,
                       const TJpegRowSink& OnRow) {
  return Run(Data, Length, false, &OnHeader, &OnRow);
}

TJpegResult ReadJpegInfo(const uint8_t* Data, size_t Length) {
  return Run(Data, Length, true, nullptr, nullptr);
}

// Decoding of JPEG streams held in memory into rows of 24-bit pixels, bytes
// in the order blue, green, red (the row layout the texture conversion
// expects). Baseline and progressive streams, colour and greyscale; a
// greyscale stream comes out as grey colour pixels.
//
// The decoder never ends the process and never prints: a stream it cannot
// decode is reported in the result. Recoverable damage (for instance a
// stream that ends early, whose missing rows the decoder fills in) does not
// fail the decoding but is counted in the result's warnings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct TJpegInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 0;  // in the stream: 1 greyscale, 3 colour
  bool Progressive = false;
};

struct TJpegResult {
  bool Ok = false;
  std::string Error;        // the decoder's own text when not Ok
  TJpegInfo Info;           // filled once the header has been read
  int32_t Warnings = 0;     // recoverable faults met while decoding
  std::string FirstWarning;
};

// Called once the header has been read, before any pixel is decoded; returns
// false to stop without decoding (the result then says "decoding refused").
using TJpegHeaderSink = std::function<bool(const TJpegInfo& Info)>;
// Called for every row from the top (Row 0) down, with Info.Width pixels of
// three bytes each: blue, green, red. The row is only valid during the call.
using TJpegRowSink = std::function<void(int32_t Row, const uint8_t* Bgr)>;

// Decodes the Length bytes at Data. The sinks may throw; the decoder's state
// is released either way.
TJpegResult DecodeJpeg(const uint8_t* Data, size_t Length, const TJpegHeaderSink& OnHeader,
                       const TJpegRowSink& OnRow);

// Reads only the header.
TJpegResult ReadJpegInfo(const uint8_t* Data, size_t Length);

// The files of a capture: frames as PNG pictures, the sound as a WAV file
// and the timeline as tab-separated lines. Nothing here carries a date or a
// version, so the same frames and sound give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frontends/capture/FrameHash.h"


// Writes Width x Height pixels (0x00RRGGBB, top row first) as an 8-bit RGB
// PNG. Level is zlib's compression level, 0..9. The file is made as
// Path + ".part" and renamed to Path once whole. False with Error set when
// the file cannot be written.
bool WritePng(const std::string& Path, const uint32_t* Pixels, int32_t Width, int32_t Height, int Level,
              std::string& Error);
// Reads an 8-bit RGB or RGBA PNG back into 0x00RRGGBB pixels.
bool ReadPng(const std::string& Path, std::vector<uint32_t>& Pixels, int32_t& Width, int32_t& Height,
             std::string& Error);

// A 16-bit stereo WAV file written as the sound comes. The file is whole at
// every moment: its header's sizes are rewritten kWavSizesPerSecond times a
// second of sound, after the sound they count, and once more by Close.
constexpr uint32_t kWavSizesPerSecond = 4;

class TWavWriter {
 public:
  TWavWriter() = default;
  ~TWavWriter();
  TWavWriter(const TWavWriter&) = delete;
  TWavWriter& operator=(const TWavWriter&) = delete;

  bool Open(const std::string& Path, int32_t Rate, std::string& Error);
  // Frames stereo frames, interleaved left/right.
  bool Write(const int16_t* Samples, size_t Frames, std::string& Error);
  bool Close(std::string& Error);
  uint64_t FramesWritten() const { return Frames; }

 private:
  std::FILE* File = nullptr;
  std::string Path;
  int32_t Rate = 0;
  uint64_t Frames = 0;
  uint64_t HeaderFrames = 0;  // the frames the header on disk counts
};

// The timeline's header line and one frame's line, each ending in a line feed:
// frame, Elapsed, position, row, part, frame hash.
std::string TimelineHeader();
std::string TimelineLine(int64_t Frame, int32_t Elapsed, uint32_t Position, uint32_t Row, const char* Part,
                         uint64_t Hash);

#include "frontends/capture/CaptureFiles.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "services/system/SystemFiles.h"

namespace {

std::string SystemError(const std::string& What, const std::string& Path) {
  return What + " '" + Path + "': " + std::strerror(errno);
}

void PutLe(uint8_t* Out, uint32_t Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out[i] = static_cast<uint8_t>(Value >> (8 * i));
}

// libpng reports errors through a callback that must not return; the
// message is kept and the call unwinds with longjmp to the caller's setjmp.
struct TPngErrors {
  std::string Message;
};

void PngError(png_structp Png, png_const_charp Message) {
  auto* errors = static_cast<TPngErrors*>(png_get_error_ptr(Png));
  if (errors != nullptr) errors->Message = Message;
  png_longjmp(Png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

class TFileCloser {
 public:
  explicit TFileCloser(std::FILE* File) : File(File) {}
  ~TFileCloser() {
    if (File != nullptr) std::fclose(File);
  }
  TFileCloser(const TFileCloser&) = delete;
  TFileCloser& operator=(const TFileCloser&) = delete;
  // Closes now; false when the last writes failed.
  bool Close() {
    std::FILE* f = File;
    File = nullptr;
    return std::fclose(f) == 0;
  }

 private:
  std::FILE* File;
};

// Everything that may be live across a png_longjmp is kept out of the
// function that calls setjmp, so no destructor is skipped.
bool EncodePng(std::FILE* File, const uint32_t* Pixels, int32_t Width, int32_t Height, int Level,
               uint8_t* Row, TPngErrors& Errors) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Errors, PngError, PngWarning);
  if (png == nullptr) {
    Errors.Message = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    Errors.Message = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, File);
  png_set_compression_level(png, Level);
  // Frames are mostly flat areas and gradients: the sub filter alone is a
  // good deal quicker than trying all five and loses little.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, Level <= 3 ? PNG_FILTER_SUB : PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int32_t y = 0; y < Height; ++y) {
    const uint32_t* src = Pixels + static_cast<size_t>(y) * static_cast<size_t>(Width);
    for (int32_t x = 0; x < Width; ++x) {
      const uint32_t p = src[x];
      Row[3 * x + 0] = static_cast<uint8_t>(p >> 16);
      Row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
      Row[3 * x + 2] = static_cast<uint8_t>(p);
    }
    png_write_row(png, Row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool DecodePng(std::FILE* File, std::vector<uint32_t>& Pixels, int32_t& Width, int32_t& Height,
               std::vector<uint8_t>& Row, TPngErrors& Errors) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Errors, PngError, PngWarning);
  if (png == nullptr) {
    Errors.Message = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    Errors.Message = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, File);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA) || w == 0 || h == 0 ||
      w > 16384 || h > 16384) {
    png_destroy_read_struct(&png, &info, nullptr);
    Errors.Message = "not an 8-bit RGB picture";
    return false;
  }
  const size_t channels = type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
  Row.resize(channels * w);
  Pixels.assign(static_cast<size_t>(w) * h, 0);
  for (png_uint_32 y = 0; y < h; ++y) {
    png_read_row(png, Row.data(), nullptr);
    for (png_uint_32 x = 0; x < w; ++x) {
      const uint8_t* p = &Row[channels * x];
      Pixels[static_cast<size_t>(y) * w + x] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  Width = static_cast<int32_t>(w);
  Height = static_cast<int32_t>(h);
  return true;
}

}  // namespace

bool WritePng(const std::string& Path, const uint32_t* Pixels, int32_t Width, int32_t Height, int Level,
              std::string& Error) {
  if (Width <= 0 || Height <= 0 || Pixels == nullptr) {
    Error = "no picture to write to '" + Path + "'";
    return false;
  }
  // Written under a temporary name and renamed when whole, so that a process
  // killed on the way never leaves half a picture under the final name.
  const std::string partial = Path + ".part";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) {
    Error = SystemError("cannot create", partial);
    return false;
  }
  TFileCloser closer(file);
  std::vector<uint8_t> row(3 * static_cast<size_t>(Width));
  TPngErrors errors;
  if (!EncodePng(file, Pixels, Width, Height, Level < 0 ? 0 : (Level > 9 ? 9 : Level), row.data(), errors)) {
    Error = "cannot write '" + Path + "': " + errors.Message;
    closer.Close();
    std::remove(partial.c_str());
    return false;
  }
  if (!closer.Close()) {
    Error = SystemError("cannot write", Path);
    std::remove(partial.c_str());
    return false;
  }
  if (std::rename(partial.c_str(), Path.c_str()) != 0) {
    Error = SystemError("cannot rename '" + partial + "' to", Path);
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

bool ReadPng(const std::string& Path, std::vector<uint32_t>& Pixels, int32_t& Width, int32_t& Height,
             std::string& Error) {
  std::FILE* file = std::fopen(Path.c_str(), "rb");
  if (file == nullptr) {
    Error = SystemError("cannot open", Path);
    return false;
  }
  TFileCloser closer(file);
  std::vector<uint8_t> row;
  TPngErrors errors;
  if (!DecodePng(file, Pixels, Width, Height, row, errors)) {
    Error = "cannot read '" + Path + "': " + errors.Message;
    return false;
  }
  return true;
}

namespace {

// The 44-byte header of a 16-bit stereo PCM file holding DataBytes of sound.
void WavHeader(uint8_t* Header, int32_t Rate, uint64_t DataBytes) {
  std::memcpy(Header, "RIFF", 4);
  PutLe(Header + 4, static_cast<uint32_t>(36 + DataBytes), 4);
  std::memcpy(Header + 8, "WAVEfmt ", 8);
  PutLe(Header + 16, 16, 4);                                  // format block size
  PutLe(Header + 20, 1, 2);                                   // PCM
  PutLe(Header + 22, 2, 2);                                   // channels
  PutLe(Header + 24, static_cast<uint32_t>(Rate), 4);         // frames per second
  PutLe(Header + 28, static_cast<uint32_t>(Rate) * 4, 4);     // bytes per second
  PutLe(Header + 32, 4, 2);                                   // bytes per frame
  PutLe(Header + 34, 16, 2);                                  // bits per sample
  std::memcpy(Header + 36, "data", 4);
  PutLe(Header + 40, static_cast<uint32_t>(DataBytes), 4);
}

}  // namespace

TWavWriter::~TWavWriter() {
  if (File != nullptr) std::fclose(File);
}

bool TWavWriter::Open(const std::string& APath, int32_t ARate, std::string& Error) {
  Path = APath;
  Rate = ARate;
  Frames = 0;
  HeaderFrames = 0;
  File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) {
    Error = SystemError("cannot create", Path);
    return false;
  }
  // A whole (empty) file from the start; its sizes follow the sound.
  uint8_t header[44];
  WavHeader(header, Rate, 0);
  if (std::fwrite(header, 1, sizeof header, File) != sizeof header || std::fflush(File) != 0) {
    Error = SystemError("cannot write", Path);
    return false;
  }
  return true;
}

bool TWavWriter::Write(const int16_t* Samples, size_t AFrames, std::string& Error) {
  if (File == nullptr) {
    Error = "'" + Path + "' is not open";
    return false;
  }
  // Little-endian on disk whatever the machine.
  uint8_t buffer[4096];
  size_t done = 0;
  while (done < 2 * AFrames) {
    const size_t n = std::min<size_t>(sizeof buffer / 2, 2 * AFrames - done);
    for (size_t i = 0; i < n; ++i) PutLe(buffer + 2 * i, static_cast<uint16_t>(Samples[done + i]), 2);
    if (std::fwrite(buffer, 2, n, File) != n) {
      Error = SystemError("cannot write", Path);
      return false;
    }
    done += n;
  }
  Frames += AFrames;
  // The sizes are rewritten every quarter second of sound, after the sound
  // they count has gone to the system: a process killed at any moment leaves
  // a file that plays up to its last quarter second.
  if (Frames - HeaderFrames >= static_cast<uint64_t>(Rate > 0 ? Rate : 1) / kWavSizesPerSecond) {
    uint8_t header[44];
    WavHeader(header, Rate, Frames * 4);
    if (std::fflush(File) != 0 || !WriteAt(fileno(File), header + 4, 4, 4) ||
        !WriteAt(fileno(File), header + 40, 4, 40)) {
      Error = SystemError("cannot write", Path);
      return false;
    }
    HeaderFrames = Frames;
  }
  return true;
}

bool TWavWriter::Close(std::string& Error) {
  if (File == nullptr) return true;
  uint8_t header[44];
  WavHeader(header, Rate, Frames * 4);
  bool ok = std::fseek(File, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, File) == sizeof header;
  ok = (std::fclose(File) == 0) && ok;
  File = nullptr;
  if (!ok) Error = SystemError("cannot write", Path);
  return ok;
}

std::string TimelineHeader() { return "frame\telapsed_ms\tposition\trow\tpart\tframe_hash\n"; }

std::string TimelineLine(int64_t Frame, int32_t Elapsed, uint32_t Position, uint32_t Row, const char* Part,
                         uint64_t Hash) {
  char line[128];
  std::snprintf(line, sizeof line, "%lld\t%ld\t%lu\t%lu\t%s\t%s\n", static_cast<long long>(Frame),
                static_cast<long>(Elapsed), static_cast<unsigned long>(Position), static_cast<unsigned long>(Row),
                Part, HashText(Hash).c_str());
  return line;
}

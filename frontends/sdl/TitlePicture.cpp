// The title picture of the start menu and the loading window: a JPEG stream
// that the data generator makes at build time, kept in the program.
#include "frontends/sdl/TitlePicture.h"

namespace {

constexpr unsigned char kTitlePicture[] = {
#include "TitlePicture.inc"
};

}  // namespace

const unsigned char* TitlePictureJpeg() { return kTitlePicture; }
size_t TitlePictureJpegSize() { return sizeof kTitlePicture; }

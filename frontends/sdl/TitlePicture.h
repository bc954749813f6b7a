// The 313 x 200 title picture of the start menu and the loading window, a
// JPEG stream kept in the program.
#pragma once

#include <cstddef>

const unsigned char* TitlePictureJpeg();
size_t TitlePictureJpegSize();

// Decoding and checking of the resource archive's entries, shared by the
// loader and the archive tool. Every later use of an entry is checked here,
// at load time, so that no archive can make the show read or write outside a
// buffer: pictures must be at least as large as the places they are drawn
// to, the sprite must hold the pixels its header announces, and V3D data
// must hold what its counts announce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "services/jpeg/JpegDecoder.h"

class Tvek3D;

// A standard texture is addressed as 256 x 256 pixels with wrap-around.
constexpr int32_t kTextureSide = 256;
constexpr size_t kTexturePixels = size_t(kTextureSide) * kTextureSide;
// The largest picture the loader decodes (64 MB of pixels); the show's own
// pictures are far smaller.
constexpr int64_t kMaxPicturePixels = int64_t(4096) * 4096;

// A decoded picture: Width x Height packed pixels 0x00RRGGBB, top row first,
// in a buffer of PixelCount >= Width x Height pixels whose tail is zero.
struct TDecodedPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  size_t PixelCount = 0;
  std::unique_ptr<uint32_t[]> Pixels;
  TJpegInfo Info;            // the stream's description
  int32_t Warnings = 0;      // recoverable damage the decoder met
  std::string FirstWarning;
};

// Decodes a JPEG entry into a new buffer of at least MinPixels pixels, each
// row converted with ConvertScanline. False, with the reason in Error, when
// the stream is rejected or the picture is larger than kMaxPicturePixels.
// Throws std::bad_alloc when memory runs out.
bool DecodePicture(const uint8_t* Data, size_t Length, size_t MinPixels, TDecodedPicture& Out,
                   std::string& Error);

// Archive entry Entry (1-based, a JPEG entry) decoded as the loader keeps
// it: a texture into a buffer of at least 256 x 256 pixels, whatever the
// picture's size (a smaller one sits at its start); an unnamed picture only
// when it covers every place it is drawn to.
bool DecodeEntryPicture(int Entry, const uint8_t* Data, size_t Length, TDecodedPicture& Out,
                        std::string& Error);

// True when a picture of Width x Height covers a use of UseWidth x UseHeight.
bool PictureCovers(int32_t Width, int32_t Height, int32_t UseWidth, int32_t UseHeight,
                   std::string& Error);

// The sprite: 16-bit width and height, both at least 1, then 4 x w x h bytes.
struct TSpriteInfo {
  int32_t Width = 0;
  int32_t Height = 0;
};
bool CheckSprite(const uint8_t* Data, size_t Length, TSpriteInfo& Info, std::string& Error);

// V3D data: counts, blocks and vertex numbers as the engine's LoadObject
// checks them, with a mapping mode that needs no texel block (the scene
// chooses the mode later; LoadObject checks that block itself then).
struct TObjectDataInfo {
  int32_t VertexCount = 0;
  int32_t FaceCount = 0;
  bool HasTexels = false;  // the texel block that mapping mode 0 reads is present
};
bool CheckObjectData(Tvek3D& Engine, const uint8_t* Data, size_t Length, TObjectDataInfo& Info,
                     std::string& Error);

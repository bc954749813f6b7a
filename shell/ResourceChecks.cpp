// Decoding and checking of archive entries; see ResourceChecks.h.
#include "shell/ResourceChecks.h"

#include <algorithm>
#include <cstring>

#include "engine/vek3De.h"
#include "raster/vekPolyFiller.h"
#include "shell/ResourceTable.h"

namespace {

// Formats a size for error text, e.g. Size(320, 200) gives "320 x 200"; the 64-bit parameters take
// the int32_t fields without narrowing.
std::string Size(int64_t Width, int64_t Height) {
  return std::to_string(Width) + " x " + std::to_string(Height);
}

// Little-endian signed 16-bit read: bytes 0x01 0x00 give 1, bytes 0xFF 0xFF give -1, so a stored
// count above 32767 comes back negative and fails the 1..32767 checks.
int32_t ReadS16(const uint8_t* P) {
  return static_cast<int16_t>(static_cast<uint16_t>(P[0] | (P[1] << 8)));
}

// Unsigned counterpart with range 0..65535, used for the sprite header, so a sprite side is never
// negative.
uint32_t ReadU16(const uint8_t* P) { return static_cast<uint32_t>(P[0] | (P[1] << 8)); }

}  // namespace

bool DecodePicture(const uint8_t* Data, size_t Length, size_t MinPixels, TDecodedPicture& Out,
                   std::string& Error) {
  // Cleared first so that a failure never leaves a buffer or size from an earlier picture behind.
  Out = TDecodedPicture{};
  std::string Refusal;
  const TJpegResult Result = DecodeJpeg(
      Data, Length,
      [&](const TJpegInfo& Info) {
        // The product is taken in 64 bits so that multiplying the two sides cannot overflow before
        // the limit test below.
        const int64_t Pixels = int64_t(Info.Width) * Info.Height;
        if (Info.Width < 1 || Info.Height < 1) {
          Refusal = "picture of " + Size(Info.Width, Info.Height) + " pixels holds nothing";
          return false;
        }
        if (Pixels > kMaxPicturePixels) {
          Refusal = "picture of " + Size(Info.Width, Info.Height) + " pixels is larger than the " +
                    std::to_string(kMaxPicturePixels) + " pixels the loader takes";
          return false;
        }
        // Example: a 100 x 50 texture with MinPixels 65536 gets 65536 slots, of which the rows
        // fill 5000 and the memset clears the other 60536; with MinPixels 0, Count equals Pixels
        // and nothing is cleared.
        const size_t Count = std::max(static_cast<size_t>(Pixels), MinPixels);
        Out.Pixels.reset(new uint32_t[Count]);
        // Every row of the picture is written by the decoder; only the
        // padding past it needs clearing.
        std::memset(Out.Pixels.get() + Pixels, 0, (Count - static_cast<size_t>(Pixels)) * sizeof(uint32_t));
        Out.Width = Info.Width;
        Out.Height = Info.Height;
        Out.PixelCount = Count;
        return true;
      },
      [&](int32_t Row, const uint8_t* Bgr) {
        // Uses Out.Width, which the header lambda sets, so that lambda must have accepted the
        // picture before any row arrives.
        ConvertScanline(Out.Width, Row, Out.Pixels.get(), Bgr);
      });
  if (!Result.Ok) {
    // A refusal from the header lambda takes priority, so the caller sees the size reason rather
    // than only a generic decoder error.
    Error = !Refusal.empty() ? Refusal : "JPEG stream rejected: " + Result.Error;
    // Buffer and sizes are dropped, but the stream description is kept so the caller can still
    // report what the header said.
    Out = TDecodedPicture{};
    Out.Info = Result.Info;
    return false;
  }
  Out.Info = Result.Info;
  Out.Warnings = Result.Warnings;
  Out.FirstWarning = Result.FirstWarning;
  return true;
}

bool DecodeEntryPicture(int Entry, const uint8_t* Data, size_t Length, TDecodedPicture& Out,
                        std::string& Error) {
  // Only numbers 1..kResourceCount whose table kind is NamedJpeg count as textures; any other
  // number, 0 or negative included, is decoded with no minimum buffer.
  const bool Texture = Entry >= 1 && Entry <= kResourceCount &&
                       kResourceTable[Entry - 1].Kind == TResourceKind::NamedJpeg;
  if (!DecodePicture(Data, Length, Texture ? kTexturePixels : 0, Out, Error)) return false;
  // Each listed use of the entry must be covered, and an entry with no listed use passes
  // unchecked. A failure here clears the whole result, Info included, unlike DecodePicture's own
  // failure path.
  for (const TPictureUse& Use : kPictureUses) {
    if (Use.Entry == Entry && !PictureCovers(Out.Width, Out.Height, Use.Width, Use.Height, Error)) {
      Out = TDecodedPicture{};
      return false;
    }
  }
  return true;
}

bool PictureCovers(int32_t Width, int32_t Height, int32_t UseWidth, int32_t UseHeight,
                   std::string& Error) {
  // Both sides must reach the use: a 320 x 199 picture fails a 320 x 200 use, while any larger
  // picture passes.
  if (Width >= UseWidth && Height >= UseHeight) return true;
  Error = "picture of " + Size(Width, Height) + " pixels is smaller than the " +
          Size(UseWidth, UseHeight) + " it is drawn at";
  return false;
}

bool CheckSprite(const uint8_t* Data, size_t Length, TSpriteInfo& Info, std::string& Error) {
  Info = TSpriteInfo{};
  if (Data == nullptr || Length < 4) {
    Error = "sprite of " + std::to_string(Length) + " bytes has no 4-byte size header";
    return false;
  }
  Info.Width = static_cast<int32_t>(ReadU16(Data));
  Info.Height = static_cast<int32_t>(ReadU16(Data + 2));
  if (Info.Width < 1 || Info.Height < 1) {
    Error = "sprite of " + Size(Info.Width, Info.Height) + " pixels is empty";
    return false;
  }
  // uint64_t keeps the product exact: the largest header, 65535 x 65535, needs over 17 billion
  // bytes. Example: 9 x 9 needs 4 + 324 = 328 bytes; a longer entry is accepted.
  const uint64_t Needed = 4 + 4 * uint64_t(Info.Width) * uint64_t(Info.Height);
  if (Length < Needed) {
    Error = "sprite of " + Size(Info.Width, Info.Height) + " pixels needs " +
            std::to_string(Needed) + " bytes, the entry holds " + std::to_string(Length);
    return false;
  }
  return true;
}

bool CheckObjectData(Tvek3D& Engine, const uint8_t* Data, size_t Length, TObjectDataInfo& Info,
                     std::string& Error) {
  Info = TObjectDataInfo{};
  T3DObject Probe{};
  // Mapping mode 2 reads no texel block.
  const bool Loaded = Engine.LoadObject(Data, Length, Probe, 2, 1.0, 1.0, 1.0, 0, 0, 0);
  // The engine itself decides; the object is only a probe, so its arrays are released at once
  // whether or not loading succeeded, and the checks below run only to explain a refusal.
  FreeObjectArrays(Probe);
  if (Length >= 4) {
    // The counts are filled in whenever four bytes exist, so Info carries them even when the data
    // is rejected.
    Info.VertexCount = ReadS16(Data);
    Info.FaceCount = ReadS16(Data + 2);
  }
  if (Loaded) {
    // Layout implied by these sizes: 4 count bytes, 6 bytes per vertex, 6 per face, then 4 texel
    // bytes per vertex. Example: 8 vertices and 12 faces need 124 bytes without texels and 156
    // with them.
    const size_t Texels =
        4 + 10 * static_cast<size_t>(Info.VertexCount) + 6 * static_cast<size_t>(Info.FaceCount);
    Info.HasTexels = Length >= Texels;
    return true;
  }

  // Say what is wrong, in the order LoadObject checks.
  const int32_t V = Info.VertexCount, F = Info.FaceCount;
  if (Data == nullptr || Length < 4) {
    Error = "V3D data of " + std::to_string(Length) + " bytes has no counts";
  } else if (V < 1 || V > 32767) {
    Error = "vertex count " + std::to_string(V) + " outside 1..32767";
  } else if (F < 1 || F > 32767) {
    Error = "face count " + std::to_string(F) + " outside 1..32767";
  } else {
    const size_t FaceBlock = 4 + 6 * static_cast<size_t>(V);
    const size_t Needed = FaceBlock + 6 * static_cast<size_t>(F);
    if (Length < Needed) {
      Error = "V3D data of " + std::to_string(Length) + " bytes is shorter than the " +
              std::to_string(Needed) + " its " + std::to_string(V) + " vertices and " +
              std::to_string(F) + " faces need";
    } else {
      Error = "V3D data rejected by the engine";
      // Each face holds three 1-based vertex numbers and the first one out of range is reported,
      // e.g. K = 7 belongs to face 3. When every number is in range, the generic engine message
      // set above stays.
      for (int32_t K = 0; K < 3 * F; ++K) {
        const int32_t N = ReadS16(Data + FaceBlock + 2 * static_cast<size_t>(K));
        if (N < 1 || N > V) {
          Error = "face " + std::to_string(K / 3 + 1) + " names vertex " + std::to_string(N) +
                  ", outside 1.." + std::to_string(V);
          break;
        }
      }
    }
  }
  return false;
}

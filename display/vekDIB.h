// vekDIB: the show's 32-bit frame and its 2D pixel operations.
//
// The frame is plain memory owned by TvekDIB; the platform shows it in the
// window through the presentation hook. The pixel operations write the unit's
// WorkBuffer and take the object only for its sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The platform's window, opaque to the core (null when there is none).
using TWindowHandle = void*;

// Shows Width x Height pixels of BitsPerPixel bits, top row first, rows
// BytesPerLine apart, in Window's client area; true when it was shown.
using TPresentHook = std::function<bool(TWindowHandle Window, const void* Bits, int32_t Width,
                                        int32_t Height, int32_t BitsPerPixel, int32_t BytesPerLine)>;
// Empty: Present does nothing and reports success (no window to show it in).
void SetPresentHook(TPresentHook Hook);

class TvekDIB {
 public:
  // Builds the frame; the caller checks ErrorCode. Only 32 bits per pixel are
  // offered: nothing in the show converts the work buffer into a 24-bit frame.
  TvekDIB(TWindowHandle WindowHandle, int32_t Width, int32_t Height, int32_t BitsPerPixel);
  virtual ~TvekDIB();
  TvekDIB(const TvekDIB&) = delete;
  TvekDIB& operator=(const TvekDIB&) = delete;

  void SetScreenBuffer(uint32_t* Buffer);
  void SetWorkBuffer(uint32_t* Buffer);

  void ClearBuffer();
  void FillBuffer(uint32_t Value);
  void ApplyLevel(uint8_t Level, const uint32_t* Source);
  void CopyRect(int32_t Rows, int32_t Width, int32_t DestOffset, int32_t SourceOffset, const uint32_t* Source);
  void FadeRectToward(uint8_t Step, int32_t Rows, int32_t Width, int32_t DestOffset, int32_t SourceOffset,
                      const uint32_t* Source);
  bool Present();

  TWindowHandle WindowDC = nullptr;  // the window the frame is shown in
  int32_t ErrorCode = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;
  int32_t SizeInBytes = 0;
  int32_t BytesPerLine = 0;
  int32_t PixelCount = 0;
  uint32_t* Bits = nullptr;
};

// Width x Height packed pixels enlarged Factor times in both directions,
// each pixel becoming a Factor x Factor block (nearest neighbour).
std::vector<uint32_t> EnlargeImage(const uint32_t* Source, int32_t Width, int32_t Height, int32_t Factor);

// The pixel buffers of the frame in use: all three are its Bits.
extern uint32_t* ScreenBuffer;
extern uint32_t* WorkBuffer;
extern uint32_t* FrameBuffer;

// Entry v * 256 + k: channel value v at brightness level k (128 = unchanged).
extern const uint8_t* const LevelTable;

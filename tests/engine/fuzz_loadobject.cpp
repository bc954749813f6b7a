// LoadObject on arbitrary bytes, then a frame of the result with and
// without the depth buffer. The first byte picks the mapping mode and the
// render type; the rest is the V3D data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/vek3De.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static std::vector<uint32_t> target(64 * 48);
  static std::vector<uint32_t> texture(256 * 256, 0x00808080u);
  static Tvek3D* engine = new Tvek3D(64, 48, 32, 0, 47, 0, 63);
  if (Size < 1) return 0;
  SetTargetBuffer(target.data());
  const uint8_t control = Data[0];
  T3DObject obj{};
  // Large factors push coordinates past 32 bits, where the arithmetic wraps.
  static const double kScales[4] = {1.0, 0.37, 9.5, 70000.0};
  engine->LoadObject(Data + 1, Size - 1, obj, control % 8, kScales[control >> 6], 1.0, 0.5, 0, 0, 200);
  obj.AngleY = control * 1234;
  obj.AngleX = -control * 77;
  engine->View.CamAngleZ = control * 5000;
  for (int pass = 0; pass < 2; ++pass) {
    engine->AddObject(&obj, static_cast<uint8_t>((control >> 3) % 9), texture.data(), 0);
    engine->Prepare(pass == 1, (control & 4) != 0);
    engine->Render();
    engine->Clear();
  }
  FreeObjectArrays(obj);
  return 0;
}

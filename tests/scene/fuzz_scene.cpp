// ReadScene on arbitrary bytes, BuildObjects into an engine, then a few
// hundred frames of animation with a render now and then. The first byte
// picks the frame spacing and whether zero headers are put in front; the
// rest is the scene block. Objects naming "GOOD.V3D" or any of the
// archive's V3D labels get a real triangle, "FUZZ.V3D" the input itself,
// anything else nothing; every texture label of the archive is registered,
// so the show's own scene builds and draws every object.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/vekCamera.h"
#include "services/system/SystemCalls.h"
#include "shell/ResourceTable.h"

namespace {

const uint8_t kTriangle[] = {
    3, 0, 1, 0,                                     // 3 vertices, 1 face
    0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0,  // vertices
    1, 0, 2, 0, 3, 0,                               // face
    0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 10, 0,           // texel pairs
};

bool InTurn(int32_t Angle) { return Angle >= 0 && Angle < kFineAngles; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool Quiet = (SetMessageHandler([](const std::string&, const std::string&) {}), true);
  static std::vector<uint32_t> Texture(256 * 256, 0x00406080u);
  static std::vector<uint32_t> Target(64 * 48);
  static Tvek3D* Engine = new Tvek3D(64, 48, 32, 0, 47, 0, 63);
  (void)Quiet;
  if (Size < 1) return 0;
  const uint8_t Control = Data[0];

  Scene S;
  S.ResetScene();
  S.AddObjectData("GOOD.V3D", kTriangle, sizeof(kTriangle));
  S.AddObjectData("FUZZ.V3D", Data + 1, Size - 1);
  S.AddTexture("WOOD.JPG", Texture.data());
  for (const TResourceEntry& Entry : kResourceTable) {
    if (Entry.Kind == TResourceKind::NamedJpeg) S.AddTexture(UpperCase(Entry.Label), Texture.data());
    if (Entry.Kind == TResourceKind::Blob) S.AddObjectData(UpperCase(Entry.Label), kTriangle, sizeof(kTriangle));
  }
  // Mostly the headers come free, so the counts and records are reached at once.
  std::vector<uint8_t> Block;
  if ((Control & 0x40) != 0) Block.assign(kFirstHeaderSize + kSecondHeaderSize, 0);
  Block.insert(Block.end(), Data + 1, Data + Size);
  S.ArchiveFile.OpenMemory(Block.data(), Block.size());
  TFirstHeader First;
  TSecondHeader Second;
  // The loader builds only after a good read; building what a failed read
  // left behind must be just as safe.
  S.ReadScene(First, Second, false);
  S.BuildObjects(*Engine);

  SetTargetBuffer(Target.data());
  Engine->Prepare(true, (Control & 1) != 0);

  S.StartAnimation(static_cast<int32_t>(static_cast<uint32_t>(Control) << 24));
  uint32_t Time = static_cast<uint32_t>(Control) << 24;
  bool Running = true;
  for (int Frame = 0; Frame < 300; ++Frame) {
    Time += (Control & 0x80) != 0 ? (Control & 0x7F) * 997u + 1u : Control & 0x3Fu;
    S.Animate(static_cast<int32_t>(Time), Running);
    const TCameraView& V = S.CameraView;
    if (!InTurn(V.CamAngleZ) || !InTurn(V.CamAngleY) || !InTurn(V.CamAngleX)) __builtin_trap();
    for (const TSceneObject* O = S.FirstObject; O != nullptr; O = O->Next) {
      const T3DObject& M = *O->Model;
      if (!InTurn(M.AngleZ) || !InTurn(M.AngleY) || !InTurn(M.AngleX)) __builtin_trap();
    }
    if (Frame % 50 == 49) {
      Engine->View = S.CameraView;
      Engine->Render();
    }
  }
  Engine->Clear();
  return 0;
}

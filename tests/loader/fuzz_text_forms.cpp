// The text forms pack reads: an OBJ model or a scene.toml, through the same
// conversion and checks pack runs. Whatever the text holds, a conversion
// either refuses with a message naming the file, or gives bytes the show
// reads whole and exactly (nothing more, nothing less), which extract turns
// into text that packs to the same bytes again.
//
// Input: control byte (bit 0: 0 = OBJ, 1 = TOML) + the file's text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/archive/ObjModel.h"
#include "tools/archive/SceneToml.h"

namespace {

void Check(bool Holds) {
  if (!Holds) std::abort();
}

// Model and texture names the scene may use: one of each, any path before.
bool Named(const std::string& Name, const char* Wanted) {
  const size_t Cut = Name.find_last_of("\\:");
  return Name.substr(Cut == std::string::npos ? 0 : Cut + 1) == Wanted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const std::string Text(reinterpret_cast<const char*>(Data + 1), Size - 1);
  if ((Data[0] & 1) == 0) {
    const TTextForm Form = ObjToV3D(Text, "model.obj");
    if (!Form.Ok()) {
      Check(Form.Error.rfind("model.obj", 0) == 0 && Form.Bytes.empty());
      return 0;
    }
    Check(UsedV3DBytes(Form.Bytes.data(), Form.Bytes.size()) == Form.Bytes);
    std::string Obj, Error;
    std::vector<std::string> Notes;
    Check(V3DToObj(Form.Bytes.data(), Form.Bytes.size(), "MODEL.V3D", Obj, Notes, Error) && Notes.empty());
    Check(ObjToV3D(Obj, "MODEL.obj").Bytes == Form.Bytes);
    return 0;
  }
  const auto HasModel = [](const std::string& N) { return Named(N, "BODY.V3D"); };
  const auto HasTexture = [](const std::string& N) { return Named(N, "WoodRed.jpg"); };
  const TTextForm Form = TomlToScene(Text, "scene.toml", HasModel, HasTexture);
  if (!Form.Ok()) {
    Check(Form.Error.rfind("scene.toml", 0) == 0 && Form.Bytes.empty());
    return 0;
  }
  Check(UsedSceneBytes(Form.Bytes.data(), Form.Bytes.size()) == Form.Bytes);
  std::string Toml, Error;
  std::vector<std::string> Notes;
  Check(SceneToToml(Form.Bytes.data(), Form.Bytes.size(), Toml, Notes, Error) && Notes.empty());
  Check(TomlToScene(Toml, "scene.toml", HasModel, HasTexture).Bytes == Form.Bytes);
  return 0;
}

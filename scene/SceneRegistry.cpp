// The registries of textures and V3D data, keyed by upper-cased file name,
// and the building of the scene's engine objects from them.
#include <algorithm>

#include "scene/vekCamera.h"
#include "services/system/SystemCalls.h"

std::string UpperCase(std::string Text) {
  for (char& C : Text) {
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  }
  return Text;
}

std::string FileNamePart(const std::string& Path) {
  // The separators are only '\' and ':', so "models/cube.v3d" comes back whole, and a path that
  // ends in a separator gives an empty string.
  size_t Cut = Path.find_last_of("\\:");
  return Cut == std::string::npos ? Path : Path.substr(Cut + 1);
}

namespace {

// True for the empty string and for text made only of bytes 0..32, so spaces and control
// characters count as blank.
bool IsBlank(const std::string& Text) {
  return std::all_of(Text.begin(), Text.end(),
                     [](char C) { return static_cast<unsigned char>(C) <= 32; });
}

template <typename T>
void Append(T*& First, T*& Last, T* Entry) {
  // A null Last marks an empty list, so First and Last must always be changed together.
  if (Last != nullptr) {
    Last->Next = Entry;
  } else {
    First = Entry;
  }
  Last = Entry;
}

template <typename T>
void DeleteAll(T*& First, T*& Last) {
  // Frees only the entries; the pixels and V3D bytes they point at belong to the caller. Last is
  // reset so the next Append starts a new list.
  while (First != nullptr) {
    T* Next = First->Next;
    delete First;
    First = Next;
  }
  Last = nullptr;
}

// First entry whose name equals the upper-cased Name; a later duplicate is
// never reached.
template <typename T>
const T* FindEntry(const T* First, const std::string& Name) {
  // Stored names are upper-cased when added, so the match ignores case for a..z only.
  std::string Key = UpperCase(Name);
  for (const T* Entry = First; Entry != nullptr; Entry = Entry->Next) {
    if (Entry->Name == Key) return Entry;
  }
  return nullptr;
}

}  // namespace

void Scene::AddTexture(const std::string& Name, const uint32_t* Pixels) {
  auto* Entry = new TTextureEntry;
  // The name is cut to 100 characters before upper-casing. Adding a name twice keeps both entries.
  Entry->Name = UpperCase(Name.substr(0, kTextureNameCapacity));
  Entry->Pixels = Pixels;
  Append(FirstTexture, LastTexture, Entry);
}

// Pixels is left unchanged when no entry matches.
bool Scene::FindTexture(const std::string& Name, const uint32_t*& Pixels) const {
  const TTextureEntry* Entry = FindEntry(FirstTexture, Name);
  if (Entry == nullptr) return false;
  Pixels = Entry->Pixels;
  return true;
}

void Scene::ClearTextures() { DeleteAll(FirstTexture, LastTexture); }

void Scene::AddObjectData(const std::string& Name, const uint8_t* Data, size_t Length) {
  auto* Entry = new TObjectDataEntry;
  Entry->Name = UpperCase(Name.substr(0, kObjectDataNameCapacity));
  Entry->Data = Data;
  Entry->Length = Length;
  Append(FirstObjectData, LastObjectData, Entry);
}

// Data and Length are left unchanged when no entry matches.
bool Scene::FindObjectData(const std::string& Name, const uint8_t*& Data, size_t& Length) const {
  const TObjectDataEntry* Entry = FindEntry(FirstObjectData, Name);
  if (Entry == nullptr) return false;
  Data = Entry->Data;
  Length = Entry->Length;
  return true;
}

void Scene::ClearObjectData() { DeleteAll(FirstObjectData, LastObjectData); }

void Scene::BuildObjects(Tvek3D& Engine) {
  for (TSceneObject* Object = FirstObject; Object != nullptr; Object = Object->Next) {
    // Objects that already hold a record are skipped, so a later call builds only newly added
    // objects.
    if (Object->Model != nullptr) continue;
    Object->Model = new T3DObject{};
    // Only the file-name part is used as the key. FindObjectData upper-cases it.
    std::string Key = FileNamePart(Object->ModelFile);
    const uint8_t* Data = nullptr;
    size_t Length = 0;
    // Because of the &&, LoadObject is not called when no data is registered under Key.
    bool Loaded = FindObjectData(Key, Data, Length) &&
                  Engine.LoadObject(Data, Length, *Object->Model, Object->MapMode,
                                    Object->ScaleX, Object->ScaleY, Object->ScaleZ, 0, 0, 0);
    // The emptied record stays in Object->Model. A later call will not retry this object, and the
    // texture pass below still lists it.
    if (!Loaded) {
      // Data the engine rejects counts as missing: the record stays empty.
      FreeObjectArrays(*Object->Model);
      *Object->Model = T3DObject{};
      ShowErrorBox("3D object init error after load!(" + Key + ")");
      continue;
    }
    // The base position and visibility are copied only after LoadObject has filled the record.
    Object->Model->BaseX = Object->BaseX;
    Object->Model->BaseY = Object->BaseY;
    Object->Model->BaseZ = Object->BaseZ;
    Object->Model->Visible = Object->Visible;
  }

  for (TSceneObject* Object = FirstObject; Object != nullptr; Object = Object->Next) {
    std::string Key = UpperCase(FileNamePart(Object->TextureFile));
    // An empty texture path, or one ending in '\' or ':', gives an empty key and lands here.
    if (IsBlank(Key)) {
      ShowErrorBox("Texture not specified for object: (" + Object->Name + ")");
      continue;
    }
    const uint32_t* Pixels = nullptr;
    if (!FindTexture(Key, Pixels)) {
      ShowErrorBox("Texture not found!(" + Key + ")");
      continue;
    }
    Engine.AddObject(Object->Model, Object->RenderType, Pixels, 0);
  }
}

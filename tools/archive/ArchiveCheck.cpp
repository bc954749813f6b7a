/*
 * Checks a resource archive of 40 length-prefixed entries the way the show's loader takes it, and
 * names the files entries are extracted to. SplitArchive cuts the bytes into entries and stops at
 * the first one the file cuts. CheckArchive walks those entries in order, writes one report line
 * each, and passes only complete entries to CheckEntry. CheckEntry decodes pictures, checks models
 * and sprites, and reads the scene. Texture and model labels that pass are gathered in
 * TKnownLabels, so scene references are judged only against entries checked before the scene.
 */
#include "tools/archive/ArchiveCheck.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <set>

#include "engine/vek3De.h"
#include "engine/vek3DeState.h"
#include "scene/vekCamera.h"
#include "services/system/SystemCalls.h"

namespace {

// Data points into the archive bytes passed to SplitArchive, so that vector must outlive the
// entry. Available is at most Length, except for the last entry.
struct TEntry {
  int Number = 0;         // 1..40
  uint64_t Offset = 0;    // of the length field
  uint32_t Length = 0;    // as the length field says
  const uint8_t* Data = nullptr;
  size_t Available = 0;   // content bytes present in the file
  bool HasLength = false; // the 4-byte length field is complete
};

// Blob labels containing ".spr" (case-sensitive) are sprites; every other blob is reported as V3D.
const char* KindName(TResourceKind Kind, const char* Label) {
  switch (Kind) {
    case TResourceKind::NamedJpeg: return "texture";
    case TResourceKind::UnnamedJpeg: return "picture";
    case TResourceKind::SceneData: return "scene";
    case TResourceKind::Blob: break;
  }
  return std::string(Label).find(".spr") != std::string::npos ? "sprite" : "V3D";
}

// Returns null when the entry has no listed use. CheckEntry then treats the picture as a texture.
const TPictureUse* PictureUse(int Number) {
  for (const TPictureUse& Use : kPictureUses)
    if (Use.Entry == Number) return &Use;
  return nullptr;
}

// The compare is case-insensitive, so "ship.v3d" matches.
bool IsV3D(const char* Label) { return UpperCase(Label).find(".V3D") != std::string::npos; }

// Splits the file into its 40 entries; stops at the first one the file cuts.
std::vector<TEntry> SplitArchive(const std::vector<uint8_t>& File) {
  std::vector<TEntry> Entries;
  uint64_t Position = 0;
  for (int Number = 1; Number <= kResourceCount; ++Number) {
    TEntry E;
    E.Number = Number;
    E.Offset = Position;
    // Position never passes the file size, because content is clipped to what is left, so the
    // subtraction cannot wrap. An entry cut inside its length field is still recorded, with
    // HasLength false.
    if (File.size() - Position < 4) {
      Entries.push_back(E);
      break;
    }
    const uint8_t* P = File.data() + Position;
    // The length is little-endian. For example, bytes 10 00 00 00 give 16.
    E.Length = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
    E.HasLength = true;
    Position += 4;
    E.Data = File.data() + Position;
    const uint64_t Left = File.size() - Position;
    if (Number == kResourceCount) {
      // The scene reads its block field by field; the length is not used.
      E.Available = static_cast<size_t>(Left);
      Entries.push_back(E);
      break;
    }
    // For example, a length of 1000 with 600 bytes left gives Available 600, and the loop then
    // stops.
    E.Available = static_cast<size_t>(std::min<uint64_t>(E.Length, Left));
    Position += E.Available;
    Entries.push_back(E);
    if (E.Available < E.Length) break;
  }
  return Entries;
}

struct TSceneSummary {
  bool Ok = false;
  std::string Error;
  int Cameras = 0, Objects = 0, Keys = 0;
  uint64_t Size = 0;  // bytes the scene read
  std::vector<std::string> Notes;
};

// Reads the scene the way the show does and checks its references against
// the archive's labels the way the object building will.
TSceneSummary ReadSceneSummary(const TEntry& E, const std::set<std::string>& Textures,
                               const std::set<std::string>& Models,
                               const std::set<std::string>& ModelsWithoutTexels) {
  TSceneSummary S;
  std::string Message;
  // Keeps the last message ReadScene reports, so a failure can quote it. The handler is removed
  // before Message goes out of scope.
  SetMessageHandler([&](const std::string&, const std::string& Text) { Message = Text; });
  Scene Data;
  Data.ResetScene();
  Data.ArchiveFile.OpenMemory(E.Data, E.Available);
  TFirstHeader First;
  TSecondHeader Second;
  S.Ok = Data.ReadScene(First, Second, false);
  // Bytes the scene actually read: what was available minus what is still unread.
  S.Size = E.Available - Data.ArchiveFile.BytesLeft();
  SetMessageHandler(nullptr);
  if (!S.Ok) S.Error = "scene data cut short: \"" + Message + "\"";
  for (TSceneCamera* C = Data.FirstCamera; C != nullptr; C = C->Next) ++S.Cameras;
  for (TSceneObject* O = Data.FirstObject; O != nullptr; O = O->Next) {
    ++S.Objects;
    S.Keys += O->KeyCount;
    // Names are compared in upper case by file-name part, matching how the known sets were filled.
    const std::string Model = UpperCase(FileNamePart(O->ModelFile));
    const std::string Texture = UpperCase(FileNamePart(O->TextureFile));
    const std::string Who = "object \"" + O->Name + "\": ";
    // A missing model is reported first. Only a model that is present is checked for the texel
    // block that mapping mode 0 needs.
    if (Models.count(Model) == 0)
      S.Notes.push_back(Who + "model \"" + Model + "\" is not in the archive");
    else if (O->MapMode == 0 && ModelsWithoutTexels.count(Model) != 0)
      S.Notes.push_back(Who + "mapping mode 0 needs the texel block \"" + Model + "\" lacks");
    // An empty name, or one made only of spaces and control bytes, counts as no texture.
    if (std::all_of(Texture.begin(), Texture.end(), [](char C) { return uint8_t(C) <= 32; }))
      S.Notes.push_back(Who + "no texture named");
    else if (Textures.count(Texture) == 0)
      S.Notes.push_back(Who + "texture \"" + Texture + "\" is not in the archive");
  }
  return S;
}

// The show takes a picture's pixels as rows of exactly the width it uses, so
// a picture of another width is accepted but shows out of shape.
std::string ShapeNote(const TDecodedPicture& Picture, int32_t Width, int32_t Height, const char* How) {
  const std::string Size = std::to_string(Width) + " x " + std::to_string(Height);
  // A width mismatch is reported before height. A shorter picture gives no note here;
  // PictureCovers judges it. For example, 320 x 240 drawn as 320 x 200 notes that only the top 200
  // rows show.
  if (Picture.Width != Width)
    return "\n      note: " + std::string(How) + " as " + Size + " pixels, a picture " +
           std::to_string(Picture.Width) + " pixels wide shows out of shape";
  if (Picture.Height > Height)
    return "\n      note: " + std::string(How) + " as " + Size + " pixels, only the top " +
           std::to_string(Height) + " rows show";
  return "";
}

// What the checks learn of earlier entries that the scene refers to.
struct TKnownLabels {
  std::set<std::string> Textures, Models, ModelsWithoutTexels;
};

// One complete entry: true when the show takes it; Summary or Error says why.
bool CheckEntry(Tvek3D& Engine, const TEntry& E, TKnownLabels& Known, const TPictureSink& OnPicture,
                std::string& Summary, std::string& Error) {
  const TResourceEntry& R = kResourceTable[E.Number - 1];
  switch (R.Kind) {
    case TResourceKind::NamedJpeg:
    case TResourceKind::UnnamedJpeg: {
      TDecodedPicture Picture;
      bool Ok = false;
      // An allocation failure in one picture becomes that entry's error instead of ending the
      // whole check.
      try {
        Ok = DecodePicture(E.Data, E.Available, 0, Picture, Error);
      } catch (const std::bad_alloc&) {
        Error = "out of memory decoding the picture";
      }
      if (!Ok) return false;
      Summary = "JPEG " + std::to_string(Picture.Width) + " x " + std::to_string(Picture.Height) +
                (Picture.Info.Components == 1 ? " grey" : " colour") +
                (Picture.Info.Progressive ? " progressive" : " baseline");
      if (Picture.Warnings > 0)
        Summary += " (damaged stream, decoded anyway: " + Picture.FirstWarning + ")";
      if (const TPictureUse* Use = PictureUse(E.Number)) {
        // Coverage can fail after a good decode. The picture is still summarised, registered and
        // passed to OnPicture, but the entry is not taken.
        Ok = PictureCovers(Picture.Width, Picture.Height, Use->Width, Use->Height, Error);
        Summary += ShapeNote(Picture, Use->Width, Use->Height, "drawn");
      } else {
        // The product is taken in 64 bits, so large dimensions cannot overflow.
        if (int64_t(Picture.Width) * Picture.Height < int64_t(kTexturePixels))
          Summary += ", padded to a 256 x 256 texture";
        Summary += ShapeNote(Picture, kTextureSide, kTextureSide, "read");
      }
      if (R.Kind == TResourceKind::NamedJpeg) Known.Textures.insert(UpperCase(R.Label));
      if (OnPicture) OnPicture(E.Number, Picture);
      return Ok;
    }
    case TResourceKind::Blob: {
      if (IsV3D(R.Label)) {
        TObjectDataInfo Info;
        if (!CheckObjectData(Engine, E.Data, E.Available, Info, Error)) return false;
        Summary = "V3D " + std::to_string(Info.VertexCount) + " vertices, " +
                  std::to_string(Info.FaceCount) + " faces" +
                  (Info.HasTexels ? ", texel block" : ", no texel block");
        // A model is registered only after CheckObjectData passes, so the scene's references see
        // only usable models.
        Known.Models.insert(UpperCase(R.Label));
        if (!Info.HasTexels) Known.ModelsWithoutTexels.insert(UpperCase(R.Label));
        return true;
      }
      TSpriteInfo Info;
      if (!CheckSprite(E.Data, E.Available, Info, Error)) return false;
      Summary = "sprite " + std::to_string(Info.Width) + " x " + std::to_string(Info.Height);
      return true;
    }
    case TResourceKind::SceneData: {
      const TSceneSummary S = ReadSceneSummary(E, Known.Textures, Known.Models, Known.ModelsWithoutTexels);
      Summary = "scene " + std::to_string(S.Cameras) + " cameras, " + std::to_string(S.Objects) +
                " objects, " + std::to_string(S.Keys) + " keys";
      if (!S.Ok) {
        // The error carries the counts read before the scene was cut short.
        Error = S.Error + " after " + Summary;
        return false;
      }
      // The scene's own reading decides its size; a length field that differs is only noted.
      if (S.Size != E.Length)
        Summary += " (" + std::to_string(S.Size) + " bytes; the length field is not used)";
      if (S.Size < E.Available)
        Summary += "; " + std::to_string(E.Available - S.Size) + " bytes follow it, unused";
      for (const std::string& Note : S.Notes) Summary += "\n      note: " + Note;
      return true;
    }
  }
  return false;
}

}  // namespace

// An empty label falls back to describing the entry's kind.
std::string EntryName(int Number) {
  const TResourceEntry& E = kResourceTable[Number - 1];
  if (E.Label[0] != 0) return E.Label;
  if (E.Kind == TResourceKind::SceneData) return "(main scene data)";
  return "(picture " + std::to_string(Number) + ")";
}

std::string EntryFileName(int Number) {
  const TResourceEntry& E = kResourceTable[Number - 1];
  if (E.Label[0] != 0) return E.Label;
  if (E.Kind == TResourceKind::SceneData) return "scene.dat";
  return "picture" + std::to_string(Number) + ".jpg";
}

// For example, "picture7.jpg" becomes "picture7.png". A name without a dot just gets ".png" added.
std::string EntryPngName(int Number) {
  const std::string Name = EntryFileName(Number);
  const size_t Dot = Name.find_last_of('.');
  return (Dot == std::string::npos ? Name : Name.substr(0, Dot)) + ".png";
}

bool IsModelEntry(int Number) {
  const TResourceEntry& E = kResourceTable[Number - 1];
  return E.Kind == TResourceKind::Blob && IsV3D(E.Label);
}

std::string EntryTextName(int Number) {
  if (kResourceTable[Number - 1].Kind == TResourceKind::SceneData) return "scene.toml";
  if (!IsModelEntry(Number)) return "";
  const std::string Name = EntryFileName(Number);
  // Model labels always contain ".V3D", so a dot is found. For example, "SHIP.V3D" gives
  // "SHIP.obj".
  return Name.substr(0, Name.find_last_of('.')) + ".obj";
}

bool IsPictureEntry(int Number) {
  const TResourceKind Kind = kResourceTable[Number - 1].Kind;
  return Kind == TResourceKind::NamedJpeg || Kind == TResourceKind::UnnamedJpeg;
}

TArchiveCheck CheckArchive(const std::vector<uint8_t>& File, const TPictureSink& OnPicture) {
  TArchiveCheck Check;
  // The check's engine sets the program-wide drawing state for its own
  // size; a show running beside it (the preview) gets its own state back.
  const TEngineStateGuard KeepShowState;
  Tvek3D Engine(320, 200, 32, 0, 199, 0, 319);
  TKnownLabels Known;
  for (const TEntry& E : SplitArchive(File)) {
    const TResourceEntry& R = kResourceTable[E.Number - 1];
    TEntryCheck C;
    C.Number = E.Number;
    C.Data = E.Data;
    C.Length = E.Available;
    // Names longer than the field are cut by snprintf rather than overflowing Head.
    char Head[128];
    std::snprintf(Head, sizeof Head, "%2d  %-18s %-8s", E.Number, EntryName(E.Number).c_str(),
                  KindName(R.Kind, R.Label));
    C.Line = Head;
    // There are three outcomes: cut inside the length field, cut inside the content, or complete
    // and checked. Only the last sets Complete.
    if (!E.HasLength) {
      C.Line += "  DAMAGED: the file ends inside the length field at offset " + std::to_string(E.Offset) +
                " (" + std::to_string(File.size() - E.Offset) + " of 4 bytes)";
    } else {
      std::snprintf(Head, sizeof Head, " %10lu bytes", static_cast<unsigned long>(E.Length));
      C.Line += Head;
      // The scene entry is never cut short here, because it reads its block without using the
      // length.
      if (R.Kind != TResourceKind::SceneData && E.Available < E.Length) {
        C.Line += "  DAMAGED: the file ends " + std::to_string(E.Available) +
                  " bytes into this entry (at offset " + std::to_string(File.size()) + ")";
      } else {
        C.Complete = true;
        std::string Summary, Error;
        C.Ok = CheckEntry(Engine, E, Known, OnPicture, Summary, Error);
        C.Line += C.Ok ? "  " + Summary : "  DAMAGED: " + Error;
      }
    }
    // An entry that was never checked keeps Ok false, so any cut entry marks the archive damaged.
    Check.Damaged = Check.Damaged || !C.Ok;
    Check.Entries.push_back(std::move(C));
  }
  Engine.Clear();
  // AllThere needs 40 entries with the last one complete. The trailer is added only when no entry
  // line already reports damage.
  const bool AllThere = Check.Entries.size() == size_t(kResourceCount) && Check.Entries.back().Complete;
  if (!AllThere && !Check.Damaged) Check.Trailer = "DAMAGED: the archive holds fewer than 40 entries";
  Check.Damaged = Check.Damaged || !AllThere;
  return Check;
}

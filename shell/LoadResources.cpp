// The archive loader. Failures inside the entry steps are raised as
// TLoadFailure and turned into the message and the exit code in one place,
// after the archive has been closed, so that the archive is closed on every
// path and the process ends from outside the steps.
#include "shell/LoadResources.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "scene/vekCamera.h"
#include "services/system/SystemCalls.h"
#include "shell/DemoKelvraLoad.h"
#include "shell/DemoKelvraMain.h"
#include "shell/ResourceChecks.h"
#include "shell/ResourceTable.h"

const char* const kArchiveFileName = "Kelvra.dat";

static_assert(TResourceLoader::kSteps == kResourceCount, "one step per archive entry");

namespace {

enum class TFailureKind : uint8_t {
  JpegRead,   // a JPEG entry's length or bytes could not be read
  Raised,     // an entry could not be decoded or used, or memory ran out
  SceneRead,  // the main scene data could not be read
};

struct TLoadFailure {
  TFailureKind Kind;
  std::string Detail;  // for standard error: the entry and what is wrong
};

// Everything decoded or read stays allocated until the process ends; the
// form's fields point into these blocks.
std::vector<std::unique_ptr<uint32_t[]>> KeptPictures;
std::vector<std::unique_ptr<uint8_t[]>> KeptBlocks;

// Where the loader stands, for the line on standard error.
int CurrentEntry = 0;
// A read error that LoadBlob left pending, and the entry it came from.
std::string PendingOrigin;

std::string EntryText(int Entry) {
  if (Entry < 1 || Entry > kResourceCount) return "before the first entry";
  const TResourceEntry& E = kResourceTable[Entry - 1];
  std::string Text = "entry " + std::to_string(Entry);
  if (E.Label[0] != 0) return Text + " (" + E.Label + ")";
  if (E.Kind == TResourceKind::SceneData) return Text + " (main scene data)";
  return Text + " (picture)";
}

[[noreturn]] void Fail(TFailureKind Kind, int Entry, const std::string& What) {
  throw TLoadFailure{Kind, EntryText(Entry) + ": " + What};
}

uint32_t LittleEndian32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

std::string IoText(int Code) {
  if (Code == kIoShortRead) return "the file ends (I/O error 100)";
  return "I/O error " + std::to_string(Code);
}

// Steps 1 to 5 of LoadTexture and LoadImage: the JPEG entry's bytes, decoded
// and checked against the places the picture is drawn to.
TDecodedPicture ReadPicture(TfrmKelvra& Form, int Entry) {
  StepLoading();
  CurrentEntry = Entry;
  TArchiveFile& File = Form.Scene.ArchiveFile;
  uint8_t LengthField[4] = {};
  File.Read(LengthField, sizeof LengthField);
  Form.IoCode = File.IOResult();
  if (Form.IoCode != 0) {
    Fail(TFailureKind::JpegRead, Entry,
         "its length cannot be read: " +
             (PendingOrigin.empty() ? IoText(Form.IoCode)
                                    : "I/O error " + std::to_string(Form.IoCode) +
                                          " left pending by " + PendingOrigin));
  }
  const uint32_t Length = LittleEndian32(LengthField);
  // A length past the end of the file could only be read short; it is not
  // allocated first.
  if (Length > File.BytesLeft()) {
    Fail(TFailureKind::JpegRead, Entry,
         "length " + std::to_string(Length) + " but only " + std::to_string(File.BytesLeft()) +
             " bytes left in the file");
  }
  std::unique_ptr<uint8_t[]> Bytes(new uint8_t[Length]);
  File.Read(Bytes.get(), Length);
  if (const int Code = File.IOResult(); Code != 0)
    Fail(TFailureKind::JpegRead, Entry, "its " + std::to_string(Length) + " bytes cannot be read: " + IoText(Code));

  TDecodedPicture Picture;
  std::string Error;
  if (!DecodeEntryPicture(Entry, Bytes.get(), Length, Picture, Error)) Fail(TFailureKind::Raised, Entry, Error);
  return Picture;
}

uint32_t* Keep(TDecodedPicture& Picture) {
  KeptPictures.push_back(std::move(Picture.Pixels));
  return KeptPictures.back().get();
}

bool IsObjectData(const char* Label) { return UpperCase(Label).find(".V3D") != std::string::npos; }

void LoadScene(TfrmKelvra& Form) {
  CurrentEntry = kResourceCount;
  // The length of the scene entry is read and not used: the scene reads its
  // block field by field. A read error stays pending for ReadScene.
  uint8_t LengthField[4];
  Form.Scene.ArchiveFile.Read(LengthField, sizeof LengthField);
  TFirstHeader FirstHeader;
  TSecondHeader SecondHeader;
  if (!Form.Scene.ReadScene(FirstHeader, SecondHeader, false)) {
    Fail(TFailureKind::SceneRead, kResourceCount,
         "the main scene data cannot be read" +
             (PendingOrigin.empty() ? std::string() : ": read error left pending by " + PendingOrigin));
  }
  Form.Scene.BuildObjects(*Form.SceneEngine);
}

}  // namespace

void LoadTexture(TfrmKelvra& Form, int Entry, uint32_t*& Slot) {
  TDecodedPicture Picture = ReadPicture(Form, Entry);
  Slot = Keep(Picture);
  Form.Scene.AddTexture(UpperCase(kResourceTable[Entry - 1].Label), Slot);
}

void LoadImage(TfrmKelvra& Form, int Entry, uint32_t*& Slot) {
  TDecodedPicture Picture = ReadPicture(Form, Entry);
  Slot = Keep(Picture);
}

void LoadBlob(TfrmKelvra& Form, int Entry, uint8_t*& Slot, size_t& Length) {
  StepLoading();
  CurrentEntry = Entry;
  TArchiveFile& File = Form.Scene.ArchiveFile;
  const char* Label = kResourceTable[Entry - 1].Label;

  // Neither read is tested here: a read error stays pending and is reported
  // by the next test, the next JPEG entry's or the scene's.
  uint8_t LengthField[4] = {};
  int Code = File.Read(LengthField, sizeof LengthField);
  const uint64_t Announced = Code == 0 ? LittleEndian32(LengthField) : 0;
  // Only the bytes that are there are allocated; a length past the end of the
  // file leaves the same pending short read that reading it would.
  const uint64_t Left = File.BytesLeft();
  Length = static_cast<size_t>(Announced <= Left ? Announced : Left);
  KeptBlocks.emplace_back(new uint8_t[Length]);
  Slot = KeptBlocks.back().get();
  Code = File.Read(Slot, Length);
  if (Code == 0 && Length < Announced) {
    uint8_t Past;
    Code = File.Read(&Past, 1);
  }

  if (Code != 0) {
    if (PendingOrigin.empty()) {
      PendingOrigin = EntryText(Entry) + " (" +
                      (Announced > Left ? "length " + std::to_string(Announced) + " but only " +
                                              std::to_string(Left) + " bytes left in the file"
                                        : IoText(Code)) +
                      ")";
    }
  } else if (IsObjectData(Label)) {
    TObjectDataInfo Info;
    std::string Error;
    if (!CheckObjectData(*Form.SceneEngine, Slot, Length, Info, Error))
      Fail(TFailureKind::Raised, Entry, Error);
  } else {
    TSpriteInfo Info;
    std::string Error;
    if (!CheckSprite(Slot, Length, Info, Error)) Fail(TFailureKind::Raised, Entry, Error);
  }

  if (IsObjectData(Label)) Form.Scene.AddObjectData(UpperCase(Label), Slot, Length);
}

namespace {

// Step 1: the loading window, and a fresh account of where the loader
// stands.
void BeginLoading() {
  ShowLoading();
  SetLoadingMax(kResourceCount);
  CurrentEntry = 0;
  PendingOrigin.clear();
}

// One of entries 1 to 39, into its slot of the form.
void LoadEntry(TfrmKelvra& Form, int Entry) {
  if (Entry <= 9) {
    LoadTexture(Form, Entry, Form.SceneTextures[Entry - 1]);
    return;
  }
  switch (Entry) {
    case 10: LoadTexture(Form, Entry, Form.TitleBackTexture); return;
    case 11: LoadTexture(Form, Entry, Form.MoreTextures[0]); return;
    case 12: LoadTexture(Form, Entry, Form.TitleSpotTexture); return;
    case 13: LoadTexture(Form, Entry, Form.MoreTextures[1]); return;
    case 14: LoadTexture(Form, Entry, Form.MoreTextures[2]); return;
    case 15: LoadImage(Form, Entry, Form.Images[0]); return;
    case 16: LoadBlob(Form, Entry, Form.Sprite, Form.SpriteLength); return;
    case 17: case 18: case 19: case 20: LoadImage(Form, Entry, Form.Images[Entry - 16]); return;
    case 35: LoadBlob(Form, Entry, Form.TitleBackData, Form.TitleBackDataLength); return;
    case 36: LoadBlob(Form, Entry, Form.TitleSpotData, Form.TitleSpotDataLength); return;
    // The last three models are stored out of the order of their slots.
    case 37: LoadBlob(Form, Entry, Form.ModelData[15], Form.ModelDataLength[15]); return;
    case 38: LoadBlob(Form, Entry, Form.ModelData[14], Form.ModelDataLength[14]); return;
    case 39: LoadBlob(Form, Entry, Form.ModelData[16], Form.ModelDataLength[16]); return;
    default: LoadBlob(Form, Entry, Form.ModelData[Entry - 21], Form.ModelDataLength[Entry - 21]); return;
  }
}

// Steps 6 and 7 after a failure, and the failure table.
[[noreturn]] void EndWithFailure(TfrmKelvra& Form, const TLoadFailure& Failure) {
  TArchiveFile& File = Form.Scene.ArchiveFile;
  File.Close();
  File.IOResult();
  std::cerr << kArchiveFileName << ": " << Failure.Detail << "\n";
  int ExitCode = 2;
  switch (Failure.Kind) {
    case TFailureKind::JpegRead: ShowErrorBox("Resource (jpeg) load error"); break;
    case TFailureKind::Raised:
      ShowMessage("Error reading resource file (Kelvra.dat)! Error code: " + std::to_string(Form.IoCode));
      break;
    case TFailureKind::SceneRead:
      ShowMessage("Error reading Main scene data!");
      ExitCode = 254;
      break;
  }
  HideLoading();
  Halt(ExitCode);
}

}  // namespace

void TResourceLoader::Open() {
  BeginLoading();
  Form.IoCode = Form.Scene.ArchiveFile.Open(kArchiveFileName);
  if (Form.IoCode != 0) {
    std::cerr << kArchiveFileName << ": cannot be opened: " << std::strerror(Form.IoCode) << " (error "
              << Form.IoCode << ")\n";
    ShowMessage("Resource file (Kelvra.dat) open error: " + std::to_string(Form.IoCode));
    HideLoading();
    Halt(2);
  }
  Opened = true;
}

void TResourceLoader::OpenMemory(const uint8_t* Data, size_t Size) {
  BeginLoading();
  Form.IoCode = 0;
  Form.Scene.ArchiveFile.OpenMemory(Data, Size);
  Opened = true;
}

bool TResourceLoader::Step() {
  if (!Opened || Done()) return Done();
  const int Entry = StepsDone + 1;
  TLoadFailure Failure{TFailureKind::Raised, ""};
  try {
    if (Entry < kResourceCount) {
      LoadEntry(Form, Entry);
    } else {
      LoadScene(Form);
      StepLoading();
    }
    StepsDone = Entry;
  } catch (const TLoadFailure& Raised) {
    Failure = Raised;
  } catch (const std::bad_alloc&) {
    Failure.Detail = EntryText(CurrentEntry) + ": out of memory";
  } catch (const std::exception& Error) {
    Failure.Detail = EntryText(CurrentEntry) + ": " + Error.what();
  }
  if (StepsDone != Entry) EndWithFailure(Form, Failure);

  if (Done()) {
    TArchiveFile& File = Form.Scene.ArchiveFile;
    File.Close();
    File.IOResult();
    HideLoading();
  }
  return Done();
}

void LoadResources(TfrmKelvra& Form) {
  TResourceLoader Loader(Form);
  Loader.Open();
  while (!Loader.Step()) {
  }
}

void LoadResourcesFromMemory(TfrmKelvra& Form, const uint8_t* Data, size_t Size) {
  TResourceLoader Loader(Form);
  Loader.OpenMemory(Data, Size);
  while (!Loader.Step()) {
  }
}

void ReleaseLoadedResources() {
  KeptPictures.clear();
  KeptBlocks.clear();
}

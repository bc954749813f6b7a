// The resource archive loader of the main form: reads "Kelvra.dat" entry by
// entry in its fixed order, decodes the pictures, keeps the sprite and the
// V3D data, registers textures and object data with the scene, and lets the
// scene read its own data and build its engine objects.
//
// Every failure ends the process with the archive's exit codes: 2 when the
// archive cannot be opened or an entry cannot be read, decoded or used, 254
// when the main scene data cannot be read. Besides the message box, one line
// on standard error names the entry and what is wrong with it.
#pragma once

#include <cstddef>
#include <cstdint>

class TfrmKelvra;

extern const char* const kArchiveFileName;  // "Kelvra.dat", in the current directory

// Loads the whole archive into the form's fields, with the loading window
// shown meanwhile. Needs the form's SceneEngine and a reset Scene.
void LoadResources(TfrmKelvra& Form);
// The same with the archive's bytes in memory instead of the file (the
// bytes must stay until it returns): for the fuzzer and tests, which load
// many archives in one process. Ends like LoadResources on every failure.
void LoadResourcesFromMemory(TfrmKelvra& Form, const uint8_t* Data, size_t Size);

// The same load in steps, for a front end that returns to its own event loop
// between them (the page paints its gauge there). LoadResources is Open and
// then Step until it returns true; every failure ends as there, in the step
// that meets it.
class TResourceLoader {
 public:
  static constexpr int kSteps = 40;  // entries 1 to 39, then the scene

  explicit TResourceLoader(TfrmKelvra& Form) : Form(Form) {}
  // Step 1 and 2 of LoadResources: the loading window, the archive opened.
  void Open();
  // The same with the archive's bytes in memory (kept until the load is done).
  void OpenMemory(const uint8_t* Data, size_t Size);
  // The next step: one entry, or, last, the scene read and built, the
  // archive closed and the window gone. True once the load is complete.
  bool Step();
  bool Done() const { return StepsDone == kSteps; }
  int Steps() const { return StepsDone; }

 private:
  TfrmKelvra& Form;
  bool Opened = false;
  int StepsDone = 0;
};

// The steps of LoadResources, one archive entry each (Entry counts from 1 and
// gives the label). They raise the loader's failures and are called only
// from inside LoadResources.
void LoadTexture(TfrmKelvra& Form, int Entry, uint32_t*& Slot);
void LoadImage(TfrmKelvra& Form, int Entry, uint32_t*& Slot);
void LoadBlob(TfrmKelvra& Form, int Entry, uint8_t*& Slot, size_t& Length);

// Releases every picture and block the loader keeps (they normally stay until
// the process ends); the pointers a form holds into them become invalid. For
// tests and the fuzzer, which load many archives in one process.
void ReleaseLoadedResources();

// SceneEdits: the preview's changes to one file of the folder (scene.toml),
// each a text edit that can be undone and redone. Only the changed stretch
// of each edit is kept, with a fingerprint of the whole file before and
// after: an undo or redo that would overwrite what another editor saved in
// the meantime is refused instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TSceneEdits {
 public:
  explicit TSceneEdits(std::string Path) : Path(std::move(Path)) {}

  // Writes After over the file, which holds Before as read just now; the
  // edit can then be undone. Redo's list is emptied.
  bool Apply(const std::string& Before, const std::string& After, std::string& Error);
  // The last edit taken back, or the last undone one made again. False with
  // the reason when there is none, or the file is no longer as the edit
  // left it, or it cannot be written.
  bool Undo(std::string& Error);
  bool Redo(std::string& Error);

  size_t Undoable() const { return Done.size(); }
  size_t Redoable() const { return Undone.size(); }

  // Reads a whole file; false when it cannot be read.
  static bool ReadText(const std::string& Path, std::string& Text);
  // Writes a whole file by way of a hidden file beside it, renamed over it,
  // so the folder's watcher and other readers never see half of it.
  static bool WriteText(const std::string& Path, const std::string& Text, std::string& Error);

 private:
  struct TFingerprint {
    size_t Size = 0;
    uint64_t Hash = 0;
    bool operator==(const TFingerprint&) const = default;
  };
  // The text from At: Old before the edit, New after it.
  struct TEdit {
    size_t At = 0;
    std::string Old, New;
    TFingerprint Before, After;
  };
  static TFingerprint Fingerprint(const std::string& Text);
  bool Step(std::vector<TEdit>& From, std::vector<TEdit>& To, bool Forward, std::string& Error);

  std::string Path;
  std::vector<TEdit> Done, Undone;
};

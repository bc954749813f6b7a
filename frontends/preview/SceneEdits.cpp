/*
 * Keeps undo and redo stacks of edits to one scene text file. Apply writes the new text and
 * records only the changed middle stretch, with fingerprints of the whole text before and after.
 * Undo and Redo move an edit between the stacks, but only after checking that the file on disk
 * still matches that edit. Every write goes through a temporary file that is renamed over the
 * target.
 */
#include "frontends/preview/SceneEdits.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

TSceneEdits::TFingerprint TSceneEdits::Fingerprint(const std::string& Text) {
  // FNV-1a over the bytes.
  uint64_t Hash = 1469598103934665603ull;
  for (const char C : Text) Hash = (Hash ^ static_cast<unsigned char>(C)) * 1099511628211ull;
  // Both the length and the hash must match for two fingerprints to be equal.
  return {Text.size(), Hash};
}

bool TSceneEdits::ReadText(const std::string& Path, std::string& Text) {
  std::ifstream File(Path, std::ios::binary);
  if (!File) return false;
  Text.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
  // The file is read whole in binary mode; the result is false when it cannot be opened or reading
  // fails.
  return !File.bad();
}

bool TSceneEdits::WriteText(const std::string& Path, const std::string& Text, std::string& Error) {
  const size_t Slash = Path.find_last_of('/');
  const std::string Folder = Slash == std::string::npos ? "" : Path.substr(0, Slash + 1);
  const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  // The temporary file sits next to the target with a leading dot: "scenes/a.toml" gives
  // "scenes/.a.toml.kelvra-edit".
  const std::string Temporary = Folder + "." + Name + ".kelvra-edit";
  {
    std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
    File << Text;
    File.flush();
    // When the write fails, the target is left untouched.
    if (!File) {
      std::remove(Temporary.c_str());
      Error = Name + ": cannot be written";
      return false;
    }
  }
  // The file keeps its permissions.
#ifdef _WIN32
  // Windows renames only onto a free name.
  std::remove(Path.c_str());
#else
  struct stat Info;
  // When the target does not exist yet, the temporary file keeps its default mode.
  if (stat(Path.c_str(), &Info) == 0) chmod(Temporary.c_str(), Info.st_mode & 07777);
#endif
  if (std::rename(Temporary.c_str(), Path.c_str()) != 0) {
    std::remove(Temporary.c_str());
    Error = Name + ": cannot be replaced";
    return false;
  }
  return true;
}

bool TSceneEdits::Apply(const std::string& Before, const std::string& After, std::string& Error) {
  // The file is written first, so a failed write records nothing.
  if (!WriteText(Path, After, Error)) return false;
  // Only the stretch between the common start and the common end is kept.
  size_t Head = 0;
  while (Head < Before.size() && Head < After.size() && Before[Head] == After[Head]) ++Head;
  size_t Tail = 0;
  // Tail is bounded by what is left after Head, so the two never overlap. "abcabc" becoming "abc"
  // gives Head 3 and Tail 0, so Old is "abc" and New is empty.
  while (Tail < Before.size() - Head && Tail < After.size() - Head &&
         Before[Before.size() - 1 - Tail] == After[After.size() - 1 - Tail])
    ++Tail;
  Done.push_back({Head, Before.substr(Head, Before.size() - Head - Tail), After.substr(Head, After.size() - Head - Tail),
                  Fingerprint(Before), Fingerprint(After)});
  // A new edit empties the redo stack.
  Undone.clear();
  return true;
}

bool TSceneEdits::Step(std::vector<TEdit>& From, std::vector<TEdit>& To, bool Forward, std::string& Error) {
  if (From.empty()) {
    Error = Forward ? "nothing to redo" : "nothing to undo";
    return false;
  }
  const TEdit& E = From.back();
  // Without a slash, npos+1 wraps to 0 and the name is the whole path.
  const std::string Name = Path.substr(Path.find_last_of('/') + 1);
  std::string Text;
  if (!ReadText(Path, Text)) {
    Error = Name + ": cannot be read";
    return false;
  }
  const std::string& Expected = Forward ? E.Old : E.New;
  // The whole-file fingerprint and the stretch at E.At must both match, or the file is not
  // touched.
  if (Fingerprint(Text) != (Forward ? E.Before : E.After) || Text.compare(E.At, Expected.size(), Expected) != 0) {
    Error = Name + " was changed since (in another editor?): " + (Forward ? "redo" : "undo") +
            " refused, the file is left as it is";
    return false;
  }
  Text.replace(E.At, Expected.size(), Forward ? E.New : E.Old);
  if (!WriteText(Path, Text, Error)) return false;
  // The edit moves between the stacks only after the write succeeds, so a failed step leaves both
  // stacks as they were.
  To.push_back(E);
  From.pop_back();
  return true;
}

bool TSceneEdits::Undo(std::string& Error) { return Step(Done, Undone, false, Error); }

bool TSceneEdits::Redo(std::string& Error) { return Step(Undone, Done, true, Error); }

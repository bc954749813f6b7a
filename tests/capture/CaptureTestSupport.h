// Helpers shared by the capture tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

// A fresh directory under /tmp, removed with everything in it.
struct TempDir {
  std::string Path;
  TempDir() {
    char name[] = "/tmp/kelvra-capture-XXXXXX";
    Path = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(Path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// Text as one word for the shell, in single quotes.
inline std::string Quote(const std::string& Text) {
  std::string q = "'";
  for (char c : Text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

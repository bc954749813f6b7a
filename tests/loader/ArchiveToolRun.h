// Runs kelvra-archive and reads files back, for the archive tool's tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace archive_tool {

// The result of one run of the archive tool: its exit status, with -1 when it could not be started
// or did not exit normally, and everything it printed.
struct TRun {
  int Status;
  std::string Output;  // standard output and standard error
};

// Builds a shell command from the KELVRA_ARCHIVE_TOOL path and the unquoted Arguments, and adds "
// 2>&1" so both streams land in Output in the order they were written. If popen fails, the result
// is status -1 with empty output.
inline TRun RunTool(const std::string& Arguments) {
  const std::string Command = std::string(KELVRA_ARCHIVE_TOOL) + " " + Arguments + " 2>&1";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) return {-1, ""};
  TRun Run{0, ""};
  std::array<char, 4096> Buffer;
  size_t Got;
  while ((Got = std::fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0) Run.Output.append(Buffer.data(), Got);
  const int Raw = ::pclose(Pipe);
  // pclose gives a wait status. A tool that exited normally yields its own exit code; one ended by
  // a signal yields -1, so it never matches 0, 1 or 2.
  Run.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  return Run;
}

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  // Reads the whole file as bytes. A file that cannot be opened gives an empty vector, not an
  // error.
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// A fresh folder per test, removed afterwards.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so separate tests and concurrent
    // test processes get separate folders. remove_all first clears anything left by an earlier run
    // that did not tear down.
    Dir = std::filesystem::temp_directory_path() /
          ("kelvra-archive-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::filesystem::path Dir;
};

}  // namespace archive_tool

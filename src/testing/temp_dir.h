// Test helpers: a scratch directory that disappears with the test, and
// whole-file reads and writes for fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace murivane::testing {

class TempDir {
 public:
  TempDir();
  // One below `parent` instead of the system's temporary directory.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// Where to make scratch directories for tests that write many files and do
// not look at what a power cut leaves: /dev/shm when the system has it, as
// flushing costs nothing in memory; otherwise the temporary directory.
std::filesystem::path MemoryScratch();

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path,
                const std::vector<std::uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);

}  // namespace murivane::testing

// One scratch directory per fuzzing process, removed when it exits, for the
// targets that feed their input through real files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace murivane::fuzzing {

struct ScratchDir {
  explicit ScratchDir(std::string_view tag)
      : path(std::filesystem::temp_directory_path() /
             ("murivane-fuzz-" + std::string(tag) + "-" +
              std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;

  // Removes what the last input left, so that each input starts alike.
  void Empty() const {
    for (const auto& entry : std::filesystem::directory_iterator(path))
      std::filesystem::remove_all(entry.path());
  }
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::filesystem::path path;
};

}  // namespace murivane::fuzzing

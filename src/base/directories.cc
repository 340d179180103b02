#include "base/directories.h"

#include "base/file.h"

namespace murivane::base {

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

void MakeDirectories(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

std::filesystem::path MakeSubdirectory(const std::filesystem::path& dir,
                                       std::string_view name) {
  std::filesystem::path path = ResolveName(dir, name);
  if (!IsDirectory(path)) MakeDirectories(path);
  return path;
}

}  // namespace murivane::base

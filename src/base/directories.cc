#include "base/directories.h"

#include <sys/stat.h>

#include "base/file.h"

namespace murivane::base {

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// Each level made is flushed into the level above, so that a power cut
// cannot take a folder away once files in it were made durable.
void MakeDirectories(const std::filesystem::path& path) {
  std::filesystem::path level = path.has_filename() ? path : path.parent_path();
  if (level.empty() || IsDirectory(level)) return;
  std::filesystem::path above = level.parent_path();
  if (!above.empty() && above != level) MakeDirectories(above);
  if (::mkdir(level.c_str(), 0777) == 0)
    SyncDirectory(above.empty() ? std::filesystem::path(".") : above);
}

std::filesystem::path MakeSubdirectory(const std::filesystem::path& dir,
                                       std::string_view name) {
  std::filesystem::path path = ResolveName(dir, name);
  if (!IsDirectory(path)) MakeDirectories(path);
  return path;
}

}  // namespace murivane::base

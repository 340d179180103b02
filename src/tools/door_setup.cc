#include "door_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

#include "base/directories.h"
#include "base/file.h"
#include "base/io_result.h"
#include "store/file_names.h"
#include "title_screen.h"

namespace murivane::tools {
namespace {

std::string Failure(const std::filesystem::path& path, const std::string& why) {
  return path.string() + ": " + why;
}

// What the last failed system call says.
std::string SystemText() {
  return std::error_code(errno, std::generic_category()).message();
}

// Makes `path` as a directory unless it is one; the failure, or nothing.
std::optional<std::string> MakeDirectory(const std::filesystem::path& path,
                                         bool& made) {
  made = false;
  if (base::IsDirectory(path)) return std::nullopt;
  std::error_code error;
  made = std::filesystem::create_directories(path, error);
  if (error) return Failure(path, error.message());
  if (!base::IsDirectory(path)) return Failure(path, "not a directory");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WriteOpeningScreen(
    const std::filesystem::path& file) {
  std::filesystem::path dir =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::filesystem::path scratch =
      dir / ("." + file.filename().string() + ".new");
  const std::vector<std::uint8_t> screen = TitleScreen();
  auto [out, opened] =
      base::File::Open(scratch, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
  if (opened != base::kIoOk) return Failure(scratch, SystemText());
  std::optional<std::string> error;
  if (out.WriteAt(0, screen) != base::kIoOk || out.Sync() != base::kIoOk)
    error = Failure(file, SystemText());
  out.Close();
  if (!error && ::rename(scratch.c_str(), file.c_str()) != 0)
    error = Failure(file, SystemText());
  if (error) {
    ::unlink(scratch.c_str());
    return error;
  }
  base::SyncDirectory(dir);
  return std::nullopt;
}

SetUpResult SetUpDoorDirectory(const std::filesystem::path& dir) {
  SetUpResult r;
  bool made = false;
  if ((r.error = MakeDirectory(dir, made))) return r;
  (made ? r.made : r.kept).push_back(dir.string());
  for (std::string_view name :
       {store::names::kInfiles, store::names::kOutfiles}) {
    if ((r.error = MakeDirectory(base::ResolveName(dir, name), made))) return r;
    (made ? r.made : r.kept).push_back(std::string(name));
  }
  const std::filesystem::path screen =
      base::ResolveName(dir, store::names::kOpeningScreen);
  std::error_code ignored;
  if (std::filesystem::exists(screen, ignored)) {
    r.kept.push_back(screen.filename().string());
    return r;
  }
  if ((r.error = WriteOpeningScreen(screen))) return r;
  r.made.push_back(screen.filename().string());
  return r;
}

}  // namespace murivane::tools

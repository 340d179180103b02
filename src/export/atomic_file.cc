#include "export/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>

#include "base/io_result.h"
#include "store/shared_file.h"

namespace murivane::exporter {
namespace {

constexpr std::string_view kTempPattern = "XXXXXX";

// Temporary files of `path` that exporters killed while writing left. The
// times come from the C library, whose time_t is 64 bits wide in every
// build, not from the C++ library's file clock: Debian 12's 32-bit
// libstdc++ keeps that in a 32-bit time_t, which ends in 2038.
void RemoveLeftovers(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + ".";
  std::error_code ec;
  const std::time_t now = std::time(nullptr);
  const auto leftAfter = std::chrono::seconds(AtomicFile::kLeftAfter).count();
  for (const auto& entry :
       std::filesystem::directory_iterator(path.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + kTempPattern.size() ||
        !name.starts_with(prefix))
      continue;
    struct stat status;
    if (::lstat(entry.path().c_str(), &status) != 0 ||
        now - status.st_mtime < leftAfter)
      continue;
    auto [file, r] = base::File::Open(entry.path(), O_RDWR | O_NOFOLLOW);
    if (r == base::kIoOk && file.TryLock() == base::kIoOk)
      ::unlink(entry.path().c_str());
  }
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path path)
    : path_(std::move(path)),
      temp_(path_.string() + "." + std::string(kTempPattern)) {
  RemoveLeftovers(path_);
  int fd = ::mkstemp(temp_.data());
  if (fd < 0) store::IoFailure(base::IoResultFromErrno(errno), path_);
  file_ = base::File(fd);
  // Held until the file is renamed into place or the process dies.
  file_.TryLock();
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

AtomicFile::~AtomicFile() {
  if (!done_) ::unlink(temp_.c_str());
}

void AtomicFile::Write(std::string_view bytes) {
  auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (int r = file_.WriteAt(size_, std::span(data, bytes.size())))
    store::IoFailure(r, path_);
  size_ += bytes.size();
}

void AtomicFile::Commit() {
  if (int r = file_.SyncData()) store::IoFailure(r, path_);
  file_.Close();
  if (std::rename(temp_.c_str(), path_.c_str()) != 0)
    store::IoFailure(base::IoResultFromErrno(errno), path_);
  done_ = true;
  // The new name is on the disk only once its folder is flushed: until then
  // a power cut brings the old output back, after the run said it was done.
  if (int r = base::SyncDirectory(path_.parent_path()))
    store::IoFailure(r, path_.parent_path());
}

}  // namespace murivane::exporter

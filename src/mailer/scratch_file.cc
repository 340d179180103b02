#include "mailer/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "base/io_result.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kScratchPrefix = ".murlink-";
constexpr std::size_t kScratchNameSize = kScratchPrefix.size() + 6;

}  // namespace

ScratchFile::ScratchFile(const fs::path& beside) {
  std::string pattern =
      (beside.parent_path() / (std::string(kScratchPrefix) + "XXXXXX"))
          .string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  ::fchmod(fd, 0644);  // the mailer may run as another user
  file_ = base::File(fd);
  file_.TryLock();
  path_ = pattern;
}

ScratchFile::~ScratchFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

int ScratchFile::MoveTo(const fs::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
  path_.clear();
  file_.Close();
  return 0;
}

int ScratchFile::LinkTo(const fs::path& target) {
  return ::link(path_.c_str(), target.c_str()) == 0 ? 0 : errno;
}

void RemoveScratchLeftovers(const fs::path& dir) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const fs::path& path = entry.path();
    const std::string name = path.filename().string();
    if (name.size() != kScratchNameSize || !name.starts_with(kScratchPrefix))
      continue;
    // Links and directories do not open like this, and are not ours.
    auto [file, r] = base::File::Open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    if (r != base::kIoOk || file.TryLock() != base::kIoOk ||
        !file.IsStill(path))
      continue;
    // One that cannot be removed is only in the way of nothing: a packet
    // name never looks like it.
    ::unlink(path.c_str());
  }
}

}  // namespace murivane::mailer

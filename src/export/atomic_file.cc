#include "export/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>

#include "base/io_result.h"
#include "store/shared_file.h"

namespace murivane::exporter {

AtomicFile::AtomicFile(std::filesystem::path path)
    : path_(std::move(path)), temp_(path_.string() + ".XXXXXX") {
  int fd = ::mkstemp(temp_.data());
  if (fd < 0) store::IoFailure(base::IoResultFromErrno(errno), path_);
  file_ = base::File(fd);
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
  file_.Close();
  if (std::rename(temp_.c_str(), path_.c_str()) != 0)
    store::IoFailure(base::IoResultFromErrno(errno), path_);
  done_ = true;
}

}  // namespace murivane::exporter

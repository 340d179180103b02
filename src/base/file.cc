#include "base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/io_result.h"

namespace murivane::base {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() { Close(); }

void File::Close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::pair<File, int> File::Open(const std::filesystem::path& path, int flags,
                                mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {File(), IoResultFromErrno(errno)};
  return {File(fd), kIoOk};
}

namespace {

struct flock RangeLock(short type, std::uint64_t offset, std::uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);  // 0: to the end, however long
  return lock;
}

}  // namespace

int File::TryLock() { return TryLockRange(0, 0, true); }

int File::TryLockRange(std::uint64_t offset, std::uint64_t length,
                       bool exclusive) {
  struct flock lock = RangeLock(exclusive ? F_WRLCK : F_RDLCK, offset, length);
  if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return kIoOk;
  if (errno == EAGAIN || errno == EACCES) return kIoAccessDenied;
  return IoResultFromErrno(errno);
}

void File::UnlockRange(std::uint64_t offset, std::uint64_t length) {
  struct flock lock = RangeLock(F_UNLCK, offset, length);
  ::fcntl(fd_, F_OFD_SETLK, &lock);
}

bool File::RangeLockedElsewhere(std::uint64_t offset,
                                std::uint64_t length) const {
  struct flock lock = RangeLock(F_WRLCK, offset, length);
  if (::fcntl(fd_, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

bool File::IsStill(const std::filesystem::path& path) const {
  struct stat mine {
  }, named{};
  if (::fstat(fd_, &mine) != 0 || ::stat(path.c_str(), &named) != 0)
    return false;
  return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

ssize_t ReadSome(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd, out.data() + done, out.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  ssize_t n = ReadSome(fd_, offset, out);
  if (n < 0) return IoResultFromErrno(errno);
  return static_cast<std::size_t>(n) == out.size() ? kIoOk : kIoDiskRead;
}

int File::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                         static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == ENOSPC ? kIoDiskWrite : IoResultFromErrno(errno);
    if (n == 0) return kIoDiskWrite;
    done += static_cast<std::size_t>(n);
  }
  return kIoOk;
}

int File::Size(std::uint64_t& size) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return IoResultFromErrno(errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return kIoOk;
}

int File::Truncate(std::uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    return IoResultFromErrno(errno);
  return kIoOk;
}

int File::Sync() {
  if (::fsync(fd_) != 0) return IoResultFromErrno(errno);
  return kIoOk;
}

int File::SyncData() {
  if (::fdatasync(fd_) != 0) return IoResultFromErrno(errno);
  return kIoOk;
}

int SyncDirectory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return IoResultFromErrno(errno);
  int result = ::fsync(fd) == 0 ? kIoOk : IoResultFromErrno(errno);
  ::close(fd);
  return result;
}

int CopyToNewFile(const std::filesystem::path& from,
                  const std::filesystem::path& to) {
  auto [in, r] = File::Open(from, O_RDONLY);
  if (r != kIoOk) return r;
  auto [out, w] = File::Open(to, O_WRONLY | O_CREAT | O_EXCL);
  if (w != kIoOk) return w;
  std::vector<std::uint8_t> chunk(1 << 16);
  for (std::uint64_t at = 0;;) {
    ssize_t n = ReadSome(in.fd(), at, chunk);
    if (n < 0) r = IoResultFromErrno(errno);
    if (n <= 0) break;
    r = out.WriteAt(at, std::span(chunk).first(static_cast<std::size_t>(n)));
    if (r != kIoOk) break;
    at += static_cast<std::uint64_t>(n);
  }
  if (r == kIoOk) r = out.SyncData();
  if (r == kIoOk) r = SyncDirectory(to.parent_path());
  if (r != kIoOk) ::unlink(to.c_str());
  return r;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

std::filesystem::path ResolveName(const std::filesystem::path& dir,
                                  std::string_view name) {
  std::filesystem::path exact = dir / std::string(name);
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return exact;
  std::filesystem::path found = exact;
  while (dirent* entry = ::readdir(d)) {
    if (EqualsIgnoringCase(entry->d_name, name)) {
      found = dir / entry->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::filesystem::path ResolvePath(const std::filesystem::path& dir,
                                  std::string_view relative) {
  std::filesystem::path at = dir;
  while (!relative.empty()) {
    std::size_t slash = relative.find('/');
    at = ResolveName(at, relative.substr(0, slash));
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return at;
}

}  // namespace murivane::base

// The recorder's replacements for opening, creating, closing and
// duplicating descriptors. An open of anything in ROOT is recorded with the
// identity of what it opened (device and inode number), since the model
// follows files by inode, not by name; the opens that create or truncate a
// file are changes, the others let the model tie the inode to its name.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <unistd.h>

#include "testing/power_cut/shim_core.h"

extern "C" {
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
#if __TIMESIZE == 32
int __fcntl_time64(int fd, int command, ...);
#endif
}

namespace murivane::testing::power_cut::shim {
namespace {

bool NeedsMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

void RecordOpen(const char* call, const Path& path, int fd, int flags,
                bool existed) {
  struct stat status;
  if (fstat(fd, &status) != 0) return;
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    RecordUnsupported(call, path, "a file without a name (O_TMPFILE)");
    return;
  }
  Record record("open", call);
  record.File(path, status)
      .Number("fd", fd)
      .Number("mode", status.st_mode & 07777)
      .Number("dir", S_ISDIR(status.st_mode) ? 1 : 0);
  if ((flags & O_CREAT) != 0 && !existed) record.Number("created", 1);
  if (existed && (flags & O_TRUNC) != 0 && S_ISREG(status.st_mode))
    record.Number("truncated", 1);
  record.Send();
}

// Whether the name existed before is looked at first: an open that
// creates a file makes a new inode, one that does not ties the inode to
// the name it has in the model.
template <typename Open>
int OpenRecorded(const char* call, int dirfd, const char* path, int flags,
                 Open open) {
  if (!Active() || Missing(path)) return open();
  Path absolute;
  if (!AbsolutePath(dirfd, path, absolute) || !InRoot(absolute)) return open();
  struct stat before;
  bool existed =
      fstatat(AT_FDCWD, absolute.text, &before, AT_SYMLINK_NOFOLLOW) == 0;
  int fd = open();
  if (fd < 0) return fd;
  ErrnoKeeper keep;
  if (existed && S_ISLNK(before.st_mode))
    RecordUnsupported(call, absolute, "a symbolic link");
  else
    RecordOpen(call, absolute, fd, flags, existed);
  return fd;
}

// mkstemp and its kin open the file inside the C library, out of sight:
// the file they made is recorded from the name they filled in.
template <typename Make>
int TemporaryRecorded(const char* call, char* pattern, int flags, Make make) {
  int fd = make();
  if (fd < 0 || !Active()) return fd;
  ErrnoKeeper keep;
  Path absolute;
  if (AbsolutePath(AT_FDCWD, pattern, absolute) && InRoot(absolute))
    RecordOpen(call, absolute, fd, O_RDWR | O_CREAT | O_EXCL | flags, false);
  return fd;
}

int DuplicateRecorded(const char* call, int fd, int result) {
  if (result < 0 || !Active()) return result;
  ErrnoKeeper keep;
  Target target = Classify(result);
  if (target.kind == Kind::kRoot)
    Record("dup", call)
        .File(target)
        .Number("fd", fd)
        .Number("newfd", result)
        .Send();
  return result;
}

bool Duplicates(int command) {
  return command == F_DUPFD || command == F_DUPFD_CLOEXEC;
}

}  // namespace

// The mode argument is there only when the flags create a file.
#define MODE_ARGUMENT(flags)                            \
  mode_t mode = 0;                                      \
  if (NeedsMode(flags)) {                               \
    va_list arguments;                                  \
    va_start(arguments, flags);                         \
    mode = static_cast<mode_t>(va_arg(arguments, int)); \
    va_end(arguments);                                  \
  }

SHIM_EXPORT int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags);
  return OpenRecorded("open", AT_FDCWD, path, flags,
                      [&] { return REAL(open)(path, flags, mode); });
}

SHIM_EXPORT int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags);
  return OpenRecorded("open64", AT_FDCWD, path, flags,
                      [&] { return REAL(open64)(path, flags, mode); });
}

SHIM_EXPORT int openat(int dirfd, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags);
  return OpenRecorded("openat", dirfd, path, flags,
                      [&] { return REAL(openat)(dirfd, path, flags, mode); });
}

SHIM_EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags);
  return OpenRecorded("openat64", dirfd, path, flags,
                      [&] { return REAL(openat64)(dirfd, path, flags, mode); });
}

SHIM_EXPORT int __open_2(const char* path, int flags) {
  return OpenRecorded("open", AT_FDCWD, path, flags,
                      [&] { return REAL(__open_2)(path, flags); });
}

SHIM_EXPORT int __open64_2(const char* path, int flags) {
  return OpenRecorded("open64", AT_FDCWD, path, flags,
                      [&] { return REAL(__open64_2)(path, flags); });
}

SHIM_EXPORT int __openat_2(int dirfd, const char* path, int flags) {
  return OpenRecorded("openat", dirfd, path, flags,
                      [&] { return REAL(__openat_2)(dirfd, path, flags); });
}

SHIM_EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
  return OpenRecorded("openat64", dirfd, path, flags,
                      [&] { return REAL(__openat64_2)(dirfd, path, flags); });
}

SHIM_EXPORT int creat(const char* path, mode_t mode) {
  return OpenRecorded("creat", AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC,
                      [&] { return REAL(creat)(path, mode); });
}

SHIM_EXPORT int creat64(const char* path, mode_t mode) {
  return OpenRecorded("creat64", AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC,
                      [&] { return REAL(creat64)(path, mode); });
}

SHIM_EXPORT int mkstemp(char* pattern) {
  return TemporaryRecorded("mkstemp", pattern, 0,
                           [&] { return REAL(mkstemp)(pattern); });
}

SHIM_EXPORT int mkstemp64(char* pattern) {
  return TemporaryRecorded("mkstemp64", pattern, 0,
                           [&] { return REAL(mkstemp64)(pattern); });
}

SHIM_EXPORT int mkostemp(char* pattern, int flags) {
  return TemporaryRecorded("mkostemp", pattern, flags,
                           [&] { return REAL(mkostemp)(pattern, flags); });
}

SHIM_EXPORT int mkostemp64(char* pattern, int flags) {
  return TemporaryRecorded("mkostemp64", pattern, flags,
                           [&] { return REAL(mkostemp64)(pattern, flags); });
}

SHIM_EXPORT int mkstemps(char* pattern, int suffix) {
  return TemporaryRecorded("mkstemps", pattern, 0,
                           [&] { return REAL(mkstemps)(pattern, suffix); });
}

SHIM_EXPORT int mkstemps64(char* pattern, int suffix) {
  return TemporaryRecorded("mkstemps64", pattern, 0,
                           [&] { return REAL(mkstemps64)(pattern, suffix); });
}

SHIM_EXPORT int mkostemps(char* pattern, int suffix, int flags) {
  return TemporaryRecorded("mkostemps", pattern, flags, [&] {
    return REAL(mkostemps)(pattern, suffix, flags);
  });
}

SHIM_EXPORT int mkostemps64(char* pattern, int suffix, int flags) {
  return TemporaryRecorded("mkostemps64", pattern, flags, [&] {
    return REAL(mkostemps64)(pattern, suffix, flags);
  });
}

SHIM_EXPORT int close(int fd) {
  if (!Active()) return REAL(close)(fd);
  Target target = Classify(fd);
  int result = REAL(close)(fd);
  if (target.kind == Kind::kRoot) {
    ErrnoKeeper keep;
    Record("close", "close").File(target).Number("fd", fd).Send();
  }
  return result;
}

SHIM_EXPORT int dup(int fd) noexcept {
  return DuplicateRecorded("dup", fd, REAL(dup)(fd));
}

SHIM_EXPORT int dup2(int fd, int to) noexcept {
  return DuplicateRecorded("dup2", fd, REAL(dup2)(fd, to));
}

SHIM_EXPORT int dup3(int fd, int to, int flags) noexcept {
  return DuplicateRecorded("dup3", fd, REAL(dup3)(fd, to, flags));
}

// The argument is passed on as the C library reads it, a pointer's worth.
SHIM_EXPORT int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  int result = REAL(fcntl)(fd, command, argument);
  return Duplicates(command) ? DuplicateRecorded("fcntl", fd, result) : result;
}

SHIM_EXPORT int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  int result = REAL(fcntl64)(fd, command, argument);
  return Duplicates(command) ? DuplicateRecorded("fcntl64", fd, result)
                             : result;
}

#if __TIMESIZE == 32
// A 32-bit program built with 64-bit time_t calls fcntl by this name.
SHIM_EXPORT int __fcntl_time64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  int result = REAL(__fcntl_time64)(fd, command, argument);
  return Duplicates(command) ? DuplicateRecorded("__fcntl_time64", fd, result)
                             : result;
}
#endif

}  // namespace murivane::testing::power_cut::shim

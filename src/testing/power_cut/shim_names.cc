// The recorder's replacements for what changes directory entries: rename,
// removal, new directories, links and permissions. What the model cannot
// follow (a directory renamed, a symbolic link, a name moved across ROOT's
// edge) is recorded as unsupported, so that the model refuses the log.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/power_cut/shim_core.h"

namespace murivane::testing::power_cut::shim {
namespace {

bool InRootPath(int dirfd, const char* path, Path& out) {
  return !Missing(path) && AbsolutePath(dirfd, path, out) && InRoot(out);
}

// The kind of entry at `path` before a call changes it: 0 when none.
mode_t TypeOf(const Path& path) {
  struct stat status;
  if (fstatat(AT_FDCWD, path.text, &status, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return status.st_mode & S_IFMT;
}

template <typename Rename>
int RenameRecorded(const char* call, int fromDir, const char* from, int toDir,
                   const char* to, unsigned flags, Rename rename) {
  if (!Active()) return rename();
  Path source, target;
  bool sourceIn = InRootPath(fromDir, from, source);
  bool targetIn = InRootPath(toDir, to, target);
  if (!sourceIn && !targetIn) return rename();
  mode_t sourceType = sourceIn ? TypeOf(source) : 0;
  mode_t targetType = targetIn ? TypeOf(target) : 0;
  int result = rename();
  if (result != 0) return result;
  ErrnoKeeper keep;
  bool exchange = (flags & RENAME_EXCHANGE) != 0;
  if (!sourceIn || !targetIn)
    RecordUnsupported(call, sourceIn ? source : target,
                      "a name moved across ROOT's edge");
  else if (sourceType == S_IFDIR || (exchange && targetType == S_IFDIR))
    RecordUnsupported(call, source, "a directory renamed");
  else if (sourceType == S_IFLNK || (exchange && targetType == S_IFLNK))
    RecordUnsupported(call, source, "a symbolic link");
  else if ((flags & RENAME_WHITEOUT) != 0)
    RecordUnsupported(call, source, "a whiteout");
  else
    Record("rename", call)
        .Text("path", source.text, source.length)
        .Text("to", target.text, target.length)
        .Number("exchange", exchange ? 1 : 0)
        .Send();
  return result;
}

// `directory`: 1 for rmdir, 0 for unlink, -1 for remove, which decides by
// what the name is.
template <typename Remove>
int RemoveRecorded(const char* call, int dirfd, const char* path, int directory,
                   Remove remove) {
  Path absolute;
  if (!Active() || !InRootPath(dirfd, path, absolute)) return remove();
  if (directory < 0) directory = TypeOf(absolute) == S_IFDIR ? 1 : 0;
  int result = remove();
  if (result != 0) return result;
  ErrnoKeeper keep;
  Record(directory != 0 ? "rmdir" : "unlink", call)
      .Text("path", absolute.text, absolute.length)
      .Send();
  return result;
}

void RecordDirectory(const char* call, int dirfd, const char* path) {
  if (!Active()) return;
  ErrnoKeeper keep;
  Path absolute;
  struct stat status;
  if (!InRootPath(dirfd, path, absolute) || stat(absolute.text, &status) != 0)
    return;
  Record("mkdir", call)
      .File(absolute, status)
      .Number("mode", status.st_mode & 07777)
      .Send();
}

template <typename Link>
int LinkRecorded(const char* call, int fromDir, const char* from, int toDir,
                 const char* to, int flags, Link link) {
  Path target;
  if (!Active() || !InRootPath(toDir, to, target)) return link();
  int result = link();
  if (result != 0) return result;
  ErrnoKeeper keep;
  Path source;
  bool fromDescriptor = (flags & AT_EMPTY_PATH) != 0 && from[0] == '\0';
  if (fromDescriptor || !InRootPath(fromDir, from, source))
    RecordUnsupported(call, target, "a link to a file not named in ROOT");
  else
    Record("link", call)
        .Text("path", source.text, source.length)
        .Text("to", target.text, target.length)
        .Send();
  return result;
}

void RecordSymbolicLink(const char* call, int dirfd, const char* path) {
  Path absolute;
  if (!Active() || !InRootPath(dirfd, path, absolute)) return;
  ErrnoKeeper keep;
  RecordUnsupported(call, absolute, "a symbolic link");
}

void RecordMode(const char* call, const Path& path, const struct stat& status) {
  Record("chmod", call)
      .File(path, status)
      .Number("mode", status.st_mode & 07777)
      .Send();
}

void RecordPathMode(const char* call, int dirfd, const char* path) {
  Path absolute;
  struct stat status;
  if (!Active() || !InRootPath(dirfd, path, absolute)) return;
  ErrnoKeeper keep;
  if (stat(absolute.text, &status) == 0) RecordMode(call, absolute, status);
}

}  // namespace

SHIM_EXPORT int rename(const char* from, const char* to) noexcept {
  return RenameRecorded("rename", AT_FDCWD, from, AT_FDCWD, to, 0,
                        [&] { return REAL(rename)(from, to); });
}

SHIM_EXPORT int renameat(int fromDir, const char* from, int toDir,
                         const char* to) noexcept {
  return RenameRecorded("renameat", fromDir, from, toDir, to, 0, [&] {
    return REAL(renameat)(fromDir, from, toDir, to);
  });
}

SHIM_EXPORT int renameat2(int fromDir, const char* from, int toDir,
                          const char* to, unsigned int flags) noexcept {
  return RenameRecorded("renameat2", fromDir, from, toDir, to, flags, [&] {
    return REAL(renameat2)(fromDir, from, toDir, to, flags);
  });
}

SHIM_EXPORT int unlink(const char* path) noexcept {
  return RemoveRecorded("unlink", AT_FDCWD, path, 0,
                        [&] { return REAL(unlink)(path); });
}

SHIM_EXPORT int unlinkat(int dirfd, const char* path, int flags) noexcept {
  return RemoveRecorded("unlinkat", dirfd, path,
                        (flags & AT_REMOVEDIR) != 0 ? 1 : 0,
                        [&] { return REAL(unlinkat)(dirfd, path, flags); });
}

SHIM_EXPORT int rmdir(const char* path) noexcept {
  return RemoveRecorded("rmdir", AT_FDCWD, path, 1,
                        [&] { return REAL(rmdir)(path); });
}

// The C library's remove calls unlink or rmdir inside itself, out of sight.
SHIM_EXPORT int remove(const char* path) noexcept {
  return RemoveRecorded("remove", AT_FDCWD, path, -1,
                        [&] { return REAL(remove)(path); });
}

SHIM_EXPORT int mkdir(const char* path, mode_t mode) noexcept {
  int result = REAL(mkdir)(path, mode);
  if (result == 0) RecordDirectory("mkdir", AT_FDCWD, path);
  return result;
}

SHIM_EXPORT int mkdirat(int dirfd, const char* path, mode_t mode) noexcept {
  int result = REAL(mkdirat)(dirfd, path, mode);
  if (result == 0) RecordDirectory("mkdirat", dirfd, path);
  return result;
}

SHIM_EXPORT char* mkdtemp(char* pattern) noexcept {
  char* made = REAL(mkdtemp)(pattern);
  if (made != nullptr) RecordDirectory("mkdtemp", AT_FDCWD, made);
  return made;
}

SHIM_EXPORT int link(const char* from, const char* to) noexcept {
  return LinkRecorded("link", AT_FDCWD, from, AT_FDCWD, to, 0,
                      [&] { return REAL(link)(from, to); });
}

SHIM_EXPORT int linkat(int fromDir, const char* from, int toDir, const char* to,
                       int flags) noexcept {
  return LinkRecorded("linkat", fromDir, from, toDir, to, flags, [&] {
    return REAL(linkat)(fromDir, from, toDir, to, flags);
  });
}

SHIM_EXPORT int symlink(const char* target, const char* path) noexcept {
  int result = REAL(symlink)(target, path);
  if (result == 0) RecordSymbolicLink("symlink", AT_FDCWD, path);
  return result;
}

SHIM_EXPORT int symlinkat(const char* target, int dirfd,
                          const char* path) noexcept {
  int result = REAL(symlinkat)(target, dirfd, path);
  if (result == 0) RecordSymbolicLink("symlinkat", dirfd, path);
  return result;
}

SHIM_EXPORT int chmod(const char* path, mode_t mode) noexcept {
  int result = REAL(chmod)(path, mode);
  if (result == 0) RecordPathMode("chmod", AT_FDCWD, path);
  return result;
}

SHIM_EXPORT int fchmodat(int dirfd, const char* path, mode_t mode,
                         int flags) noexcept {
  int result = REAL(fchmodat)(dirfd, path, mode, flags);
  if (result == 0) RecordPathMode("fchmodat", dirfd, path);
  return result;
}

SHIM_EXPORT int fchmod(int fd, mode_t mode) noexcept {
  int result = REAL(fchmod)(fd, mode);
  if (result != 0 || !Active()) return result;
  ErrnoKeeper keep;
  Target target = Classify(fd);
  if (target.kind == Kind::kRoot)
    RecordMode("fchmod", target.path, target.status);
  return result;
}

}  // namespace murivane::testing::power_cut::shim

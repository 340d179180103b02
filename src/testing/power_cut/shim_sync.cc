// The recorder's replacements for the flushes. A flush of a file or
// directory in ROOT is recorded once it has succeeded; MURIV_POWER_SKIP_SYNC
// plants a missing flush: one of a path ending so is neither made nor
// recorded, and the program is told that it succeeded.
#include <fcntl.h>
#include <unistd.h>

#include "testing/power_cut/shim_core.h"

namespace murivane::testing::power_cut::shim {
namespace {

template <typename Flush>
int FlushRecorded(const char* op, const char* call, int fd, long long offset,
                  long long length, unsigned flags, Flush flush) {
  if (!Active()) return flush();
  Target target;
  {
    ErrnoKeeper keep;
    target = Classify(fd);
  }
  if (target.kind != Kind::kNone && target.kind != Kind::kOutput &&
      SkipsSync(target.path.text))
    return 0;
  int result = flush();
  if (result != 0 || target.kind != Kind::kRoot) return result;
  ErrnoKeeper keep;
  Record record(op, call);
  record.File(target).Number("fd", fd);
  if (offset >= 0)
    record.Number("off", offset).Number("len", length).Number("flags", flags);
  record.Send();
  return result;
}

}  // namespace

SHIM_EXPORT int fsync(int fd) {
  return FlushRecorded("fsync", "fsync", fd, -1, 0, 0,
                       [&] { return REAL(fsync)(fd); });
}

SHIM_EXPORT int fdatasync(int fd) {
  return FlushRecorded("fsync", "fdatasync", fd, -1, 0, 0,
                       [&] { return REAL(fdatasync)(fd); });
}

SHIM_EXPORT int sync_file_range(int fd, off64_t offset, off64_t length,
                                unsigned int flags) {
  return FlushRecorded(
      "sync_file_range", "sync_file_range", fd, offset, length, flags,
      [&] { return REAL(sync_file_range)(fd, offset, length, flags); });
}

SHIM_EXPORT void sync() noexcept {
  REAL(sync)();
  if (!Active()) return;
  ErrnoKeeper keep;
  Record("sync", "sync").Send();
}

// syncfs flushes the file system the descriptor lies on: recorded when that
// is ROOT's.
SHIM_EXPORT int syncfs(int fd) noexcept {
  int result = REAL(syncfs)(fd);
  if (result != 0 || !Active()) return result;
  ErrnoKeeper keep;
  struct stat status;
  if (fstat(fd, &status) == 0 && status.st_dev == RootDevice())
    Record("sync", "syncfs").Send();
  return result;
}

}  // namespace murivane::testing::power_cut::shim

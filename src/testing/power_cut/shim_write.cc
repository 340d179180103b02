// The recorder's replacements for what changes a file's bytes or size:
// the writes, the copies the kernel makes between descriptors, truncation
// and allocation. A write records the absolute offset it went to and the
// bytes; a copy records the bytes it copied, read back from its source.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "testing/power_cut/shim_core.h"

#if __TIMESIZE == 32
extern "C" ssize_t __sendmsg64(int fd, const struct msghdr* message, int flags);
#endif

namespace murivane::testing::power_cut::shim {
namespace {

void RecordGathered(const char* call, int fd, long long offset,
                    const struct iovec* pieces, int count, long long written) {
  if (written <= 0 || !Active()) return;
  ErrnoKeeper keep;
  RecordWrite(call, fd, Classify(fd), offset, pieces, count,
              static_cast<std::size_t>(written));
}

// pwritev2's offset of -1 writes at the file's position, as writev does;
// RWF_APPEND at its end.
void RecordGatheredWithFlags(const char* call, int fd, long long offset,
                             int flags, const struct iovec* pieces, int count,
                             long long written) {
  if (written <= 0 || !Active()) return;
  long long at =
      offset == -1 ? WrittenAt(fd, written) : PositionedAt(fd, offset, written);
  if ((flags & RWF_APPEND) != 0) at = PositionedAt(fd, -1, written);
  RecordGathered(call, fd, at, pieces, count, written);
}

// What a copy put into `to`, read back from `from` at `fromOffset`.
void RecordCopy(const char* call, int from, long long fromOffset, int to,
                long long toOffset, long long copied) {
  if (copied <= 0 || !Active()) return;
  ErrnoKeeper keep;
  Target target = Classify(to);
  if (target.kind == Kind::kNone) return;
  std::size_t size = static_cast<std::size_t>(copied);
  Scratch bytes(size);
  std::size_t got = 0;
  while (bytes.data() != nullptr && got < size) {
    ssize_t n = pread64(from, bytes.data() + got, size - got,
                        static_cast<off64_t>(got) + fromOffset);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != size) {
    RecordUnsupported(call, target.path, "copied bytes that cannot be read");
    return;
  }
  struct iovec piece = {bytes.data(), size};
  RecordWrite(call, to, target, toOffset, &piece, 1, size);
}

long long PositionOf(int fd, const off64_t* given) {
  return given != nullptr ? *given : lseek64(fd, 0, SEEK_CUR);
}

// splice takes its bytes from a pipe or gives them to one. From a file,
// they are read there; into a file, they are read back from it through a
// descriptor of its own (the program's may be open for writing only).
void RecordSplice(int in, long long inAt, int out, long long outAt,
                  long long moved) {
  if (moved <= 0 || !Active()) return;
  struct stat status;
  if (fstat(in, &status) == 0 && S_ISREG(status.st_mode)) {
    RecordCopy("splice", in, inAt, out, outAt, moved);
    return;
  }
  Path path;
  if (!DescriptorPath(out, path)) return;
  int reader = REAL(open)(path.text, O_RDONLY | O_CLOEXEC);
  if (reader < 0) return;
  RecordCopy("splice", reader, outAt, out, outAt, moved);
  REAL(close)(reader);
}

void RecordSize(const char* op, const char* call, int fd, long long mode,
                long long offset, long long length) {
  if (!Active()) return;
  ErrnoKeeper keep;
  Target target = Classify(fd);
  if (target.kind != Kind::kRoot) return;
  Record record(op, call);
  record.File(target).Number("fd", fd);
  if (mode >= 0) record.Number("mode", mode).Number("off", offset);
  record.Number(mode >= 0 ? "len" : "size", length).Send();
}

void RecordPathTruncation(const char* call, const char* path,
                          long long length) {
  if (!Active() || Missing(path)) return;
  ErrnoKeeper keep;
  Path absolute;
  struct stat status;
  if (!AbsolutePath(AT_FDCWD, path, absolute) || !InRoot(absolute) ||
      stat(absolute.text, &status) != 0)
    return;
  Record("truncate", call).File(absolute, status).Number("size", length).Send();
}

}  // namespace

SHIM_EXPORT ssize_t write(int fd, const void* data, size_t size) {
  ssize_t written = REAL(write)(fd, data, size);
  if (written > 0 && Active()) {
    ErrnoKeeper keep;
    RecordWrite("write", fd, WrittenAt(fd, written), data,
                static_cast<std::size_t>(written));
  }
  return written;
}

SHIM_EXPORT ssize_t pwrite(int fd, const void* data, size_t size,
                           off_t offset) {
  ssize_t written = REAL(pwrite)(fd, data, size, offset);
  if (written > 0 && Active()) {
    ErrnoKeeper keep;
    RecordWrite("pwrite", fd, PositionedAt(fd, offset, written), data,
                static_cast<std::size_t>(written));
  }
  return written;
}

SHIM_EXPORT ssize_t pwrite64(int fd, const void* data, size_t size,
                             off64_t offset) {
  ssize_t written = REAL(pwrite64)(fd, data, size, offset);
  if (written > 0 && Active()) {
    ErrnoKeeper keep;
    RecordWrite("pwrite64", fd, PositionedAt(fd, offset, written), data,
                static_cast<std::size_t>(written));
  }
  return written;
}

SHIM_EXPORT ssize_t writev(int fd, const struct iovec* pieces, int count) {
  ssize_t written = REAL(writev)(fd, pieces, count);
  if (written > 0 && Active())
    RecordGathered("writev", fd, WrittenAt(fd, written), pieces, count,
                   written);
  return written;
}

SHIM_EXPORT ssize_t pwritev(int fd, const struct iovec* pieces, int count,
                            off_t offset) {
  ssize_t written = REAL(pwritev)(fd, pieces, count, offset);
  if (written > 0 && Active())
    RecordGathered("pwritev", fd, PositionedAt(fd, offset, written), pieces,
                   count, written);
  return written;
}

SHIM_EXPORT ssize_t pwritev64(int fd, const struct iovec* pieces, int count,
                              off64_t offset) {
  ssize_t written = REAL(pwritev64)(fd, pieces, count, offset);
  if (written > 0 && Active())
    RecordGathered("pwritev64", fd, PositionedAt(fd, offset, written), pieces,
                   count, written);
  return written;
}

SHIM_EXPORT ssize_t pwritev2(int fd, const struct iovec* pieces, int count,
                             off_t offset, int flags) {
  ssize_t written = REAL(pwritev2)(fd, pieces, count, offset, flags);
  RecordGatheredWithFlags("pwritev2", fd, offset, flags, pieces, count,
                          written);
  return written;
}

SHIM_EXPORT ssize_t pwritev64v2(int fd, const struct iovec* pieces, int count,
                                off64_t offset, int flags) {
  ssize_t written = REAL(pwritev64v2)(fd, pieces, count, offset, flags);
  RecordGatheredWithFlags("pwritev64v2", fd, offset, flags, pieces, count,
                          written);
  return written;
}

SHIM_EXPORT ssize_t send(int fd, const void* data, size_t size, int flags) {
  ssize_t sent = REAL(send)(fd, data, size, flags);
  if (sent > 0 && Active()) {
    ErrnoKeeper keep;
    RecordWrite("send", fd, -1, data, static_cast<std::size_t>(sent));
  }
  return sent;
}

SHIM_EXPORT ssize_t sendto(int fd, const void* data, size_t size, int flags,
                           const struct sockaddr* to, socklen_t length) {
  ssize_t sent = REAL(sendto)(fd, data, size, flags, to, length);
  if (sent > 0 && Active()) {
    ErrnoKeeper keep;
    RecordWrite("sendto", fd, -1, data, static_cast<std::size_t>(sent));
  }
  return sent;
}

SHIM_EXPORT ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
  ssize_t sent = REAL(sendmsg)(fd, message, flags);
  if (sent > 0 && Active())
    RecordGathered("sendmsg", fd, -1, message->msg_iov,
                   static_cast<int>(message->msg_iovlen), sent);
  return sent;
}

#if __TIMESIZE == 32
// A 32-bit program built with 64-bit time_t calls sendmsg by this name.
SHIM_EXPORT ssize_t __sendmsg64(int fd, const struct msghdr* message,
                                int flags) {
  ssize_t sent = REAL(__sendmsg64)(fd, message, flags);
  if (sent > 0 && Active())
    RecordGathered("__sendmsg64", fd, -1, message->msg_iov,
                   static_cast<int>(message->msg_iovlen), sent);
  return sent;
}
#endif

SHIM_EXPORT ssize_t copy_file_range(int in, off64_t* inOffset, int out,
                                    off64_t* outOffset, size_t length,
                                    unsigned int flags) {
  long long from = PositionOf(in, inOffset);
  long long to = PositionOf(out, outOffset);
  ssize_t copied =
      REAL(copy_file_range)(in, inOffset, out, outOffset, length, flags);
  RecordCopy("copy_file_range", in, from, out, to, copied);
  return copied;
}

SHIM_EXPORT ssize_t sendfile(int out, int in, off_t* offset,
                             size_t count) noexcept {
  long long from = offset != nullptr ? *offset : lseek64(in, 0, SEEK_CUR);
  ssize_t sent = REAL(sendfile)(out, in, offset, count);
  if (sent > 0)
    RecordCopy("sendfile", in, from, out, WrittenAt(out, sent), sent);
  return sent;
}

SHIM_EXPORT ssize_t sendfile64(int out, int in, off64_t* offset,
                               size_t count) noexcept {
  long long from = PositionOf(in, offset);
  ssize_t sent = REAL(sendfile64)(out, in, offset, count);
  if (sent > 0)
    RecordCopy("sendfile64", in, from, out, WrittenAt(out, sent), sent);
  return sent;
}

SHIM_EXPORT ssize_t splice(int in, off64_t* inOffset, int out,
                           off64_t* outOffset, size_t length,
                           unsigned int flags) {
  long long from = PositionOf(in, inOffset);
  long long to = PositionOf(out, outOffset);
  ssize_t moved = REAL(splice)(in, inOffset, out, outOffset, length, flags);
  RecordSplice(in, from, out, to, moved);
  return moved;
}

SHIM_EXPORT int ftruncate(int fd, off_t length) noexcept {
  int result = REAL(ftruncate)(fd, length);
  if (result == 0) RecordSize("truncate", "ftruncate", fd, -1, 0, length);
  return result;
}

SHIM_EXPORT int ftruncate64(int fd, off64_t length) noexcept {
  int result = REAL(ftruncate64)(fd, length);
  if (result == 0) RecordSize("truncate", "ftruncate64", fd, -1, 0, length);
  return result;
}

SHIM_EXPORT int truncate(const char* path, off_t length) noexcept {
  int result = REAL(truncate)(path, length);
  if (result == 0) RecordPathTruncation("truncate", path, length);
  return result;
}

SHIM_EXPORT int truncate64(const char* path, off64_t length) noexcept {
  int result = REAL(truncate64)(path, length);
  if (result == 0) RecordPathTruncation("truncate64", path, length);
  return result;
}

SHIM_EXPORT int fallocate(int fd, int mode, off_t offset, off_t length) {
  int result = REAL(fallocate)(fd, mode, offset, length);
  if (result == 0)
    RecordSize("fallocate", "fallocate", fd, mode, offset, length);
  return result;
}

SHIM_EXPORT int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
  int result = REAL(fallocate64)(fd, mode, offset, length);
  if (result == 0)
    RecordSize("fallocate", "fallocate64", fd, mode, offset, length);
  return result;
}

SHIM_EXPORT int posix_fallocate(int fd, off_t offset, off_t length) {
  int result = REAL(posix_fallocate)(fd, offset, length);
  if (result == 0)
    RecordSize("fallocate", "posix_fallocate", fd, 0, offset, length);
  return result;
}

SHIM_EXPORT int posix_fallocate64(int fd, off64_t offset, off64_t length) {
  int result = REAL(posix_fallocate64)(fd, offset, length);
  if (result == 0)
    RecordSize("fallocate", "posix_fallocate64", fd, 0, offset, length);
  return result;
}

}  // namespace murivane::testing::power_cut::shim

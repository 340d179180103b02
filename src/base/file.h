// Files, whole-file locks and case-insensitive names.
//
// File owns one descriptor. Its lock is an open-file-description lock
// (F_OFD_SETLK): it belongs to the open file, not to the process, so two
// opens in one process exclude each other just as two processes do, and it
// goes away when the descriptor is closed. Failures are reported as DOS I/O
// results (io_result.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace murivane::base {

class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens `path` with open(2) flags; the result is kIoOk or the I/O result.
  static std::pair<File, int> Open(const std::filesystem::path& path, int flags,
                                   mode_t mode = 0644);

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void Close();

  // Takes a whole-file exclusive lock without waiting: kIoOk, or
  // kIoAccessDenied when another open file holds one.
  int TryLock();
  // The same for `length` bytes from `offset`, shared or exclusive; the
  // bytes need not exist in the file. Unlocking what is not held is no
  // error.
  int TryLockRange(std::uint64_t offset, std::uint64_t length, bool exclusive);
  void UnlockRange(std::uint64_t offset, std::uint64_t length);
  // True when another open file holds a lock on any of the bytes.
  bool RangeLockedElsewhere(std::uint64_t offset, std::uint64_t length) const;
  // True when `path` names the very file this descriptor has open.
  bool IsStill(const std::filesystem::path& path) const;

  // These return the I/O result; a read that cannot fill `out` is kIoDiskRead,
  // a write that cannot write all of `data` is kIoDiskWrite.
  int ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  int WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data);
  int Size(std::uint64_t& size) const;
  int Truncate(std::uint64_t size);
  int Sync();
  // Flushes the data only, as far as reading it back needs (fdatasync).
  int SyncData();

 private:
  int fd_ = -1;
};

// Reads what is left of the file from `offset` into `out`, at most
// out.size() bytes; returns the count or -1 (errno set).
ssize_t ReadSome(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

// Makes a rename or unlink in `dir` durable; the I/O result.
int SyncDirectory(const std::filesystem::path& dir);

// Copies the file `from` as the new file `to`, which must not exist yet,
// and makes the copy durable (its bytes and its directory entry); the I/O
// result. A copy that could not be made whole is removed again.
int CopyToNewFile(const std::filesystem::path& from,
                  const std::filesystem::path& to);

// DOS names are case-insensitive: the entry of `dir` whose name equals `name`
// ignoring ASCII case, or `dir / name` when there is none.
std::filesystem::path ResolveName(const std::filesystem::path& dir,
                                  std::string_view name);

// The same for a relative path of several components ("Outfiles/SIG.DAT").
std::filesystem::path ResolvePath(const std::filesystem::path& dir,
                                  std::string_view relative);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace murivane::base

// Opening the shared data files: the rule every open follows so that several
// BBS nodes, the mail handler and the exporter can use one door directory.
//
// While the deny-all mode is set, every open takes an exclusive lock on the
// whole file; a file another process holds is busy (I/O result 5). Each open
// is tried up to 20 times, half a second apart (through the clock), each try
// opening the file afresh; after the 20th failure the program ends with the
// last I/O result as exit code. In the compatibility mode no lock is taken.
//
// A whole file is never rewritten in place: it is written to Temp.Dat,
// flushed, and renamed over the old file while the old file's lock is held,
// so that a crash leaves either the old or the new file. Because a file can
// so be replaced under its name, an open that has taken its lock checks that
// the name still leads to the file it holds, and opens again if not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "store/records.h"

namespace murivane::store {

enum class ShareMode { kCompatibility, kDenyAll };

enum class OpenKind {
  kOpen,                   // a missing file (result 2) ends the loop, returned
  kMustExist,              // every error is retried, a missing file too
  kOpenOrCreate,           // a missing file is created empty
  kOpenElseCreateEachTry,  // created at once on failure; only then a wait
  kCreate,                 // created, or emptied when it exists
  kErase,                  // removed; every error is retried
};

constexpr int kOpenTries = 20;
constexpr int kRetryTenths = 5;

// An open data file of fixed-size records. Read and write failures are
// run-time errors (base::RunTimeError with the I/O result).
class SharedFile {
 public:
  SharedFile() = default;
  SharedFile(base::File file, std::filesystem::path path,
             std::size_t recordSize)
      : file_(std::move(file)),
        path_(std::move(path)),
        recordSize_(recordSize) {}

  bool isOpen() const { return file_.isOpen(); }
  const std::filesystem::path& path() const { return path_; }
  base::File& file() { return file_; }
  void Close() { file_.Close(); }

  // Whole records in the file; a partial record at the end does not count.
  std::uint64_t RecordCount() const;
  void ReadRecord(std::uint64_t index, std::span<std::uint8_t> out) const;
  void WriteRecord(std::uint64_t index, std::span<const std::uint8_t> data);
  void Append(std::span<const std::uint8_t> data);
  std::vector<std::uint8_t> ReadAllBytes() const;

  template <class Record>
  std::vector<Record> ReadAll() const {
    std::vector<std::uint8_t> bytes = ReadAllBytes();
    constexpr std::size_t size = kRecordSize<Record>;
    std::vector<Record> out(bytes.size() / size);
    for (std::size_t i = 0; i < out.size(); ++i)
      Decode(std::span(bytes).subspan(i * size, size), out[i]);
    return out;
  }

  template <class Record>
  void AppendRecord(const Record& r) {
    std::uint8_t buf[kRecordSize<Record>] = {};
    Encode(r, buf);
    Append(buf);
  }

 private:
  base::File file_;
  std::filesystem::path path_;
  std::size_t recordSize_ = 1;
};

struct OpenResult {
  int result = base::kIoOk;  // kIoOk, or kIoFileNotFound for kOpen
  SharedFile file;           // open when result is kIoOk (not for kErase)
};

// The door directory, with the sharing mode and the clock that its opens use.
class DataDir {
 public:
  DataDir(std::filesystem::path dir, base::Clock& clock)
      : dir_(std::move(dir)), clock_(clock) {}

  const std::filesystem::path& dir() const { return dir_; }
  base::Clock& clock() { return clock_; }
  ShareMode shareMode() const { return mode_; }
  void SetShareMode(ShareMode m) { mode_ = m; }

  // The path of a data file, matched case-insensitively ("Outfiles/SIG.DAT").
  std::filesystem::path PathOf(std::string_view name) const;
  bool Exists(std::string_view name) const;

  // Opens `name` by the rule above. `onFirstFailure` runs once, after the
  // first failed try (the maintenance notice of session start).
  OpenResult OpenShared(std::string_view name, std::size_t recordSize,
                        OpenKind kind,
                        const std::function<void()>& onFirstFailure = {});

  // Opens Temp.Dat emptied, ready to receive a new version of a file.
  SharedFile CreateTemp(std::size_t recordSize);

  // Replaces `targetName` by `temp`: flushes it, takes the target's lock
  // (unless the caller holds the target open in `heldTarget`) and renames it
  // over the target in one step.
  void CommitTemp(SharedFile& temp, std::string_view targetName,
                  SharedFile* heldTarget = nullptr);

  // Writes `records` as the whole new contents of `targetName`.
  template <class Record>
  void ReplaceFile(std::string_view targetName,
                   const std::vector<Record>& records) {
    constexpr std::size_t size = kRecordSize<Record>;
    std::vector<std::uint8_t> bytes(records.size() * size);
    for (std::size_t i = 0; i < records.size(); ++i)
      Encode(records[i], std::span(bytes).subspan(i * size, size));
    ReplaceFileBytes(targetName, bytes);
  }
  void ReplaceFileBytes(std::string_view targetName,
                        std::span<const std::uint8_t> bytes);

  // Runs between opening a file and locking it: the moment at which another
  // process may replace it. Tests use it to replace a file just then.
  void SetBetweenOpenAndLock(std::function<void()> hook) {
    betweenOpenAndLock_ = std::move(hook);
  }

 private:
  int TryOpen(const std::filesystem::path& path, OpenKind kind,
              base::File& out);
  int TryLockCurrent(const std::filesystem::path& path, base::File& file);

  std::filesystem::path dir_;
  base::Clock& clock_;
  ShareMode mode_ = ShareMode::kCompatibility;
  std::function<void()> betweenOpenAndLock_;
};

// Sets the deny-all mode for a sequence of data-file operations and sets the
// previous mode back at its end.
class DenyAllScope {
 public:
  explicit DenyAllScope(DataDir& dir) : dir_(dir), saved_(dir.shareMode()) {
    dir_.SetShareMode(ShareMode::kDenyAll);
  }
  ~DenyAllScope() { dir_.SetShareMode(saved_); }
  DenyAllScope(const DenyAllScope&) = delete;
  DenyAllScope& operator=(const DenyAllScope&) = delete;

 private:
  DataDir& dir_;
  ShareMode saved_;
};

// A failed file operation as a run-time error.
[[noreturn]] void IoFailure(
    int result, const std::filesystem::path& path,
    base::SourcePlace where = base::SourcePlace::Current());

}  // namespace murivane::store

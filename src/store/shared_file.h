// Opening the data files of the door directory.
//
// Every open is tried up to 20 times, half a second apart (through the
// clock), each try opening the file afresh; after the 20th failure the
// program ends with the last I/O result as exit code. Opening takes no
// lock: what may touch a file, and when, is settled by the locks of
// store/wall_lock.h, which every caller takes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "store/records.h"

namespace murivane::store {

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

  // From here on, writes at or behind the end of the file's whole records
  // are kept in memory instead of written (the appends of a change made
  // through the write-ahead log); record counts and reads see them.
  void Stage();
  struct Staged {
    std::uint64_t offset = 0;  // where they go in the file
    std::vector<std::uint8_t> bytes;
  };
  const std::optional<Staged>& staged() const { return staged_; }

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
  std::uint64_t Bytes() const;

  base::File file_;
  std::filesystem::path path_;
  std::size_t recordSize_ = 1;
  std::optional<Staged> staged_;
};

struct OpenResult {
  int result = base::kIoOk;  // kIoOk, or kIoFileNotFound for kOpen
  SharedFile file;           // open when result is kIoOk (not for kErase)
};

// The door directory and the clock that its retries wait on.
class DataDir {
 public:
  DataDir(std::filesystem::path dir, base::Clock& clock)
      : dir_(std::move(dir)), clock_(clock) {}

  const std::filesystem::path& dir() const { return dir_; }
  base::Clock& clock() { return clock_; }

  // The path of a data file, matched case-insensitively ("Outfiles/SIG.DAT").
  std::filesystem::path PathOf(std::string_view name) const;
  bool Exists(std::string_view name) const;

  // Opens `name` by the rule above. `onFirstFailure` runs once, after the
  // first failed try.
  OpenResult OpenShared(std::string_view name, std::size_t recordSize,
                        OpenKind kind,
                        const std::function<void()>& onFirstFailure = {});

 private:
  int TryOpen(const std::filesystem::path& path, OpenKind kind,
              base::File& out);

  std::filesystem::path dir_;
  base::Clock& clock_;
};

// Writes `records` as the whole contents of `out`.
template <class Record>
void WriteRecords(SharedFile& out, const std::vector<Record>& records) {
  constexpr std::size_t size = kRecordSize<Record>;
  std::vector<std::uint8_t> bytes(records.size() * size);
  for (std::size_t i = 0; i < records.size(); ++i)
    Encode(records[i], std::span(bytes).subspan(i * size, size));
  if (!bytes.empty()) out.WriteRecord(0, bytes);
}

// A failed file operation as a run-time error.
[[noreturn]] void IoFailure(
    int result, const std::filesystem::path& path,
    base::SourcePlace where = base::SourcePlace::Current());

}  // namespace murivane::store

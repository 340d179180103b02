// Wall.Wal: the write-ahead log of the door directory. A change made of
// appends and in-place writes (a caller's post, a new caller, the record
// written back when he leaves) is made durable by appending it here and
// flushing this one file; only then are the data files written, without a
// flush of their own. The data files are flushed later, when the log is
// emptied into them (a checkpoint): when a caller leaves, before any change
// that replaces or erases files, and when the log has grown.
//
//   0   8   "MRVWAL01"
//   8   8   u64 salt, new at every checkpoint
//   16  ..  records, one per change:
//             u32 body length n
//             n   body: u16 entry count, then each entry:
//                   u8 resource (the Wall.Lck slot of the file)
//                   u16 path length, the path (relative to the door
//                       directory, never "..")
//                   u64 offset, u32 byte count, the bytes
//             u64 checksum: FNV-1a over the 64-bit words of the body
//                 length and the body (the last padded with zeros),
//                 begun from the FNV offset basis xor the salt, then
//                 over the length of both
//
// All numbers are little-endian. A record that is cut short or whose
// checksum does not match (a power cut while it was written, or bytes of an
// earlier round behind the end) ends the log: it and what follows never
// happened, and the writer was never told otherwise.
//
// The records since the last checkpoint are the truth for the bytes they
// name. A program that takes a lock compares them with the files of the
// resources it holds; when the files differ (the writer was killed before it
// wrote them all, or the power went before the system wrote them out), the
// log is written into the files again, which is harmless to repeat, and
// emptied.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/wall_lock.h"

namespace murivane::store {

struct LogEntry {
  Resource resource = kResourceCount;
  std::string path;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const LogEntry&) const = default;
};
using LogRecord = std::vector<LogEntry>;

inline constexpr std::string_view kLogName = "Wall.Wal";
inline constexpr std::uint64_t kLogHeaderSize = 16;
// A log bigger than this is emptied into the files by the next program
// that finds the files free (a door between two pages, after its caller
// was told what he saved)...
inline constexpr std::uint64_t kLogCheckpointSize = 64 * 1024;
// ... and no change makes it bigger than this: the change empties it first.
// Every lock reads the log whole, so it is kept small.
inline constexpr std::uint64_t kLogMaxSize = 4 * kLogCheckpointSize;

struct LogContents {
  std::uint64_t salt = 0;
  std::vector<LogRecord> records;
  std::uint64_t validEnd = 0;  // behind the last whole record; 0: no log
  std::uint64_t size = 0;      // of the file
  unsigned resources = 0;      // bits of every entry's resource
  bool empty() const { return records.empty(); }
};

std::vector<std::uint8_t> EncodeLogHeader(std::uint64_t salt);
std::vector<std::uint8_t> EncodeLogRecord(std::uint64_t salt,
                                          const LogRecord& record);
// None when the bytes do not start with a log header; otherwise the whole
// records behind it.
std::optional<LogContents> DecodeLog(std::span<const std::uint8_t> bytes);

// The log of `dir` as it is; an empty one when there is none. A file that
// is not a log at all reads as empty with validEnd 0.
LogContents ReadLog(const std::filesystem::path& dir);

// True when the files of the resources in `held` (bits) hold every byte the
// log says they hold (a later entry wins over an earlier one where they
// overlap).
bool LogInFiles(const std::filesystem::path& dir, const LogContents& log,
                unsigned held);

// Writes every entry into its file again, in order, creating files that are
// missing. Failures are run-time errors.
void ReplayLog(const std::filesystem::path& dir, const LogContents& log);

// The checkpoint: flushes every file the log names, and their directories,
// then empties the log (a new salt, flushed). The caller holds every
// resource the log names for writing, and the journal's.
void EmptyLog(const std::filesystem::path& dir, const LogContents& log);

// Appends `record` behind the last whole record of `log` (as ReadLog gave
// it under the journal's lock), creating the log when there is none, and
// flushes it: from then on the change is made. The returned offset is
// where it starts, for CutLogBack. Failures are run-time errors, with the
// log as it was.
std::uint64_t AppendToLog(const std::filesystem::path& dir,
                          const LogContents& log, const LogRecord& record);

// Takes back a record appended at `offset` whose change could not be made
// in the files; false when the log could not be cut back and flushed (the
// next program then makes the change from it).
bool CutLogBack(const std::filesystem::path& dir, std::uint64_t offset);

}  // namespace murivane::store

// Wall.Jnl: what a program that changes several files at once is in the
// middle of, so that whoever finds it after a crash can undo it or finish
// it. A journal is written under a temporary name, flushed and renamed
// into place, so the file is always whole.
//
//   0   8   "MRVJNL01"
//   8   1   phase: 1 undo, 2 redo
//   9   2   u16 resources the changes belong to (a bit per Resource)
//   11  2   u16 entry count
//   13  ..  entries: kind u8, u16 path length, the path, then by kind
//             1 appended    (undo) i64 size before; -1: it did not exist
//             2 new version (undo) nothing: a file to remove
//             3 rename      (redo) u16 length, the target path
//             4 write       (redo) u64 offset, u16 length, the bytes
//             5 erase       (redo) nothing
//   end 4   u32 FNV-1a of everything before
//
// All numbers are little-endian. A path is relative to the door directory
// unless it starts with "/".
//
// Undo cuts every appended file back to its size (removing it when it did
// not exist) and removes every new version. Redo renames, writes and
// erases again; each step is harmless to repeat. A redo whose new version
// is found neither beside its file nor in its place erases nothing: the
// erasures would take what the lost copy held.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace murivane::store {

enum class JournalPhase : std::uint8_t { kUndo = 1, kRedo = 2 };

struct JournalEntry {
  enum class Kind : std::uint8_t {
    kAppended = 1,
    kNewVersion = 2,
    kRename = 3,
    kWrite = 4,
    kErase = 5,
  };
  Kind kind = Kind::kErase;
  std::string path;
  std::int64_t sizeBefore = -1;     // kAppended
  std::string target;               // kRename
  std::uint64_t offset = 0;         // kWrite
  std::vector<std::uint8_t> bytes;  // kWrite
  bool operator==(const JournalEntry&) const = default;

  static JournalEntry Appended(std::string path, std::int64_t sizeBefore);
  static JournalEntry NewVersion(std::string path);
  static JournalEntry Rename(std::string path, std::string target);
  static JournalEntry Write(std::string path, std::uint64_t offset,
                            std::vector<std::uint8_t> bytes);
  static JournalEntry Erase(std::string path);
};

struct Journal {
  JournalPhase phase = JournalPhase::kUndo;
  std::uint16_t resources = 0;
  std::vector<JournalEntry> entries;
  bool operator==(const Journal&) const = default;
};

inline constexpr std::string_view kJournalName = "Wall.Jnl";

std::vector<std::uint8_t> EncodeJournal(const Journal& journal);
// None for anything that is not a whole journal.
std::optional<Journal> DecodeJournal(std::span<const std::uint8_t> bytes);

// A journal path as an absolute one.
std::filesystem::path JournalPath(const std::filesystem::path& dir,
                                  const std::string& path);

// Writes `journal` as dir/Wall.Jnl durably (temporary name, flush, rename,
// flush of the directory). Failures are run-time errors. `inPlace` runs as
// soon as the rename has put the journal in place: from then on the next
// program carries it out, even when the flush of the directory fails.
void WriteJournal(const std::filesystem::path& dir, const Journal& journal,
                  const std::function<void()>& inPlace = {});

// Carries out the undo or the redo of `journal` and removes it. Failures
// are run-time errors: the wall cannot be used until it is done. The
// removal is made durable unless `lazyRemoval`: a redo journal that comes
// back after a power cut only repeats what is done.
void RecoverJournal(const std::filesystem::path& dir, const Journal& journal,
                    bool lazyRemoval = false);

}  // namespace murivane::store

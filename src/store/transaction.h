// Changes to several files of the door directory that land whole or not at
// all, whatever happens to the program meanwhile. There are two kinds.
//
// A logged transaction (Durability::kLog) only appends to files and writes
// records in place. Its appends are kept in memory; at Commit the whole
// change goes into the write-ahead log (store/write_ahead_log.h) with one
// flush, and only then into the files, unflushed. A caller's post costs one
// flush this way; the files are flushed later, at a checkpoint.
//
// Any other transaction (Durability::kFiles) may also write files anew and
// erase files. Its lock empties the write-ahead log into the files first.
// Begin names every file it will append to and every file it will write
// anew; their sizes go into the undo journal, which is flushed before any
// of them changes. Appends then go straight into the files; a new version
// is written beside its file (name + ".new").
//
// Commit flushes all of it and the directories of the new versions, then
// writes the redo journal: the renames of the new versions over their
// files, in-place writes of single records and files to erase (a merged
// packet, a queue once packed). It carries them out and removes the
// journal; the changes are durable when Commit returns.
//
// A transaction destroyed before Commit (an error unwinding) cuts the
// appends back and removes the new versions at once. One killed at any
// point is undone, or after its redo journal or its log record finished, by
// the next program that takes one of its resources (store/wall_lock.h).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/journal.h"
#include "store/shared_file.h"
#include "store/wall_lock.h"
#include "store/write_ahead_log.h"

namespace murivane::store {

enum class Durability {
  kFiles,  // every file flushed at commit, through the journal
  kLog,    // one flush of the write-ahead log
};

class Transaction {
 public:
  // `request.write` are the resources whose files the transaction changes;
  // the journal's slot is added to it.
  Transaction(DataDir& dir, LockRequest request,
              Durability durability = Durability::kFiles);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  WallLock& lock() { return lock_; }
  DataDir& dir() { return dir_; }

  // Names the files to append to and to write anew (names as DataDir takes
  // them). Called at most once, before Append and Rewrite. A logged
  // transaction writes nothing anew.
  void Begin(const std::vector<std::string_view>& appendTo,
             const std::vector<std::string_view>& rewrite);

  // A named file opened for appending, created when missing.
  SharedFile& Append(std::string_view name, std::size_t recordSize);
  // The new version of a named file, empty at first.
  SharedFile& Rewrite(std::string_view name, std::size_t recordSize);
  // The path at which the caller writes the new version of a named file
  // itself (an archive made by a library).
  std::filesystem::path RewriteAt(std::string_view name);
  // Writes `bytes` at `offset` of file `name` at commit.
  void WriteAtCommit(std::string_view name, std::uint64_t offset,
                     std::vector<std::uint8_t> bytes);
  // Erases the file at commit; a path outside the door directory is given
  // absolute. Not in a logged transaction.
  void EraseAtCommit(const std::filesystem::path& path);

  void Commit();

 private:
  struct Planned {
    std::string name;      // as given
    std::string relative;  // the journal's path
    std::int64_t sizeBefore = -1;
    std::optional<SharedFile> file;
    bool external = false;  // written by the caller at the new version's path
    Resource resource = kResourceCount;
  };
  Planned& Find(std::vector<Planned>& list, std::string_view name);
  std::string Relative(const std::filesystem::path& path) const;
  void TouchOnce();
  Journal UndoJournal() const;
  void Rollback() noexcept;
  void CommitThroughJournal();
  void CommitThroughLog();
  LogRecord LoggedChange() const;
  void WriteLogged(const LogRecord& change, std::uint64_t at);

  DataDir& dir_;
  WallLock lock_;
  unsigned resources_;
  Durability durability_;
  bool begun_ = false;
  bool touched_ = false;
  bool undoWritten_ = false;
  bool redoWritten_ = false;
  bool committed_ = false;
  std::vector<Planned> appends_;
  std::vector<Planned> rewrites_;
  std::vector<JournalEntry> redo_;
  std::vector<LogEntry> writes_;  // a logged transaction's in-place writes
};

// Replaces the file `name` of `resource` whole by `records`, as a
// transaction of its own (for tools that build a wall).
template <class Record>
void ReplaceFile(DataDir& dir, Resource resource, std::string_view name,
                 const std::vector<Record>& records) {
  Transaction t(dir, {.write = Bit(resource)});
  t.Begin({}, {name});
  WriteRecords(t.Rewrite(name, kRecordSize<Record>), records);
  t.Commit();
}

}  // namespace murivane::store

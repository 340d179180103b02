#include "store/transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <stdexcept>

namespace murivane::store {
namespace {

LockRequest WithJournal(LockRequest request) {
  request.write |= Bit(kJournal);
  return request;
}

std::int64_t SizeOrAbsent(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

void Check(int result, const std::filesystem::path& path) {
  if (result != base::kIoOk) IoFailure(result, path);
}

}  // namespace

Transaction::Transaction(DataDir& dir, LockRequest request,
                         const std::function<void()>& onFirstFailure)
    : dir_(dir),
      lock_(dir, WithJournal(request), onFirstFailure),
      resources_(request.write & ~Bit(kJournal)) {}

Transaction::~Transaction() {
  if (!committed_ && !redoWritten_) Rollback();
}

std::string Transaction::Relative(const std::filesystem::path& path) const {
  if (path.is_absolute() && !dir_.dir().is_absolute()) return path.string();
  std::filesystem::path rel = path.lexically_relative(dir_.dir());
  if (rel.empty() || *rel.begin() == "..") return path.string();
  return rel.string();
}

void Transaction::TouchOnce() {
  if (touched_) return;
  lock_.Touch(resources_);
  touched_ = true;
}

void Transaction::Begin(const std::vector<std::string_view>& appendTo,
                        const std::vector<std::string_view>& rewrite) {
  if (begun_) throw std::logic_error("transaction begun twice");
  begun_ = true;
  for (std::string_view name : appendTo) {
    std::filesystem::path path = dir_.PathOf(name);
    appends_.push_back(
        Planned{std::string(name), Relative(path), SizeOrAbsent(path), {}});
  }
  for (std::string_view name : rewrite) {
    std::filesystem::path path = dir_.PathOf(name);
    rewrites_.push_back(Planned{std::string(name), Relative(path), -1, {}});
  }
  TouchOnce();
  // Only appends need undoing: a new version left by a kill is cleared away
  // by the next program that takes its resource for writing.
  if (appends_.empty()) return;
  WriteJournal(dir_.dir(), UndoJournal(), [this] { undoWritten_ = true; });
}

// What puts the files back: the appended files cut to their sizes before,
// the new versions removed.
Journal Transaction::UndoJournal() const {
  Journal undo;
  undo.phase = JournalPhase::kUndo;
  undo.resources = static_cast<std::uint16_t>(resources_);
  for (const Planned& p : appends_)
    undo.entries.push_back(JournalEntry::Appended(p.relative, p.sizeBefore));
  for (const Planned& p : rewrites_)
    undo.entries.push_back(JournalEntry::NewVersion(p.relative + ".new"));
  return undo;
}

Transaction::Planned& Transaction::Find(std::vector<Planned>& list,
                                        std::string_view name) {
  for (Planned& p : list)
    if (p.name == name) return p;
  throw std::logic_error("file not named at the transaction's start: " +
                         std::string(name));
}

SharedFile& Transaction::Append(std::string_view name, std::size_t recordSize) {
  Planned& p = Find(appends_, name);
  if (!p.file) {
    std::filesystem::path path = JournalPath(dir_.dir(), p.relative);
    auto [file, r] = base::File::Open(path, O_RDWR | O_CREAT);
    Check(r, path);
    p.file.emplace(std::move(file), path, recordSize);
  }
  return *p.file;
}

SharedFile& Transaction::Rewrite(std::string_view name,
                                 std::size_t recordSize) {
  Planned& p = Find(rewrites_, name);
  if (!p.file) {
    std::filesystem::path path = JournalPath(dir_.dir(), p.relative + ".new");
    auto [file, r] = base::File::Open(path, O_RDWR | O_CREAT | O_TRUNC);
    Check(r, path);
    p.file.emplace(std::move(file), path, recordSize);
  }
  return *p.file;
}

std::filesystem::path Transaction::RewriteAt(std::string_view name) {
  Planned& p = Find(rewrites_, name);
  p.external = true;
  return JournalPath(dir_.dir(), p.relative + ".new");
}

void Transaction::WriteAtCommit(std::string_view name, std::uint64_t offset,
                                std::vector<std::uint8_t> bytes) {
  redo_.push_back(JournalEntry::Write(Relative(dir_.PathOf(name)), offset,
                                      std::move(bytes)));
}

void Transaction::EraseAtCommit(const std::filesystem::path& path) {
  redo_.push_back(JournalEntry::Erase(
      Relative(path.is_absolute() ? path : dir_.dir() / path)));
}

void Transaction::Commit() {
  // A file this transaction created needs its directory entry flushed as
  // well as its data (a queue file made in Outfiles, say).
  std::set<std::filesystem::path> created;
  for (Planned& p : appends_) {
    if (!p.file) continue;
    Check(p.file->file().SyncData(), p.file->path());
    if (p.sizeBefore < 0) created.insert(p.file->path().parent_path());
  }
  for (const std::filesystem::path& d : created)
    Check(base::SyncDirectory(d), d);
  std::vector<JournalEntry> redo;
  for (Planned& p : rewrites_) {
    if (p.external) {
      std::filesystem::path path = JournalPath(dir_.dir(), p.relative + ".new");
      auto [file, r] = base::File::Open(path, O_RDONLY);
      Check(r, path);
      Check(file.Sync(), path);
    } else if (p.file) {
      Check(p.file->file().Sync(), p.file->path());
      p.file->Close();
    } else {
      continue;
    }
    redo.push_back(JournalEntry::Rename(p.relative + ".new", p.relative));
  }
  redo.insert(redo.end(), redo_.begin(), redo_.end());
  for (Planned& p : appends_)
    if (p.file) p.file->Close();
  if (!redo.empty()) {
    TouchOnce();
    Journal journal{JournalPhase::kRedo, static_cast<std::uint16_t>(resources_),
                    std::move(redo)};
    // Once the redo journal is in place the change is made: a failure
    // after that must not undo part of it, the next program finishes it.
    WriteJournal(dir_.dir(), journal, [this] { redoWritten_ = true; });
    RecoverJournal(dir_.dir(), journal, true);  // carries the redo out
  } else if (undoWritten_) {
    std::filesystem::path path = dir_.dir() / std::string(kJournalName);
    if (::unlink(path.c_str()) != 0)
      IoFailure(base::IoResultFromErrno(errno), path);
    Check(base::SyncDirectory(dir_.dir()), dir_.dir());
  }
  committed_ = true;
}

// Cuts everything back at once; what cannot be done here stays in the
// journal for the next program.
void Transaction::Rollback() noexcept {
  if (!undoWritten_) {
    for (Planned& p : rewrites_) {
      if (p.file) p.file->Close();
      std::error_code ignored;
      std::filesystem::remove(JournalPath(dir_.dir(), p.relative + ".new"),
                              ignored);
    }
    return;
  }
  for (Planned& p : appends_)
    if (p.file) p.file->Close();
  for (Planned& p : rewrites_)
    if (p.file) p.file->Close();
  try {
    RecoverJournal(dir_.dir(), UndoJournal());
  } catch (...) {
    // Left in Wall.Jnl for whoever takes these resources next.
  }
}

}  // namespace murivane::store

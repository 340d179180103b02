#include "store/transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <string>

#include "store/file_resources.h"

namespace murivane::store {
namespace {

LockRequest WithJournal(LockRequest request, Durability durability) {
  request.write |= Bit(kJournal);
  request.emptyLog = durability == Durability::kFiles;
  return request;
}

Resource ResourceOf(std::string_view name) {
  std::optional<Resource> r = ResourceOfFile(name);
  if (!r) throw std::logic_error("no lock covers " + std::string(name));
  return *r;
}

[[noreturn]] void NotLogged(std::string_view what) {
  throw std::logic_error("a logged transaction cannot " + std::string(what));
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
                         Durability durability)
    : dir_(dir),
      lock_(dir, WithJournal(request, durability)),
      resources_(request.write & ~Bit(kJournal)),
      durability_(durability) {}

Transaction::~Transaction() {
  // A logged transaction has written nothing before its commit.
  if (durability_ == Durability::kFiles && !committed_ && !redoWritten_)
    Rollback();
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
  if (durability_ == Durability::kLog && !rewrite.empty())
    NotLogged("write files anew");
  begun_ = true;
  for (std::string_view name : appendTo) {
    std::filesystem::path path = dir_.PathOf(name);
    appends_.push_back(
        Planned{std::string(name), Relative(path), SizeOrAbsent(path), {}});
    appends_.back().resource = ResourceOf(name);
  }
  for (std::string_view name : rewrite) {
    std::filesystem::path path = dir_.PathOf(name);
    rewrites_.push_back(Planned{std::string(name), Relative(path), -1, {}});
  }
  TouchOnce();
  // Only appends need undoing: a new version left by a kill is cleared away
  // by the next program that takes its resource for writing. A logged
  // transaction writes nothing before its log record is in place.
  if (appends_.empty() || durability_ == Durability::kLog) return;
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
    if (durability_ == Durability::kLog) {
      // Only read here: the file is written (and made when missing) once
      // the change is in the log.
      auto [file, r] = base::File::Open(path, O_RDONLY);
      if (r != base::kIoFileNotFound) Check(r, path);
      p.file.emplace(std::move(file), path, recordSize);
      p.file->Stage();
      return *p.file;
    }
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
  if (durability_ == Durability::kLog) NotLogged("write files anew");
  Planned& p = Find(rewrites_, name);
  p.external = true;
  return JournalPath(dir_.dir(), p.relative + ".new");
}

void Transaction::WriteAtCommit(std::string_view name, std::uint64_t offset,
                                std::vector<std::uint8_t> bytes) {
  std::string relative = Relative(dir_.PathOf(name));
  if (durability_ == Durability::kLog) {
    writes_.push_back({ResourceOf(name), relative, offset, std::move(bytes)});
    return;
  }
  redo_.push_back(JournalEntry::Write(relative, offset, std::move(bytes)));
}

void Transaction::EraseAtCommit(const std::filesystem::path& path) {
  if (durability_ == Durability::kLog) NotLogged("erase files");
  redo_.push_back(JournalEntry::Erase(
      Relative(path.is_absolute() ? path : dir_.dir() / path)));
}

void Transaction::Commit() {
  if (durability_ == Durability::kLog)
    CommitThroughLog();
  else
    CommitThroughJournal();
  committed_ = true;
}

// The appends (behind the whole records each file had) and the in-place
// writes, in the order they reach the files.
LogRecord Transaction::LoggedChange() const {
  LogRecord change;
  for (const Planned& p : appends_) {
    if (!p.file || !p.file->staged() || p.file->staged()->bytes.empty())
      continue;
    change.push_back({p.resource, p.relative, p.file->staged()->offset,
                      p.file->staged()->bytes});
  }
  change.insert(change.end(), writes_.begin(), writes_.end());
  return change;
}

void Transaction::CommitThroughLog() {
  LogRecord change = LoggedChange();
  if (change.empty()) return;
  TouchOnce();
  std::uint64_t bytes = 0;
  for (const LogEntry& e : change) bytes += e.bytes.size();
  // A log nobody emptied for long is emptied first when this lock holds
  // all it names (the lock found the files holding what it says).
  LogContents read;
  const LogContents* log = lock_.Log();
  if (log == nullptr) log = &(read = ReadLog(dir_.dir()));
  if (log->validEnd + bytes > kLogMaxSize &&
      (lock_.held().write & log->resources) == log->resources) {
    EmptyLog(dir_.dir(), *log);
    log = &(read = ReadLog(dir_.dir()));
  }
  const std::uint64_t at = AppendToLog(dir_.dir(), *log, change);
  // From here on the change is made; writing it into the files can only
  // fail for want of room, and then it is taken back whole.
  WriteLogged(change, at);
}

// Writes a change whose log record is in place into the files, unflushed.
// When that fails, the appends are cut back, the records written in place
// put back and the log record taken out, so that nothing of it is left;
// should even that fail, the next program makes the change from the log.
void Transaction::WriteLogged(const LogRecord& change, std::uint64_t at) {
  struct Before {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Before> before;
  auto putBack = [&] {
    for (auto b = before.rbegin(); b != before.rend(); ++b) {
      auto [file, r] = base::File::Open(b->path, O_RDWR);
      if (r != base::kIoOk) continue;
      file.WriteAt(b->offset, b->bytes);
      file.Truncate(b->size);
    }
    CutLogBack(dir_.dir(), at);
  };
  for (const LogEntry& e : change) {
    std::filesystem::path path = JournalPath(dir_.dir(), e.path);
    auto [file, r] = base::File::Open(path, O_RDWR | O_CREAT);
    Before b{path, 0, e.offset, std::vector<std::uint8_t>(e.bytes.size())};
    if (r == base::kIoOk) r = file.Size(b.size);
    if (r == base::kIoOk) {
      ssize_t n = base::ReadSome(file.fd(), e.offset, b.bytes);
      b.bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      before.push_back(std::move(b));
      r = file.WriteAt(e.offset, e.bytes);
    }
    if (r != base::kIoOk) {
      putBack();
      IoFailure(r, path);
    }
  }
}

void Transaction::CommitThroughJournal() {
  // A file this transaction created needs its directory entry flushed as
  // well as its data (a queue file made in Outfiles, say).
  std::set<std::filesystem::path> dirs;
  for (Planned& p : appends_) {
    if (!p.file) continue;
    Check(p.file->file().SyncData(), p.file->path());
    if (p.sizeBefore < 0) dirs.insert(p.file->path().parent_path());
  }
  std::vector<JournalEntry> redo;
  for (Planned& p : rewrites_) {
    std::filesystem::path path = JournalPath(dir_.dir(), p.relative + ".new");
    if (p.external) {
      auto [file, r] = base::File::Open(path, O_RDONLY);
      Check(r, path);
      Check(file.Sync(), path);
    } else if (p.file) {
      Check(p.file->file().Sync(), p.file->path());
      p.file->Close();
    } else {
      continue;
    }
    // The redo journal must never be on the disk before the new version it
    // renames: its directory entry is flushed too.
    dirs.insert(path.parent_path());
    redo.push_back(JournalEntry::Rename(p.relative + ".new", p.relative));
  }
  for (const std::filesystem::path& d : dirs) Check(base::SyncDirectory(d), d);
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

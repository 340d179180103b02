#include "store/wall_lock.h"

#include <fcntl.h>

#include <optional>
#include <vector>

#include "base/le_codec.h"
#include "store/file_names.h"
#include "store/file_resources.h"
#include "store/journal.h"
#include "store/write_ahead_log.h"

namespace murivane::store {
namespace {

constexpr unsigned kAll = (1u << kResourceCount) - 1;

// None when there is no such file.
std::optional<std::vector<std::uint8_t>> ReadWhole(
    const std::filesystem::path& path) {
  auto [file, r] = base::File::Open(path, O_RDONLY);
  if (r == base::kIoFileNotFound) return std::nullopt;
  if (r != base::kIoOk) return std::vector<std::uint8_t>{};
  std::uint64_t size = 0;
  if (file.Size(size) != base::kIoOk) return std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (file.ReadAt(0, bytes) != base::kIoOk) return std::vector<std::uint8_t>{};
  return bytes;
}

}  // namespace

base::File OpenLockFile(DataDir& dir) {
  std::filesystem::path path = dir.PathOf(names::kWallLock);
  auto [file, r] = base::File::Open(path, O_RDWR | O_CREAT);
  if (r != base::kIoOk) std::tie(file, r) = base::File::Open(path, O_RDONLY);
  if (r != base::kIoOk)
    throw base::ProgramExit(r, "cannot open " + path.string());
  return std::move(file);
}

WallLock::WallLock(DataDir& dir, LockRequest request,
                   const std::function<void()>& onFirstFailure)
    : dir_(dir), file_(OpenLockFile(dir)) {
  for (int attempt = 1; !TakeRecovered(request); ++attempt) {
    if (attempt == 1 && onFirstFailure) onFirstFailure();
    if (attempt == kLockTries)
      throw base::ProgramExit(
          base::kIoAccessDenied,
          "the data files stayed busy in " + dir_.dir().string());
    dir_.clock().PauseTenths(kLockRetryTenths);
  }
}

WallLock::WallLock(DataDir& dir, LockRequest request, IfFree)
    : dir_(dir), file_(OpenLockFile(dir)) {
  TakeRecovered(request);
}

bool WallLock::TakeRecovered(LockRequest& request) {
  request.read &= ~request.write;
  // Each widening adds resources, so this ends.
  while (TryTake(request)) {
    unsigned more = Recover(request);
    if (more == 0) return true;
    // Recovering needs more than this lock holds: take the wider lock.
    ReleaseAll();
    request.write |= more;
    request.read &= ~request.write;
  }
  return false;
}

WallLock::~WallLock() { ReleaseAll(); }

unsigned WallLock::Recover(const LockRequest& request) {
  unsigned more = RecoverJournal();
  if (more == 0) more = RecoverLog(request.emptyLog);
  if (more == 0) ClearLeftVersions();
  return more;
}

bool WallLock::TryTake(const LockRequest& request) {
  for (unsigned r = 0; r < kResourceCount; ++r) {
    bool write = (request.write >> r) & 1, read = (request.read >> r) & 1;
    if (!write && !read) continue;
    if (file_.TryLockRange(r, 1, write) != base::kIoOk) {
      ReleaseAll();
      return false;
    }
    (write ? held_.write : held_.read) |= 1u << r;
  }
  return true;
}

void WallLock::ReleaseAll() {
  for (unsigned r = 0; r < kResourceCount; ++r)
    if (((held_.read | held_.write) >> r) & 1) file_.UnlockRange(r, 1);
  held_ = {};
}

// New versions that a program killed before its commit left behind: no one
// else writes them while this lock holds their resource.
void WallLock::ClearLeftVersions() {
  for (const DataFile& f : kDataFiles) {
    if (!HoldsForWriting(f.resource)) continue;
    std::error_code ignored;
    std::filesystem::remove(dir_.PathOf(f.name).string() + ".new", ignored);
  }
}

std::uint64_t WallLock::Counter(Resource r) const {
  std::uint8_t buf[8] = {};
  base::ReadSome(file_.fd(), kCountersAt + 8 * r, buf);
  return base::GetU64(buf, 0);
}

void WallLock::Touch(unsigned resources) {
  for (unsigned r = 0; r < kResourceCount; ++r) {
    if (!((resources >> r) & 1)) continue;
    std::uint8_t buf[8];
    base::PutU64(buf, 0, Counter(static_cast<Resource>(r)) + 1);
    if (int e = file_.WriteAt(kCountersAt + 8 * r, buf); e != base::kIoOk)
      throw base::RunTimeError(
          e, "cannot write " + dir_.PathOf(names::kWallLock).string());
  }
}

// A journal belongs to the program that holds the journal's slot. One found
// while this lock holds that slot, or any resource the journal names, was
// left by a program that died: the lock must hold the resources it names
// (and the journal) for writing, and then recovers it.
unsigned WallLock::RecoverJournal() {
  // Wall.Jnl is only ever written under this exact name, so there is no
  // need to look through the directory for another spelling of it.
  std::filesystem::path path = dir_.dir() / std::string(kJournalName);
  // A journal being written when its program died never took effect.
  if (HoldsForWriting(kJournal)) {
    std::error_code ignored;
    std::filesystem::remove(path.string() + ".new", ignored);
  }
  std::optional<std::vector<std::uint8_t>> bytes = ReadWhole(path);
  if (!bytes) return 0;
  std::optional<Journal> journal = DecodeJournal(*bytes);
  if (!journal) {
    // Not a journal this program wrote whole: nothing can be done with it
    // but to clear it away when it is certainly nobody's.
    if (HoldsForWriting(kJournal)) std::filesystem::remove(path);
    return 0;
  }
  unsigned named = journal->resources & kAll;
  bool stale = Holds(kJournal) || ((held_.read | held_.write) & named) != 0;
  if (!stale) return 0;
  unsigned needed = named | Bit(kJournal);
  if ((held_.write & needed) != needed) return needed;
  Touch(named);
  store::RecoverJournal(dir_.dir(), *journal);
  return 0;
}

// The log's records are the truth for the bytes they name. Files of a held
// resource that do not hold them were left so by a writer that died before
// it wrote them all, or by a power cut before the system wrote them out:
// the log is written into the files again, which is harmless to repeat,
// and emptied.
unsigned WallLock::RecoverLog(bool empty) {
  log_ = std::make_unique<LogContents>(ReadLog(dir_.dir()));
  const LogContents& log = *log_;
  if (log.empty()) return 0;
  const bool inFiles = LogInFiles(dir_.dir(), log, held_.read | held_.write);
  if (inFiles && !empty) return 0;
  const unsigned needed = log.resources | Bit(kJournal);
  if ((held_.write & needed) != needed) return needed;
  if (!inFiles) {
    Touch(log.resources);  // lists read before are stale
    ReplayLog(dir_.dir(), log);
  }
  EmptyLog(dir_.dir(), log);
  log_ = std::make_unique<LogContents>(ReadLog(dir_.dir()));
  return 0;
}

const LogContents* WallLock::Log() const {
  return HoldsForWriting(kJournal) ? log_.get() : nullptr;
}

}  // namespace murivane::store

// Wall.Lck: the locks of a door directory.
//
// Every program that reads or changes the data files first takes the locks
// of what it touches, all of them at once and in one order, so that two
// programs never wait on each other. The locks are byte-range locks held by
// an open file description (F_OFD_SETLK) on this one file, which is never
// replaced: a data file can be renamed over while its lock stays where it
// is, and a lock goes away with the process that held it, however it ended.
//
//   byte 0..8      one slot per resource, in lock order (Resource)
//   byte 16        the mail handler's run lock, held for a whole IN or OUT
//   byte 64..135   a change counter per resource, u64 little-endian at
//                  64 + 8 * resource, raised by every writer before it
//                  changes the resource's files; a program that keeps
//                  lists in memory compares them to see what is stale
//   byte 256 + n   held by the live process that Inuse.Dat lists as n
//
// The file holds nothing but the counters; bytes not yet written read as
// zero.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/file.h"
#include "store/shared_file.h"

namespace murivane::store {

struct LogContents;

enum Resource : unsigned {
  kMaintenance,  // held for writing while daily maintenance runs
  kSettings,     // SysInfo.Dat
  kUsers,        // Users.Dat
  kPosts,        // Msgs.Dat and MsgTxt.Dat
  kSignatures,   // Sig.Dat
  kDupes,        // Dupe.Dat
  kQueue,        // the Outfiles queue and the packed TEMP.ZIP
  kInuse,        // Inuse.Dat
  kJournal,      // Wall.Jnl
  kResourceCount,
};

constexpr unsigned Bit(Resource r) { return 1u << r; }

// Resources by bit, to read (shared) and to write (exclusive). A resource
// in both is taken for writing.
struct LockRequest {
  unsigned read = 0;
  unsigned write = 0;
  // The write-ahead log is emptied into the files before the lock is
  // handed over, so that no replay of an older record can reach a file
  // that is then written anew or erased.
  bool emptyLog = false;
};

inline constexpr int kLockTries = 100;
inline constexpr int kLockRetryTenths = 1;

inline constexpr std::uint64_t kRunLockByte = 16;
inline constexpr std::uint64_t kCountersAt = 64;
inline constexpr std::uint64_t kPresenceAt = 256;

// Opens Wall.Lck (created when missing; read-only when it cannot be
// written). A failure ends the program with its I/O result.
base::File OpenLockFile(DataDir& dir);

// Holds a set of resources for as long as it lives.
class WallLock {
 public:
  // Takes every resource of `request`: all or none on each try, tried for
  // ten seconds, a tenth of a second apart (through the directory's clock),
  // then the program ends with 5. `onFirstFailure` runs once after the
  // first busy try.
  //
  // A journal left by a program that died while it held some of these
  // resources is finished or undone before the lock is handed over, and
  // the write-ahead log's records of them are made sure to be in the files
  // (and the log emptied, when the request asks for it); to do that the
  // lock widens to the resources the journal or the log names.
  WallLock(DataDir& dir, LockRequest request,
           const std::function<void()>& onFirstFailure = {});
  // Takes the request only if it is free now (and what recovering needs
  // with it); otherwise holds nothing. taken() tells.
  struct IfFree {};
  WallLock(DataDir& dir, LockRequest request, IfFree);
  ~WallLock();
  WallLock(const WallLock&) = delete;
  WallLock& operator=(const WallLock&) = delete;

  DataDir& dir() { return dir_; }
  bool taken() const { return (held_.read | held_.write) != 0; }
  const LockRequest& held() const { return held_; }
  bool Holds(Resource r) const { return ((held_.read | held_.write) >> r) & 1; }
  bool HoldsForWriting(Resource r) const { return (held_.write >> r) & 1; }

  // The write-ahead log as the lock left it, while the lock holds the
  // journal's slot for writing (then no other program can change it).
  const LogContents* Log() const;

  std::uint64_t Counter(Resource r) const;
  // Raises the counters of `resources` (bits), which must be held for
  // writing. Call it before changing their files.
  void Touch(unsigned resources);

 private:
  bool TryTake(const LockRequest& request);
  // Takes `request` and recovers what it holds, widening it (in place) as
  // recovery needs; false, holding nothing, when a lock in it is busy.
  bool TakeRecovered(LockRequest& request);
  void ReleaseAll();
  // 0 when there is nothing to recover or it was recovered; otherwise the
  // resources (bits) the lock must also hold for writing to recover it.
  unsigned RecoverJournal();
  unsigned RecoverLog(bool empty);
  // What taking `request` needs on top, once it is taken; 0 when nothing.
  unsigned Recover(const LockRequest& request);
  void ClearLeftVersions();

  DataDir& dir_;
  base::File file_;
  LockRequest held_;
  std::unique_ptr<LogContents> log_;
};

}  // namespace murivane::store

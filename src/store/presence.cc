#include "store/presence.h"

#include <algorithm>
#include <string>

#include "store/file_names.h"

namespace murivane::store {
namespace {

std::vector<NodeId> ReadInuse(SharedFile& file) { return file.ReadAllBytes(); }

SharedFile OpenInuse(WallLock& lock) {
  return lock.dir().OpenShared(names::kInuse, 1, OpenKind::kOpenOrCreate).file;
}

void WriteInuse(SharedFile& file, const std::vector<NodeId>& ids) {
  if (!ids.empty()) file.WriteRecord(0, ids);
  if (int r = file.file().Truncate(ids.size()); r != base::kIoOk)
    IoFailure(r, file.path());
}

// Keeps the entries of live processes and of `self`; rewrites the file when
// something was dropped.
std::vector<NodeId> Prune(WallLock& lock, SharedFile& file,
                          std::optional<NodeId> self) {
  std::vector<NodeId> ids = ReadInuse(file);
  std::vector<NodeId> live;
  for (NodeId id : ids)
    if (id == self || IsPresent(lock.dir(), id)) live.push_back(id);
  if (live.size() != ids.size()) WriteInuse(file, live);
  return live;
}

}  // namespace

Presence::Presence(DataDir& dir, NodeId id) : id_(id) {
  for (int attempt = 1;; ++attempt) {
    if (std::optional<Presence> held = TryHold(dir, id)) {
      file_ = std::move(held->file_);
      return;
    }
    if (attempt == kOpenTries)
      throw base::ProgramExit(
          base::kIoAccessDenied,
          "node " + std::to_string(id) + " is in use by another process");
    dir.clock().PauseTenths(kRetryTenths);
  }
}

std::optional<Presence> Presence::TryHold(DataDir& dir, NodeId id) {
  base::File file = OpenLockFile(dir);
  if (file.TryLockRange(kPresenceAt + id, 1, true) != base::kIoOk)
    return std::nullopt;
  return Presence(std::move(file), id);
}

bool IsPresent(DataDir& dir, NodeId id) {
  base::File file = OpenLockFile(dir);
  return file.RangeLockedElsewhere(kPresenceAt + id, 1);
}

void EnterInuse(WallLock& lock, NodeId id) {
  SharedFile file = OpenInuse(lock);
  std::vector<NodeId> live = Prune(lock, file, id);
  if (std::find(live.begin(), live.end(), id) == live.end()) {
    live.push_back(id);
    WriteInuse(file, live);
  }
}

void LeaveInuse(WallLock& lock, NodeId id) {
  SharedFile file = OpenInuse(lock);
  std::vector<NodeId> ids = ReadInuse(file);
  if (std::erase(ids, id) > 0) WriteInuse(file, ids);
}

bool AloneInInuse(WallLock& lock, NodeId id) {
  SharedFile file = OpenInuse(lock);
  std::vector<NodeId> live = Prune(lock, file, id);
  return std::all_of(live.begin(), live.end(),
                     [id](NodeId other) { return other == id; });
}

std::vector<NodeId> LiveInuse(WallLock& lock) {
  SharedFile file = OpenInuse(lock);
  return Prune(lock, file, std::nullopt);
}

}  // namespace murivane::store

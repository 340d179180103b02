// Inuse.Dat and who is really there.
//
// Inuse.Dat lists the sessions running now, one NodeId byte each: door
// nodes by their node number, the exporter by an id of its own. A process
// that is killed or loses its machine cannot remove its entry, so every
// listed process also holds a lock on byte 256 + id of Wall.Lck for as
// long as it lives (store/wall_lock.h). An entry whose byte no one holds is
// left over and is dropped the next time the file is looked at.
#pragma once

#include <optional>
#include <vector>

#include "base/file.h"
#include "store/records.h"
#include "store/wall_lock.h"

namespace murivane::store {

// The presence lock of one id, held for the life of the object.
class Presence {
 public:
  // Holds `id`'s byte, retrying by the usual rule while another live
  // process holds it (the same node started again before the old one has
  // gone); the 20th busy try ends the program with 5.
  Presence(DataDir& dir, NodeId id);
  // None when another live process holds the byte.
  static std::optional<Presence> TryHold(DataDir& dir, NodeId id);

  NodeId id() const { return id_; }

 private:
  Presence(base::File file, NodeId id) : file_(std::move(file)), id_(id) {}
  base::File file_;
  NodeId id_ = 0;
};

// True when a live process holds `id`'s byte.
bool IsPresent(DataDir& dir, NodeId id);

// These need `lock` to hold kInuse for writing. Inuse.Dat is rewritten in
// place: a kill in between leaves at worst an entry twice.

// Adds `id` unless listed; drops entries of processes that are gone.
void EnterInuse(WallLock& lock, NodeId id);
// Removes every entry of `id`.
void LeaveInuse(WallLock& lock, NodeId id);
// True when no live process other than `id` is listed; drops entries of
// processes that are gone.
bool AloneInInuse(WallLock& lock, NodeId id);
// The ids listed now, after dropping those of processes that are gone.
std::vector<NodeId> LiveInuse(WallLock& lock);

}  // namespace murivane::store

// The sysop's user editor: pages through the users one at a time, finds
// them by name, edits every field of a record on a fixed form and deletes
// users. Each change is written to the files at once, over what they hold
// for that user then.
#pragma once

#include <functional>

#include "doorkit/door_kit.h"
#include "store/records.h"
#include "store/wall_data.h"

namespace murivane::wall {

// Runs the user editor; returns true when it changed the users (so the
// sysop menu compacts when it is left). `customizeSignature` designs a
// user's coloured alias.
bool RunUserEditor(
    doorkit::DoorKit& kit, store::WallData& wall,
    const std::function<void(store::UserRecord&)>& customizeSignature);

}  // namespace murivane::wall

// The sysop's message editor: pages through the posts one at a time and
// deletes, demotes the author of, toggles the anonymity of, or changes the
// text of the post on the screen. Changes are made to the lists in memory;
// the sysop menu writes them to the files by compaction when it is left.
#pragma once

#include <functional>

#include "doorkit/door_kit.h"
#include "store/shared_file.h"
#include "store/wall_data.h"

namespace murivane::wall {

// Runs the message editor; returns true when it changed the lists (so the
// sysop menu compacts when it is left). `editText(n)` changes the text of
// post n with the graffiti editor; the editor's screen is drawn again after
// it.
bool RunMessageEditor(doorkit::DoorKit& kit, store::WallData& wall,
                      store::DataDir& data,
                      const std::function<void(int postNumber)>& editText);

}  // namespace murivane::wall

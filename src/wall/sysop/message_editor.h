// The sysop's message editor: pages through the posts one at a time and
// deletes, demotes the author of, toggles the anonymity of, or changes the
// text of the post on the screen. Each change is made to the files at once;
// the lines of deleted and changed posts go at the compaction that the
// sysop menu runs when it is left.
#pragma once

#include <functional>

#include "doorkit/door_kit.h"
#include "store/wall_data.h"

namespace murivane::wall {

// Runs the message editor; returns true when it changed the wall (so the
// sysop menu compacts when it is left). `editText(n)` changes the text of
// post n with the graffiti editor; the editor's screen is drawn again after
// it.
bool RunMessageEditor(doorkit::DoorKit& kit, store::WallData& wall,
                      const std::function<void(int postNumber)>& editText);

}  // namespace murivane::wall

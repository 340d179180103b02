// Carries out a decoded editor key on the model.
#pragma once

#include "wall/edit/edit_buffer.h"
#include "wall/edit/edit_keys.h"

namespace murivane::wall {

// Carries out `key` on `buffer` and places the cursor. Returns false for
// the actions that need the screen and the caller (a beep, the throw-away
// question, the pickers); those change nothing here.
bool CarryOut(EditBuffer& buffer, const EditKey& key);

}  // namespace murivane::wall

// The one-key yes/no question the door asks before it saves, throws away or
// deletes something.
#pragma once

#include <string_view>

#include "doorkit/door_kit.h"

namespace murivane::wall {

// Full-screen sessions get the question in a box on rows 12..14 and the
// screen back afterwards; Enter and Space take `byDefault`.
bool AskYesNo(doorkit::DoorKit& kit, int colour, std::string_view prompt,
              bool byDefault);

}  // namespace murivane::wall

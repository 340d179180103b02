// The whole door program as main() runs it: the kit on the real line, the
// signals a BBS sends, and the door's flow. Returns the exit code.
#pragma once

#include <string>
#include <vector>

#include "base/program_info.h"

namespace murivane::wall {

// The door's name and --help text. Its -h is free: the door has no option
// of that letter.
extern const base::ProgramInfo kDoorProgram;

// Options the door does not know are ignored with a warning on standard
// error, which BBS packages keep in their log.
int RunDoorProgram(const std::vector<std::string>& args);

}  // namespace murivane::wall

// The whole door program as main() runs it: the kit on the real line, the
// signals a BBS sends, and the door's flow. Returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace murivane::wall {

int RunDoorProgram(const std::vector<std::string>& args);

}  // namespace murivane::wall

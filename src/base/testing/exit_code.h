// The exit code a piece of code ends the program with, for tests.
#pragma once

#include <functional>

#include "base/exit.h"

namespace murivane::base {

// Runs `f`; the code of the ProgramExit it throws, or -1 when it returns.
inline int ExitCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e.code();
  }
  return -1;
}

}  // namespace murivane::base

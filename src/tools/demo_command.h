// muriv-demo's command line:
//   muriv-demo DIR            a demo wall with its opening screen in DIR
//   muriv-demo --setup DIR    DIR made ready as a new door directory
//   muriv-demo --title FILE   only the default opening screen, into FILE
// Other arguments that start with "-" are ignored and listed, for a
// warning; anything else is a usage error.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/program_info.h"

namespace murivane::tools {

// The tool's name and --help text; -h is help as well.
extern const base::ProgramInfo kDemoProgram;

// The line a usage error shows on standard error (exit code 2).
inline constexpr std::string_view kDemoUsageError =
    "usage: muriv-demo DIR | muriv-demo --setup DIR | muriv-demo --title "
    "FILE\n";

struct DemoCommand {
  enum class Kind { kWall, kSetup, kTitle, kUsageError };
  Kind kind = Kind::kUsageError;
  std::string path;  // the wall's or the door's directory, the title's file
  std::vector<std::string> ignored;
};

DemoCommand ParseDemoCommand(std::span<const std::string> args);

}  // namespace murivane::tools

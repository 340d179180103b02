// Setting up a door directory in one step: what the door needs there
// before its first call. The door makes the data files itself at that
// call, and the caller who makes them becomes the wall's Sysop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murivane::tools {

struct SetUpResult {
  std::vector<std::string> made;  // what was made, as the sysop reads it
  std::vector<std::string> kept;  // what was there already
  std::optional<std::string> error;
};

// Makes `dir` (with its missing parents), its Infiles and Outfiles, and the
// default opening screen OPENSCR.DAT unless it has one (a sysop's own
// screen is kept). Existing files and directories are left as they are.
// The opening screen is written under a scratch name and renamed into
// place, so that a failure (a full disk) leaves none rather than half of
// one. Stops at the first failure, which `error` names.
SetUpResult SetUpDoorDirectory(const std::filesystem::path& dir);

// Writes the default opening screen as `file`, replacing it, the same way;
// the failure, or nothing.
std::optional<std::string> WriteOpeningScreen(
    const std::filesystem::path& file);

}  // namespace murivane::tools

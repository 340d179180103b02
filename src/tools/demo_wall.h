// A small demo wall: a few users and coloured posts, this BBS's settings
// and a signature of another board, and the default opening screen.
#pragma once

#include <filesystem>

#include "base/clock.h"

namespace murivane::tools {

void WriteDemoWall(const std::filesystem::path& dir, base::Clock& clock);

}  // namespace murivane::tools

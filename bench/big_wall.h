// A large wall for the benchmarks: 10,000 users and a MsgTxt.Dat of 32,767
// lines of 20-line posts. With `livePosts` set, only that many posts
// (chosen at random) remain in Msgs.Dat and the others' lines are left
// behind as deleted posts leave them until compaction.
#pragma once

#include <filesystem>

#include "base/clock.h"

namespace murivane::bench {

void GenerateBigWall(const std::filesystem::path& dir, base::Clock& clock,
                     int livePosts);

}  // namespace murivane::bench

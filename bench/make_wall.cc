// Writes the benchmarks' large wall into a directory.
//
//   make_wall DIR [LIVE_POSTS]   (all 1,638 posts when not given)
#include <cstdio>
#include <cstdlib>

#include "big_wall.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_wall DIR [LIVE_POSTS]\n");
    return 2;
  }
  murivane::base::SystemClock clock;
  murivane::bench::GenerateBigWall(argv[1], clock,
                                   argc > 2 ? std::atoi(argv[2]) : 1 << 30);
  return 0;
}

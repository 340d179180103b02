// Times compaction and session start on a large wall: 10,000 users and a
// MsgTxt.Dat of 32,767 lines holding 1,000 live posts between the lines of
// deleted ones. Prints the median of several runs in milliseconds.
//
//   compact_bench WORKDIR   (prints key=value lines)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/clock.h"
#include "big_wall.h"
#include "store/file_names.h"
#include "store/shared_file.h"
#include "store/wall_data.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace murivane;
using bench::Median;
using bench::TimeMs;

namespace {

constexpr int kLivePosts = 1000;
constexpr int kRuns = 7;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: compact_bench WORKDIR\n");
    return 2;
  }
  fs::path work = argv[1];
  base::SystemClock clock;
  fs::path pristine = work / "pristine";
  fs::remove_all(pristine);
  bench::GenerateBigWall(pristine, clock, kLivePosts);

  std::vector<double> compact, start;
  for (int run = 0; run < kRuns; ++run) {
    fs::path dir = work / "run";
    fs::remove_all(dir);
    fs::copy(pristine, dir);
    store::DataDir data(dir, clock);
    store::WallData wall(data);
    start.push_back(TimeMs([&] { wall.StartSession(0); }));
    compact.push_back(TimeMs([&] { wall.CompactPosts(); }));
    wall.EndSession();
  }
  std::printf("wall_bytes=%ju\n", static_cast<std::uintmax_t>(
                                      fs::file_size(pristine / "MsgTxt.Dat") +
                                      fs::file_size(pristine / "Users.Dat") +
                                      fs::file_size(pristine / "Msgs.Dat")));
  std::printf("compact_ms=%.2f\n", Median(compact));
  std::printf("start_session_ms=%.2f\n", Median(start));
  return 0;
}

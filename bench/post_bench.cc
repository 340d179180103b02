// Times saving a post sent out to other BBSs (its lines, header, fingerprint
// and queued copy) on a large wall, and one flush of a small append to the
// disk the wall is on, for scale: the post is flushed before the caller is
// told it is saved. Prints key=value lines in milliseconds, medians:
//   post_ms    one post of two lines, sent out
//   flush_ms   one append of 162 bytes and its fdatasync
//
//   post_bench WORKDIR [--marked]
//
// With --marked, "save" and "told" go to standard error right before and
// after each post, so that a system call trace shows the flushes between
// the caller's Save and his being told.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "big_wall.h"
#include "store/wall_data.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace murivane;
using bench::Median;
using bench::TimeMs;

namespace {

constexpr int kPosts = 200;

double FlushMs(const fs::path& dir) {
  fs::path path = dir / "flush.probe";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char> record(162, 'x');
  std::vector<double> times;
  for (int i = 0; i < 50; ++i)
    times.push_back(TimeMs([&] {
      if (::write(fd, record.data(), record.size()) < 0 || ::fdatasync(fd) != 0)
        std::perror("flush");
    }));
  ::close(fd);
  fs::remove(path);
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: post_bench WORKDIR [--marked]\n");
    return 2;
  }
  const bool marked = argc == 3 && std::string_view(argv[2]) == "--marked";
  auto mark = [marked](std::string_view text) {
    if (marked && ::write(2, text.data(), text.size()) < 0) std::perror("mark");
  };
  fs::path dir = fs::path(argv[1]) / "posting";
  fs::remove_all(dir);
  fs::create_directories(dir / "Outfiles");
  base::SystemClock clock;
  bench::GenerateBigWall(dir, clock, 1000);
  store::DataDir data(dir, clock);
  store::WallData wall(data);
  wall.StartSession(1);
  wall.CompactPosts();  // room for the new posts' lines
  wall.FindOrAddUser("Caller 7");
  std::vector<double> times;
  for (int i = 0; i < kPosts; ++i) {
    std::string text = "Post " + std::to_string(i) + " on the big wall";
    std::vector<store::PostLine> lines = {
        {text, std::string(text.size(), '\x1E')}, {"second", "\x0C"}};
    mark("save\n");
    times.push_back(TimeMs([&] { wall.SavePost(lines, false, true); }));
    mark("told\n");
  }
  wall.EndSession();
  std::printf("post_ms=%.3f\n", Median(times));
  std::printf("flush_ms=%.3f\n", FlushMs(dir));
  return 0;
}

// Times compaction and session start on a large wall: 10,000 users and a
// MsgTxt.Dat of 32,767 lines holding 1,000 live posts between the lines of
// deleted ones. Prints the median of several runs in milliseconds.
//
//   compact_bench WORKDIR   (prints key=value lines)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "base/clock.h"
#include "store/file_names.h"
#include "store/shared_file.h"
#include "store/wall_data.h"

namespace fs = std::filesystem;
using namespace murivane;

namespace {

constexpr int kUsers = 10000;
constexpr int kLinesPerPost = 20;
constexpr int kTotalLines = 32767;
constexpr int kLivePosts = 1000;
constexpr int kRuns = 7;

void Generate(const fs::path& dir, base::Clock& clock) {
  fs::create_directories(dir);
  store::DataDir data(dir, clock);
  store::StoredDate today = store::Today(clock);
  std::vector<store::UserRecord> users(kUsers);
  for (int i = 0; i < kUsers; ++i) {
    users[static_cast<std::size_t>(i)].name =
        "Caller number " + std::to_string(i + 1);
    users[static_cast<std::size_t>(i)].signature =
        users[static_cast<std::size_t>(i)].name;
    users[static_cast<std::size_t>(i)].lastOn = today;
  }
  std::mt19937 random(7);
  std::vector<store::PostHeader> posts;
  std::vector<store::PostLine> lines;
  while (lines.size() + kLinesPerPost <= kTotalLines) {
    store::PostHeader h;
    h.author = static_cast<std::int16_t>(1 + random() % kUsers);
    h.date = today;
    h.firstLine = static_cast<std::int16_t>(lines.size() + 1);
    for (int k = 0; k < kLinesPerPost; ++k) {
      std::string text(72, static_cast<char>('A' + k));
      lines.push_back({text, std::string(text.size(), '\x1E')});
    }
    h.lastLine = static_cast<std::int16_t>(lines.size());
    posts.push_back(h);
  }
  while (lines.size() < kTotalLines) lines.push_back({"x", "\x07"});
  // Deleted posts leave their lines behind until compaction.
  std::shuffle(posts.begin(), posts.end(), random);
  posts.resize(kLivePosts);
  std::sort(posts.begin(), posts.end(),
            [](auto& a, auto& b) { return a.firstLine < b.firstLine; });
  data.ReplaceFile(store::names::kUsers, users);
  data.ReplaceFile(store::names::kMsgs, posts);
  data.ReplaceFile(store::names::kMsgTxt, lines);
  store::SystemSettings settings = store::NewSettings(today);
  data.ReplaceFile(store::names::kSysInfo,
                   std::vector<store::SystemSettings>{settings});
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double TimeMs(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now() - start)
      .count();
}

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
  Generate(pristine, clock);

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

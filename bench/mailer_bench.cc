// Times murlink's two commands on generated data and prints key=value lines
// (milliseconds, median of several runs):
//   in_ms    IN merging 50 packets of 200 posts each into a wall
//   out_ms   OUT packing 1,000 queued posts (one destination)
// It also leaves the packets in WORKDIR/packets and the queued data files
// in WORKDIR/queued, so that the calling script can time unzip and zip on
// the very same files.
//
//   mailer_bench WORKDIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/clock.h"
#include "mailer/archive.h"
#include "mailer/config_setup.h"
#include "mailer/inbound.h"
#include "mailer/outbound.h"
#include "mailer/testing/stream_console.h"
#include "store/outgoing.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace murivane;
using bench::Median;

namespace {

constexpr int kPackets = 50;
constexpr int kPostsPerPacket = 200;
constexpr int kQueuedPosts = 1000;
constexpr int kRuns = 5;

std::vector<store::PostLine> PostText(int n) {
  std::vector<store::PostLine> lines;
  for (int k = 0; k < 1 + n % 3; ++k) {  // 20,000 lines in all
    std::string text = "Graffiti " + std::to_string(n) + " line " +
                       std::to_string(k) + " with some words on the wall";
    std::string colours;
    for (std::size_t i = 0; i < text.size(); ++i)
      colours += static_cast<char>((static_cast<std::size_t>(n) + i) % 128);
    lines.push_back({text, colours});
  }
  return lines;
}

store::UserRecord Author(int n) {
  store::UserRecord u;
  u.name = "Caller " + std::to_string(n % 40);
  u.signature = u.name;
  u.signatureColours = std::string(u.name.size(), '\x0E');
  u.lastOn = {2026, 12, 1};
  return u;
}

void Queue(store::DataDir& dir, base::Clock& clock, int n) {
  std::vector<store::PostLine> lines = PostText(n);
  store::UserRecord author = Author(n);
  store::PostHeader h;
  h.author = static_cast<std::int16_t>(1 + n % 40);
  h.date = store::Today(clock);
  h.origin = {1, 234, static_cast<std::int16_t>(n % 100)};
  store::WriteOutgoingCopies(dir,
                             store::PostFingerprint(lines, author, h) +
                                 static_cast<store::DupeEntry>(n),
                             lines, h, author);
}

void MakeWall(const fs::path& home, mailer::Console& console) {
  fs::remove_all(home);
  fs::create_directories(home);
  std::ofstream cfg(home / "IBBS.CFG");
  cfg << "Bench\r\n1:234/56\r\nnetmail\r\ninbound\r\nMRV\r\nBINKLEY\r\n";
  cfg.close();
  std::ofstream(home / "ROUTE.CFG") << "1:234/57\r\n";
  mailer::LoadHandlerConfig(console, home);
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mailer_bench WORKDIR\n");
    return 2;
  }
  fs::path work = argv[1];
  base::SystemClock clock;
  std::istringstream in;
  std::ostringstream out;
  mailer::StreamConsole console(in, out, clock, {});

  // The packets: each the Outfiles of a sending wall, packed by OUT's packer.
  fs::create_directories(work / "packets");
  fs::path sender = work / "sender";
  for (int p = 0; p < kPackets; ++p) {
    MakeWall(sender, console);
    store::DataDir dir(sender, clock);
    for (int i = 0; i < kPostsPerPacket; ++i)
      Queue(dir, clock, p * kPostsPerPacket + i);
    mailer::HandlerConfig config = mailer::LoadHandlerConfig(console, sender);
    mailer::PackOutfiles(config, console, dir);
    char name[32];
    std::snprintf(name, sizeof name, "MR%06d.MRV", p);
    fs::copy_file(sender / "Outfiles/TEMP.ZIP", work / "packets" / name);
  }

  std::vector<double> in_ms, out_ms;
  for (int run = 0; run < kRuns; ++run) {
    fs::path wall = work / "wall";
    MakeWall(wall, console);
    for (const auto& e : fs::directory_iterator(work / "packets"))
      fs::copy_file(e.path(), wall / "inbound" / e.path().filename());
    mailer::HandlerConfig config = mailer::LoadHandlerConfig(console, wall);
    store::DataDir dir(wall, clock);
    auto start = std::chrono::steady_clock::now();
    mailer::RunInbound(config, console, dir);
    in_ms.push_back(Ms(std::chrono::steady_clock::now() - start));
    if (!fs::is_empty(wall / "inbound")) {
      std::fprintf(stderr, "IN left packets behind\n");
      return 1;
    }

    MakeWall(sender, console);
    store::DataDir out_dir(sender, clock);
    for (int i = 0; i < kQueuedPosts; ++i) Queue(out_dir, clock, i);
    if (run == 0) {
      fs::remove_all(work / "queued");
      fs::copy(sender / "Outfiles", work / "queued");
    }
    mailer::HandlerConfig sconfig = mailer::LoadHandlerConfig(console, sender);
    start = std::chrono::steady_clock::now();
    mailer::ProcessOutbound(sconfig, console, out_dir);
    out_ms.push_back(Ms(std::chrono::steady_clock::now() - start));
  }
  std::printf("in_ms=%.2f\nout_ms=%.2f\n", Median(in_ms), Median(out_ms));
  return 0;
}

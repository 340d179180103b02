// A league's network at scale: 50 walls (a ring of 3 top hubs, 5 regional
// hubs under them and 42 walls under those), 5,000 posts written over 10
// simulated days with two mail rounds a day and daily maintenance on every
// wall, the real murlink IN and OUT in every round and a stand-in for binkd
// between the walls (mailer/testing/network.h). Prints key=value lines:
//   walls, links, diameter, posts
//   rounds_to_converge  rounds after the last post until every wall holds
//                       every post
//   rounds_to_quiet     rounds after the last post that carried mail
//   packets, packets_least
//                       packets carried; the least: one per link of a
//                       spanning tree and round in which posts were written
//   bytes, bytes_least  bytes carried; the least: every post crossing each
//                       link of a spanning tree once, packed as OUT packs
//                       them, all in one packet
//   slowest_in_ms       the longest murlink IN of the run
// It fails unless every wall holds every post exactly once, and leaves the
// packets of the slowest IN in WORKDIR/slowest for the calling script to
// time unzip on them.
//
//   network_bench WORKDIR MURLINK
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/exit.h"
#include "mailer/config_setup.h"
#include "mailer/outbound.h"
#include "mailer/testing/network.h"
#include "mailer/testing/stream_console.h"
#include "store/file_names.h"
#include "store/outgoing.h"
#include "store/transaction.h"
#include "store/wall_data.h"

namespace fs = std::filesystem;
using namespace murivane;

namespace {

constexpr int kTopHubs = 3;
constexpr int kRegionalHubs = 5;
constexpr int kWalls = 50;
constexpr int kPosts = 5000;
constexpr int kDays = 10;
constexpr int kRoundsPerDay = 2;
constexpr int kCallersPerWall = 5;

std::vector<std::pair<int, int>> League() {
  std::vector<std::pair<int, int>> links = {{0, 1}, {1, 2}, {2, 0}};
  for (int r = 0; r < kRegionalHubs; ++r)
    links.push_back({r * kTopHubs / kRegionalHubs, kTopHubs + r});
  for (int w = kTopHubs + kRegionalHubs; w < kWalls; ++w)
    links.push_back({kTopHubs + w % kRegionalHubs, w});
  return links;
}

store::StoredDate DaysAgo(int days) {
  using namespace std::chrono;
  base::LocalTime now = base::SystemClock().Now();
  year_month_day d{sys_days{year_month_day{
                       year{now.year}, month{static_cast<unsigned>(now.month)},
                       day{static_cast<unsigned>(now.day)}}} -
                   std::chrono::days{days}};
  return {static_cast<std::uint16_t>(int{d.year()}),
          static_cast<std::uint16_t>(unsigned{d.month()}),
          static_cast<std::uint16_t>(unsigned{d.day()})};
}

std::vector<store::PostLine> Graffiti(int n, std::mt19937& random) {
  static const char* const kWords[] = {"wall",  "colour", "graffiti", "BBS",
                                       "hello", "night",  "modem",    "door"};
  std::vector<store::PostLine> lines;
  int count = 1 + static_cast<int>(random() % 4);
  for (int k = 0; k < count; ++k) {
    std::string text = k == 0 ? "Post " + std::to_string(n) : "";
    while (text.size() < 20 + random() % 50)
      text += std::string(text.empty() ? "" : " ") + kWords[random() % 8];
    std::string colours;
    for (std::size_t i = 0; i < text.size(); ++i)
      colours += static_cast<char>(random() % 128);
    lines.push_back({text, colours});
  }
  return lines;
}

// Half a day of posts: each a caller's session on a wall chosen at random.
void WriteSome(mailer::Network& net, int count, int& written,
               std::mt19937& random) {
  std::map<std::pair<int, int>, std::vector<std::vector<store::PostLine>>>
      sessions;
  for (int i = 0; i < count; ++i) {
    int wall = static_cast<int>(random() % kWalls);
    int caller = static_cast<int>(random() % kCallersPerWall);
    sessions[{wall, caller}].push_back(Graffiti(written++, random));
  }
  for (const auto& [who, posts] : sessions)
    net.Post(who.first,
             "Caller " + std::to_string(who.second) + " of " +
                 std::to_string(who.first),
             posts);
}

// The bytes of one packet holding every post once, packed as OUT packs.
std::uint64_t OnePacketOfAll(const mailer::Network& net, const fs::path& home) {
  base::SystemClock clock;
  std::istringstream in;
  std::ostringstream out;
  mailer::StreamConsole console(in, out, clock, {});
  fs::create_directories(home / "Outfiles");
  std::ofstream(home / "IBBS.CFG")
      << "All\r\n1:1/999\r\nout\r\nin\r\nMRV\r\nBINKD\r\n";
  mailer::HandlerConfig config = mailer::LoadHandlerConfig(console, home);
  store::DataDir dir(home, clock);
  std::map<int, std::vector<store::UserRecord>> users;
  {
    store::Transaction t(dir, {.write = store::Bit(store::kQueue)});
    t.Begin({store::kQueuedPostFiles.begin(), store::kQueuedPostFiles.end()},
            {});
    for (const mailer::SentPost& p : net.posts()) {
      if (!users.contains(p.wall)) {
        store::DataDir wallDir(net.Home(p.wall), clock);
        users[p.wall] = store::LoadRecords<store::UserRecord>(
            wallDir, store::names::kUsers);
      }
      store::UserRecord author;
      for (const store::UserRecord& u : users[p.wall])
        if (u.name == p.author) author = u;
      store::PostHeader h;
      h.author = 1;
      h.anonymous = p.anonymous ? 1 : 0;
      h.date = p.date;
      h.origin = p.origin;
      store::QueuePost(t, store::PostFingerprint(p.lines, author, h), p.lines,
                       h, author);
    }
    t.Commit();
  }
  mailer::PackOutfiles(config, console, dir);
  return fs::file_size(home / "Outfiles" / "TEMP.ZIP");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: network_bench WORKDIR MURLINK\n");
    return 2;
  }
  fs::path work = argv[1];
  mailer::NetworkOptions options;
  options.root = work / "league";
  options.murlink = argv[2];
  options.walls = kWalls;
  options.links = League();
  options.firstDay = DaysAgo(kDays + 2);
  options.timeIn = true;
  options.slowestInPackets = work / "slowest";
  try {
    mailer::Network net(options);
    std::mt19937 random(22);
    int written = 0, postingRounds = 0;
    for (int day = 0; day < kDays; ++day) {
      for (int r = 0; r < kRoundsPerDay; ++r) {
        WriteSome(net, kPosts / kDays / kRoundsPerDay, written, random);
        ++postingRounds;
        net.Round();
      }
      if (day + 1 < kDays) net.NextDay();
    }
    // Rounds are counted from the one that sent the last posts, above;
    // the days go on as before.
    int converged = 0, carried = 1;
    for (int round = 2; round <= 3 * net.Diameter(); ++round) {
      if (round % kRoundsPerDay == 0) net.NextDay();
      bool quiet = net.Round().packets == 0;
      if (converged == 0 && net.Check().empty()) converged = round;
      if (quiet) break;
      carried = round;
    }
    std::string check = net.Check();
    if (!check.empty()) {
      std::fprintf(stderr, "not every wall holds every post once:\n%s",
                   check.c_str());
      return 1;
    }
    const int treeLinks = kWalls - 1;
    std::uint64_t one = OnePacketOfAll(net, work / "all");
    std::printf("walls=%d\nlinks=%zu\ndiameter=%d\nposts=%zu\n", kWalls,
                options.links.size(), net.Diameter(), net.posts().size());
    std::printf("rounds_to_converge=%d\nrounds_to_quiet=%d\n", converged,
                carried);
    std::printf("packets=%d\npackets_least=%d\n", net.totals().packets,
                postingRounds * treeLinks);
    std::printf("bytes=%llu\nbytes_least=%llu\n",
                static_cast<unsigned long long>(net.totals().bytes),
                static_cast<unsigned long long>(one * treeLinks));
    std::printf("slowest_in_ms=%.2f\nin_runs=%d\n", net.totals().slowestInMs,
                net.totals().inRuns);
  } catch (const base::ProgramExit& e) {
    std::fprintf(stderr, "network_bench: exit %d, %s\n", e.code(),
                 e.detail().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "network_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

// Times murlink's two commands on generated data and prints key=value lines
// (milliseconds, median of several runs):
//   in_ms            IN merging 50 packets of 200 posts each into a wall
//   out_ms           OUT packing 1,000 queued posts (one destination)
//   index_ms         making the index of the posts on a wall of 30,000
//                    posts, which IN does once per run
//   lookup_us        looking up one post of a packet in that index
//   in_bigwall_ms    IN merging a packet of 3,000 posts into that wall:
//                    1,500 copies of posts on it (their fingerprints long
//                    gone from Dupe.Dat) and 1,500 new ones
// It also leaves the packets in WORKDIR/packets, the queued data files in
// WORKDIR/queued, the 3,000-post packet in WORKDIR/bigpacket and the large
// wall in WORKDIR/bigwall, so that the calling script can time unzip, zip
// and cat on the very same files.
//
//   mailer_bench WORKDIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "base/clock.h"
#include "mailer/archive.h"
#include "mailer/config_setup.h"
#include "mailer/inbound.h"
#include "mailer/merge.h"
#include "mailer/outbound.h"
#include "mailer/post_index.h"
#include "mailer/testing/stream_console.h"
#include "store/file_names.h"
#include "store/outgoing.h"
#include "store/transaction.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace murivane;
using bench::Median;

namespace {

constexpr int kPackets = 50;
constexpr int kPostsPerPacket = 200;
constexpr int kQueuedPosts = 1000;
constexpr int kRuns = 5;
constexpr int kBigWallPosts = 30000;
constexpr int kBigWallUsers = 300;
constexpr int kBigPacketPosts = 3000;  // the first half copies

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

// A post of the large wall: one line, as 30,000 posts fill MsgTxt.Dat's
// 32,767 records but for room to merge into.
struct BigPost {
  store::UserRecord author;
  store::PostHeader header;
  std::vector<store::PostLine> lines;
};

BigPost BigWallPost(int n, const store::StoredDate& today) {
  BigPost p;
  p.author = Author(n % kBigWallUsers);
  p.author.name = "Big wall caller " + std::to_string(n % kBigWallUsers);
  p.header.author = static_cast<std::int16_t>(1 + n % kBigWallUsers);
  p.header.date = today;
  p.header.date.day = static_cast<std::uint16_t>(1 + n % 28);
  p.header.origin = {1, 234, static_cast<std::int16_t>(n % 100)};
  std::string text = "Post " + std::to_string(n) + " on the big wall";
  std::string colours;
  for (std::size_t i = 0; i < text.size(); ++i)
    colours += static_cast<char>((static_cast<std::size_t>(n) + i) % 128);
  p.lines = {{text, colours}};
  return p;
}

// The wall of 30,000 posts, with the fingerprints of the newest 1,001 in
// Dupe.Dat as daily maintenance leaves them.
void MakeBigWall(const fs::path& home, mailer::Console& console,
                 base::Clock& clock) {
  MakeWall(home, console);
  store::DataDir dir(home, clock);
  store::StoredDate today = store::Today(clock);
  store::SystemSettings settings = store::NewSettings(today);
  settings.maxPosts = 32767;
  std::vector<store::UserRecord> users;
  for (int u = 0; u < kBigWallUsers; ++u)
    users.push_back(BigWallPost(u, today).author);
  std::vector<store::PostHeader> headers;
  std::vector<store::PostLine> lines;
  std::vector<store::DupeEntry> dupes;
  for (int n = 0; n < kBigWallPosts; ++n) {
    BigPost p = BigWallPost(n, today);
    p.header.firstLine = p.header.lastLine =
        static_cast<std::int16_t>(lines.size() + 1);
    lines.push_back(p.lines[0]);
    headers.push_back(p.header);
    if (n >= kBigWallPosts - 1001)
      dupes.push_back(store::PostFingerprint(p.lines, p.author, p.header));
  }
  store::ReplaceFile(dir, store::kSettings, store::names::kSysInfo,
                     std::vector<store::SystemSettings>{settings});
  store::ReplaceFile(dir, store::kUsers, store::names::kUsers, users);
  store::ReplaceFile(dir, store::kPosts, store::names::kMsgs, headers);
  store::ReplaceFile(dir, store::kPosts, store::names::kMsgTxt, lines);
  store::ReplaceFile(dir, store::kDupes, store::names::kDupe, dupes);
}

// The posts of the large packet: copies of posts spread over the wall,
// then new ones.
std::vector<BigPost> BigPacketPosts(const store::StoredDate& today) {
  std::vector<BigPost> posts;
  for (int i = 0; i < kBigPacketPosts / 2; ++i)
    posts.push_back(
        BigWallPost(i * (kBigWallPosts / (kBigPacketPosts / 2)), today));
  for (int i = 0; i < kBigPacketPosts / 2; ++i)
    posts.push_back(BigWallPost(kBigWallPosts + i, today));
  return posts;
}

void MakeBigPacket(const fs::path& sender, const fs::path& packet,
                   mailer::Console& console, base::Clock& clock) {
  MakeWall(sender, console);
  store::DataDir dir(sender, clock);
  {
    store::Transaction t(dir, {.write = store::Bit(store::kQueue)});
    t.Begin({store::kQueuedPostFiles.begin(), store::kQueuedPostFiles.end()},
            {});
    for (const BigPost& p : BigPacketPosts(store::Today(clock)))
      store::QueuePost(t, store::PostFingerprint(p.lines, p.author, p.header),
                       p.lines, p.header, p.author);
    t.Commit();
  }
  mailer::HandlerConfig config = mailer::LoadHandlerConfig(console, sender);
  mailer::PackOutfiles(config, console, dir);
  fs::create_directories(packet.parent_path());
  fs::copy_file(sender / "Outfiles/TEMP.ZIP", packet);
}

// The index made as IN makes it, and the packet's posts looked up in it.
void TimeIndex(const fs::path& home, base::Clock& clock,
               std::vector<double>& index_ms, std::vector<double>& lookup_us) {
  store::DataDir dir(home, clock);
  store::WallData wall(dir);
  mailer::PostIndex index;
  auto start = std::chrono::steady_clock::now();
  {
    store::WallLock lock(dir, mailer::kMergeLock);
    wall.Load(lock);
    index.Follow(wall);
  }
  index_ms.push_back(Ms(std::chrono::steady_clock::now() - start));
  std::vector<mailer::KnownPost> copies;
  for (const BigPost& p : BigPacketPosts(store::Today(clock))) {
    mailer::KnownPost copy;
    copy.author = p.author.name;
    copy.date = p.header.date;
    copy.origin = p.header.origin;
    copy.lines = p.lines;
    copies.push_back(copy);
  }
  std::size_t held = 0;
  start = std::chrono::steady_clock::now();
  for (const mailer::KnownPost& copy : copies)
    held += index.Holds(copy, wall.badWords) ? 1 : 0;
  lookup_us.push_back(Ms(std::chrono::steady_clock::now() - start) * 1000.0 /
                      static_cast<double>(copies.size()));
  if (held != copies.size() / 2) {
    std::fprintf(stderr, "the index knew %zu of the copies\n", held);
    std::exit(1);
  }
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
    mailer::Failures failures(console, std::cerr);
    mailer::RunInbound(config, console, dir, failures);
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
    mailer::Failures outFailures(console, std::cerr);
    mailer::ProcessOutbound(sconfig, console, out_dir, outFailures);
    out_ms.push_back(Ms(std::chrono::steady_clock::now() - start));
  }
  std::printf("in_ms=%.2f\nout_ms=%.2f\n", Median(in_ms), Median(out_ms));

  MakeBigWall(work / "bigwall", console, clock);
  MakeBigPacket(sender, work / "bigpacket/MR000001.MRV", console, clock);
  std::vector<double> index_ms, lookup_us, big_ms;
  for (int run = 0; run < kRuns; ++run) {
    TimeIndex(work / "bigwall", clock, index_ms, lookup_us);
    fs::path wall = work / "wall";
    fs::remove_all(wall);
    fs::copy(work / "bigwall", wall, fs::copy_options::recursive);
    fs::copy_file(work / "bigpacket/MR000001.MRV",
                  wall / "inbound/MR000001.MRV");
    mailer::HandlerConfig config = mailer::LoadHandlerConfig(console, wall);
    store::DataDir dir(wall, clock);
    auto start = std::chrono::steady_clock::now();
    mailer::Failures failures(console, std::cerr);
    mailer::RunInbound(config, console, dir, failures);
    big_ms.push_back(Ms(std::chrono::steady_clock::now() - start));
    std::size_t posts =
        fs::file_size(wall / "Msgs.Dat") / store::kPostHeaderSize;
    if (posts != kBigWallPosts + kBigPacketPosts / 2) {
      std::fprintf(stderr, "the big wall holds %zu posts after IN\n", posts);
      return 1;
    }
  }
  std::printf("index_ms=%.2f\nlookup_us=%.3f\nin_bigwall_ms=%.2f\n",
              Median(index_ms), Median(lookup_us), Median(big_ms));
  return 0;
}

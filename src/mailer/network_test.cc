// Walls in a network, as leagues run them: door directories wired by their
// ROUTE.CFG into trees and rings of hubs, callers posting on simulated days
// with daily maintenance, the real murlink IN and OUT in rounds, and a
// stand-in for binkd carrying the packets. After each case every wall holds
// every post exactly once, unchanged, and the network is quiet within its
// diameter plus one round of the last post.
#include "mailer/testing/network.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "store/records.h"
#include "testing/temp_dir.h"

namespace murivane::mailer {
namespace {

using store::PostLine;
using Links = std::vector<std::pair<int, int>>;

// A top hub 0 over the hubs 1 and 2, each with two walls (3, 4 and 5, 6),
// and a wall 7 of the top hub's own.
const Links kTreeOfHubs = {{0, 1}, {0, 2}, {1, 3}, {1, 4},
                           {2, 5}, {2, 6}, {0, 7}};
// Hubs 0-1-2-3 in a ring, each with a wall of its own (4..7).
const Links kRingOfHubs = {{0, 1}, {1, 2}, {2, 3}, {3, 0},
                           {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Twenty days ago: murlink runs with the real date, so the simulated days
// lie before it.
store::StoredDate FirstDay() {
  using namespace std::chrono;
  base::LocalTime now = base::SystemClock().Now();
  year_month_day first{
      sys_days{year_month_day{year{now.year},
                              month{static_cast<unsigned>(now.month)},
                              day{static_cast<unsigned>(now.day)}}} -
      days{20}};
  return {static_cast<std::uint16_t>(int{first.year()}),
          static_cast<std::uint16_t>(unsigned{first.month()}),
          static_cast<std::uint16_t>(unsigned{first.day()})};
}

// A graffiti of one to three lines in colours of its own.
std::vector<PostLine> Graffiti(const std::string& text, int n) {
  std::vector<PostLine> lines;
  for (int k = 0; k <= n % 3; ++k) {
    std::string line = text + (k == 0 ? "" : " line " + std::to_string(k + 1));
    std::string colours;
    for (std::size_t i = 0; i < line.size(); ++i)
      colours += static_cast<char>((static_cast<std::size_t>(n) * 7 + i) % 128);
    lines.push_back({line, colours});
  }
  return lines;
}

class NetworkTest : public ::testing::Test {
 protected:
  // The walls flush every change; what matters here is what reaches
  // where, not what a power cut leaves.
  murivane::testing::TempDir tmp{murivane::testing::MemoryScratch()};
  std::unique_ptr<Network> net;
  int written = 0;

  void Make(int walls, const Links& links, int copies = 1) {
    NetworkOptions options;
    options.root = tmp.path();
    options.murlink = MURLINK_PATH;
    options.walls = walls;
    options.links = links;
    options.firstDay = FirstDay();
    options.copies = copies;
    net = std::make_unique<Network>(options);
  }

  // Two callers post on every wall that is up (`down` is not); the same
  // caller name writes the same text on every wall, which are different
  // posts for they come from different BBSs.
  void PostEverywhere(int down = -1) {
    for (int k = 0; k < net->size(); ++k) {
      if (k == down) continue;
      ++written;
      net->Post(k, "Ann",
                {Graffiti("hello from Ann", written),
                 Graffiti("post " + std::to_string(written), written + 1)});
      net->Post(k, "Caller " + std::to_string(k),
                {Graffiti("wall " + std::to_string(k) + " says hi", written)},
                written % 5 == 0);
    }
  }

  // Days of posts with two rounds a day, which is fewer than a post needs
  // to cross the network, so that days overlap.
  void Days(int days, int down = -1) {
    for (int d = 0; d < days; ++d) {
      PostEverywhere(down);
      net->Round();
      PostEverywhere(down);
      net->Round();
      net->NextDay();
    }
  }

  void ExpectConverged() {
    int diameter = net->Diameter();
    EXPECT_LE(net->RoundsUntilQuiet(diameter + 4), diameter + 1);
    EXPECT_EQ(net->Check(), "");
  }
};

TEST_F(NetworkTest, ATreeWithAHubOfHubs) {
  Make(8, kTreeOfHubs);
  ASSERT_EQ(net->Diameter(), 4);
  Days(2);
  PostEverywhere();
  ExpectConverged();
  EXPECT_EQ(net->posts().size(), 5u * 3 * 8);
}

// A post crosses each link of a tree once: the hubs pass it on, never back
// the way it came, so that the wall that wrote it gets no packet of it.
TEST_F(NetworkTest, NothingGoesBackTheWayItCame) {
  Make(8, kTreeOfHubs);
  net->Post(3, "Ann", {Graffiti("only from wall 3", 1)});
  int packets = 0;
  for (int round = 0; round <= net->Diameter(); ++round) {
    packets += net->Round().packets;
    EXPECT_TRUE(std::filesystem::is_empty(net->Home(3).parent_path() / "inb"))
        << round;
  }
  EXPECT_EQ(packets, 7);  // one per link
  EXPECT_EQ(net->Check(), "");
}

TEST_F(NetworkTest, ARingOfHubs) {
  Make(8, kRingOfHubs);
  ASSERT_EQ(net->Diameter(), 4);
  Days(2);
  PostEverywhere();
  ExpectConverged();
}

TEST_F(NetworkTest, EveryPacketDeliveredTwice) {
  Make(8, kRingOfHubs, 2);
  Days(1);
  PostEverywhere();
  ExpectConverged();
  EXPECT_GT(net->totals().packets, 0);
}

// The hub of walls 3 and 4 is down for three days: its walls and the rest
// of the network keep posting and keep their daily maintenance, and what
// waited in the outbounds flows when it is back.
TEST_F(NetworkTest, AHubDownForDays) {
  Make(8, kTreeOfHubs);
  Days(1);
  net->SetUp(1, false);
  Days(3, 1);
  EXPECT_NE(net->Check(), "");  // walls 3 and 4 are cut off meanwhile
  net->SetUp(1, true);
  net->NextDay();
  PostEverywhere();
  ExpectConverged();
}

// Three hubs in a ring, one with a backlog larger than the newest 1,001
// fingerprints that Dupe.Dat keeps; a day passes after every round, so
// that the copies that go the long way round arrive after maintenance has
// trimmed their fingerprints away. The walls know them by what they hold.
TEST_F(NetworkTest, ABacklogLargerThanTheFingerprintWindow) {
  Make(3, {{0, 1}, {1, 2}, {2, 0}});
  std::vector<std::vector<PostLine>> backlog;
  for (int i = 0; i < 1100; ++i)
    backlog.push_back(Graffiti("backlog " + std::to_string(i), i));
  net->Post(0, "Busy Caller", backlog);
  int carrying = 0;
  while (net->Round().packets > 0) {
    ASSERT_LT(++carrying, 5);
    net->NextDay();
  }
  EXPECT_LE(carrying, net->Diameter() + 1);
  EXPECT_EQ(net->Check(), "");
}

}  // namespace
}  // namespace murivane::mailer

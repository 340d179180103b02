// A network of walls for tests and benchmarks: door directories wired by
// their ROUTE.CFG into a topology, the real murlink run in each, and the
// stand-in mailer (mailer/testing/stand_in_mailer.h) carrying packets
// between them.
//
// Wall k (counted from 0) is the BBS 1:1/(k+1) in ROOT/wall<k>: its door
// directory door/ with IBBS.CFG for the BINKD kind, binkd's outbound outb/
// and its inbound inb/. ROUTE.CFG lists the wall's links, so a wall with two
// or more is a hub. Callers' posts are written in this process through the
// store's calls, as the door writes them, on a simulated day that the
// store's clock gives; a wall's first session of a day runs its daily
// maintenance. murlink runs as a real process with the real date, so the
// days simulated should lie in the past.
//
// A round is what the mailer's event does on every wall that is up,
// murlink IN and then murlink OUT (one run of "murlink IN OUT", or two),
// one wall after the other, followed by the mailer carrying what they sent
// between the walls that are up: a post crosses one link per round.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "store/records.h"

namespace murivane::mailer {

struct NetworkOptions {
  std::filesystem::path root;
  std::string murlink;  // the program
  int walls = 0;
  std::vector<std::pair<int, int>> links;
  store::StoredDate firstDay;
  std::int16_t maxPosts = 32767;
  std::uint8_t keepPostDays = 0;
  std::uint8_t keepUserDays = 30;
  int copies = 1;  // how many times the mailer delivers each packet
  // IN and OUT as two runs, IN timed; otherwise one run of "IN OUT".
  bool timeIn = false;
  // When set, the packets of the slowest murlink IN so far are kept there.
  std::filesystem::path slowestInPackets;
};

// A post as its caller wrote it, as every wall should hold it.
struct SentPost {
  int wall = 0;
  std::string author;
  bool anonymous = false;
  store::StoredDate date;
  store::NetAddress origin;
  std::vector<store::PostLine> lines;
};

struct MailFigures {
  int packets = 0;          // packets delivered
  std::uint64_t bytes = 0;  // their bytes
  double slowestInMs = 0;   // the longest murlink IN, when timed
  int inRuns = 0;
};

// The store's clock on the simulated day, at the real time of day.
class SimulatedClock final : public base::Clock {
 public:
  explicit SimulatedClock(store::StoredDate day) : day_(day) {}
  base::LocalTime Now() override;
  void PauseTenths(int tenths) override { system_.PauseTenths(tenths); }
  store::StoredDate day() const { return day_; }
  void NextDay();

 private:
  store::StoredDate day_;
  base::SystemClock system_;
};

class Network {
 public:
  // Makes the walls: settings with echoing on, a sysop, both configuration
  // files. A failure throws std::runtime_error, as every call here does.
  explicit Network(NetworkOptions options);

  int size() const { return options_.walls; }
  // The most links between two walls.
  int Diameter() const;
  store::StoredDate day() const { return clock_.day(); }
  std::filesystem::path Home(int wall) const;
  store::NetAddress Address(int wall) const;

  // A session of `caller` on `wall` saving `posts`, each sent out.
  void Post(int wall, const std::string& caller,
            const std::vector<std::vector<store::PostLine>>& posts,
            bool anonymous = false);
  // The next day: every wall that is up has a session, which runs its
  // daily maintenance.
  void NextDay();
  // A wall that is down runs nothing, and the mailer neither calls it nor
  // takes anything from it.
  void SetUp(int wall, bool up);

  // One round; its figures.
  MailFigures Round();
  // Rounds until one carries nothing; the number of rounds that carried
  // mail. Throws when `limit` rounds all carried some.
  int RoundsUntilQuiet(int limit);

  // Every wall holds every post sent exactly once, unchanged; otherwise
  // what is wrong, wall by wall.
  std::string Check() const;

  const std::vector<SentPost>& posts() const { return posts_; }
  const MailFigures& totals() const { return totals_; }

 private:
  void MakeWall(int wall);
  void Session(int wall);
  // Runs murlink with `words` in the wall's door directory; its time.
  double RunMurlink(int wall, const std::vector<std::string>& words);
  // murlink IN alone, timed; the packets of the slowest kept when asked.
  void TimedIn(int wall, MailFigures& figures);

  NetworkOptions options_;
  SimulatedClock clock_;
  std::vector<bool> up_;
  std::vector<SentPost> posts_;
  MailFigures totals_;
};

}  // namespace murivane::mailer

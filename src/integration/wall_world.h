// A wall among real processes, for the tests that run the programs on it
// (the soak, crash, full-disk and power-cut tests): the door directory with
// its IBBS.CFG and a ROUTE.CFG of two destinations (so that it passes merged
// posts on), a far BBS whose packets it receives, and independent checks of
// what the programs leave in the files.
//
// The wall is BBS 1:1/1; the far BBS 1:1/9; the destinations 1:1/2 and
// 1:1/3. Posts are told apart by their first line.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "store/records.h"

namespace murivane::testing {

inline constexpr store::NetAddress kOwnAddress{1, 1, 1};
inline constexpr store::NetAddress kFarAddress{1, 1, 9};

// The lines of a text file; none when it is missing.
std::vector<std::string> LogLines(const std::filesystem::path& path);

class WallWorld {
 public:
  enum class Mailer { kNetmail, kBinkd };

  // The door directory and the mailer's directories under `root`; the
  // stash of packets made, and the logs, under `scratch`.
  WallWorld(const std::filesystem::path& root,
            const std::filesystem::path& scratch,
            Mailer mailer = Mailer::kNetmail);

  std::filesystem::path home;     // the door directory
  std::filesystem::path far;      // the far BBS's door directory
  std::filesystem::path stash;    // packets made, waiting to be delivered
  std::filesystem::path logs;     // "saved" and "deleted" logs of actors
  std::filesystem::path mail;     // netmail directory or binkd's outbound
  std::filesystem::path inbound;  // where packets arrive
  base::SystemClock clock;

  // Packets of `posts` posts each from the far BBS into the stash, named
  // "far<tag> <packet> <i>".
  void MakePackets(int packets, int posts, const std::string& tag = "");
  // Moves the stash into the inbound, as the mailer does.
  void DeliverPackets();

  // The first line of every post on the wall, counted.
  std::map<std::string, int> Posts() const;

  // What the next program finds once it has taken the locks: no change
  // left half done.
  void ExpectNothingHalfDone();
  // ... and a whole wall: files of whole records, every post's lines in
  // MsgTxt.Dat, every author a user, user names unique, Dupe.Dat and the
  // queue in step, everything sent out or passed on still queued.
  void ExpectWholeWall(bool queueSent = false);
  // Every post a caller was told was saved (`saved`, one first line each)
  // is there once, unless it is in `deleted`.
  void ExpectSavedPostsThere(const std::vector<std::string>& saved,
                             const std::vector<std::string>& deleted = {});
  void ExpectSavedPostsThere();  // from the logs
  void ExpectPacketPostsThereOnce(int packets, int posts,
                                  const std::string& tag = "");
  // A packet still in the inbound gave the wall none of its posts; one that
  // is gone gave each of them once.
  void ExpectPacketsMergedWholeOrNotAtAll(int posts);

  // What the mailer was told of (file-attach netmail, or the flow files
  // of binkd's outbound): the first lines of the posts in the packets, by
  // destination node, and the packets that are not whole (every packet of
  // these walls carries posts).
  struct Announcements {
    std::map<int, std::set<std::string>> posts;
    std::vector<std::string> broken;
  };
  Announcements Announced(const std::filesystem::path& unpackIn);
  // The packets in Outfiles that the mailer was not told of: nothing will
  // ever send or remove them.
  std::vector<std::string> Unannounced() const;

 private:
  // The packets the mailer was told of, with their destination nodes.
  std::vector<std::pair<int, std::string>> AnnouncedPackets() const;
  void MakeWall(Mailer mailer);

  int packetsMade_ = 0;
  std::map<std::string, std::string> made_;  // packet name: its posts' start
};

}  // namespace murivane::testing

// The wall among real processes: door nodes posting, mail runs, the
// exporter and the sysop all at once on one directory; each of them killed
// with -9 at random moments; and a file system that is full. After each, an
// independent check of the files: every post's lines inside MsgTxt.Dat,
// every author a user, Dupe.Dat and the Outfiles queue in step, and nothing
// lost that a caller or a packet was told was saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "base/clock.h"
#include "mailer/archive.h"
#include "mailer/config_setup.h"
#include "mailer/netmail.h"
#include "mailer/outbound.h"
#include "mailer/testing/stream_console.h"
#include "store/file_names.h"
#include "store/outgoing.h"
#include "store/testing/record_files.h"
#include "store/wall_data.h"
#include "store/wall_lock.h"
#include "testing/program_launch.h"
#include "testing/temp_dir.h"

namespace murivane {
namespace {

namespace fs = std::filesystem;
using store::DupeEntry;
using store::PostHeader;
using store::PostLine;
using store::UserRecord;

const store::NetAddress kOwnAddress{1, 1, 1};
const store::NetAddress kFarAddress{1, 1, 9};

std::vector<std::string> LogLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A program of the build (the first of `args`), started in `dir` with its
// output in `log`.
pid_t Start(const fs::path& dir, const std::vector<std::string>& args,
            const fs::path& log) {
  const testing::ProgramLaunch launch(
      args.front(), std::vector<std::string>(args.begin() + 1, args.end()));
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (::chdir(dir.c_str()) != 0) _exit(120);
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  int none = ::open("/dev/null", O_RDONLY);
  ::dup2(none, 0);
  launch.Exec();
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class WallSoak : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  fs::path home = tmp / "wall";
  fs::path far = tmp / "far";
  fs::path stash = tmp / "stash";  // packets, kept to be delivered again
  fs::path logs = tmp / "logs";
  base::SystemClock clock;

  void SetUp() override { MakeWall(tmp.path()); }

  void MakeWall(const fs::path& root) {
    home = root / "wall";
    far = root / "far";
    stash = root / "stash";
    logs = root / "logs";
    for (const fs::path& d : {home, home / "inbound", home / "netmail",
                              far / "Outfiles", stash, logs})
      fs::create_directories(d);
    testing::WriteText(home / "IBBS.CFG",
                       "Soak Wall\r\n1:1/1\r\n" + (home / "netmail").string() +
                           "\r\n" + (home / "inbound").string() +
                           "\r\nMRV\r\nBINKLEY\r\n");
    // Two destinations: the wall is a hub and passes merged posts on.
    testing::WriteText(home / "ROUTE.CFG", "1:1/2\r\n1:1/3\r\n");
    testing::WriteText(far / "IBBS.CFG", "Far\r\n1:1/9\r\n" +
                                             (far / "netmail").string() +
                                             "\r\n" + (far / "in").string() +
                                             "\r\nMRV\r\nBINKLEY\r\n");
    store::SystemSettings settings = store::NewSettings(store::Today(clock));
    settings.maxPosts = 32767;  // maintenance removes nothing of the soak
    settings.echoOn = 1;
    settings.ownSignature.address = kOwnAddress;
    store::WriteRecordFile<store::SystemSettings>(home / "SysInfo.Dat",
                                                  {settings});
    UserRecord sysop;
    sysop.name = sysop.signature = "SYSOP";
    sysop.signatureColours = "\x0E";
    sysop.lastOn = store::Today(clock);
    sysop.access = store::kSysop;
    store::WriteRecordFile<UserRecord>(home / "Users.Dat", {sysop});
  }

  // Packets of `posts` posts each from the far BBS into the stash, named
  // "far<tag> <packet> <i>".
  void MakePackets(int packets, int posts, const std::string& tag = "") {
    std::istringstream none;
    std::ostringstream out;
    mailer::StreamConsole console(none, out, clock, {});
    mailer::HandlerConfig config = mailer::LoadHandlerConfig(console, far);
    store::DataDir dir(far, clock);
    UserRecord farer;
    farer.name = farer.signature = "Far Caller";
    farer.signatureColours = "\x0B";
    for (int p = 1; p <= packets; ++p) {
      for (int i = 1; i <= posts; ++i) {
        std::string text =
            "far" + tag + " " + std::to_string(p) + " " + std::to_string(i);
        std::vector<PostLine> lines = {
            {text, std::string(text.size(), '\x0B')}};
        PostHeader h;
        h.author = 1;
        h.date = store::Today(clock);
        h.origin = kFarAddress;
        store::WriteOutgoingCopies(dir, store::PostFingerprint(lines, farer, h),
                                   lines, h, farer);
      }
      ASSERT_TRUE(mailer::PackOutfiles(config, console, dir));
      char name[20];
      std::snprintf(name, sizeof name, "MR%06d.MRV", ++packetsMade_);
      fs::rename(far / "Outfiles/TEMP.ZIP", stash / name);
      made_[name] = "far" + tag + " " + std::to_string(p) + " ";
    }
  }

  // Moves the stash into the inbound, as the mailer does.
  void DeliverPackets() {
    for (const auto& e : fs::directory_iterator(stash))
      fs::rename(e.path(), home / "inbound" / e.path().filename());
  }

  pid_t Actor(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> all = {WALL_ACTOR_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    return Start(home, all, logs / (log + ".out"));
  }
  pid_t Node(int node, const std::string& name, int posts, bool send) {
    return Actor(
        {"node", home.string(), std::to_string(node), name,
         std::to_string(posts), send ? "1" : "0", (logs / "saved").string()},
        "node" + std::to_string(node));
  }
  pid_t Sysop(int rounds) {
    return Actor({"sysop", home.string(), std::to_string(rounds),
                  (logs / "deleted").string()},
                 "sysop");
  }
  pid_t Maintenance() { return Actor({"maint", home.string()}, "maint"); }
  pid_t MailIn() {
    return Start(home, {MURLINK_PROGRAM, "IN"}, logs / "in.out");
  }
  pid_t MailOut() {
    return Start(home, {MURLINK_PROGRAM, "OUT"}, logs / "out.out");
  }
  pid_t Export() {
    return Start(home, {MURIVSCR_PROGRAM, "-L40", "-Wwall.html", "-Jwall.json"},
                 logs / "export.out");
  }

  // The first line of every post on the wall, counted.
  std::map<std::string, int> Posts() {
    std::vector<PostLine> lines =
        store::ReadRecordFile<PostLine>(home / "MsgTxt.Dat");
    std::map<std::string, int> seen;
    for (const PostHeader& h :
         store::ReadRecordFile<PostHeader>(home / "Msgs.Dat"))
      if (h.firstLine >= 1 &&
          static_cast<std::size_t>(h.firstLine) <= lines.size())
        ++seen[lines[static_cast<std::size_t>(h.firstLine - 1)].text];
    return seen;
  }

  // What the next program finds once it has taken the locks: no change
  // left half done.
  void ExpectNothingHalfDone() {
    store::DataDir dir(home, clock);
    { store::WallLock next(dir, {.write = (1u << store::kResourceCount) - 1}); }
    EXPECT_FALSE(fs::exists(home / "Wall.Jnl"));
    for (const auto& e : fs::recursive_directory_iterator(home))
      EXPECT_NE(e.path().extension(), ".new") << e.path();
  }

  // ... and a whole wall.
  void ExpectWholeWall() {
    ExpectNothingHalfDone();

    std::vector<UserRecord> users =
        store::ReadRecordFile<UserRecord>(home / "Users.Dat");
    std::vector<PostHeader> posts =
        store::ReadRecordFile<PostHeader>(home / "Msgs.Dat");
    std::vector<PostLine> lines =
        store::ReadRecordFile<PostLine>(home / "MsgTxt.Dat");
    std::vector<DupeEntry> dupes =
        store::ReadRecordFile<DupeEntry>(home / "Dupe.Dat");
    std::set<std::string> names;
    for (const UserRecord& u : users)
      EXPECT_TRUE(names.insert(u.name).second) << "two users " << u.name;
    std::set<DupeEntry> known(dupes.begin(), dupes.end());
    // Daily maintenance keeps the newest 1001 fingerprints only.
    const bool trimmed = dupes.size() >= 1001;
    std::set<std::string> sent;
    for (const PostHeader& h : posts) {
      ASSERT_GE(h.author, 1);
      ASSERT_LE(h.author, static_cast<int>(users.size()));
      ASSERT_GE(h.firstLine, 1);
      ASSERT_LE(h.firstLine, h.lastLine);
      ASSERT_LE(h.lastLine, static_cast<int>(lines.size()));
      std::vector<PostLine> own(lines.begin() + h.firstLine - 1,
                                lines.begin() + h.lastLine);
      const UserRecord& author = users[static_cast<std::size_t>(h.author - 1)];
      if (h.origin == kOwnAddress) {
        // Sent out from here: its fingerprint is known, its copy queued.
        EXPECT_TRUE(trimmed ||
                    known.contains(store::PostFingerprint(own, author, h)))
            << own[0].text;
        sent.insert(own[0].text);
      }
      if (h.origin == kFarAddress) sent.insert(own[0].text);  // passed on
    }

    // The queue: its four files in step, each post whole and known.
    fs::path out = home / "Outfiles";
    std::vector<UserRecord> qUsers =
        store::ReadRecordFile<UserRecord>(out / "USERS.DAT");
    std::vector<PostHeader> qPosts =
        store::ReadRecordFile<PostHeader>(out / "Msgs.dat");
    std::vector<PostLine> qLines =
        store::ReadRecordFile<PostLine>(out / "MSGTXT.DAT");
    std::vector<DupeEntry> qDupes =
        store::ReadRecordFile<DupeEntry>(out / "DUPE.DAT");
    ASSERT_EQ(qUsers.size(), qPosts.size());
    ASSERT_EQ(qDupes.size(), qPosts.size());
    int next = 1;
    std::set<std::string> queued;
    for (std::size_t k = 0; k < qPosts.size(); ++k) {
      ASSERT_EQ(qPosts[k].firstLine, next);
      ASSERT_LE(qPosts[k].firstLine, qPosts[k].lastLine);
      next = qPosts[k].lastLine + 1;
      EXPECT_TRUE(trimmed || known.contains(qDupes[k]));
      queued.insert(
          qLines.at(static_cast<std::size_t>(qPosts[k].firstLine - 1)).text);
    }
    EXPECT_EQ(next - 1, static_cast<int>(qLines.size()));
    // Everything sent or passed on is queued (OUT does not run here).
    for (const std::string& text : sent)
      EXPECT_TRUE(queued.contains(text)) << text;
  }

  // Every post a caller was told was saved is there once, unless the sysop
  // said he deleted it.
  void ExpectSavedPostsThere() {
    std::map<std::string, int> seen = Posts();
    std::vector<std::string> deleted = LogLines(logs / "deleted");
    std::set<std::string> gone(deleted.begin(), deleted.end());
    for (const std::string& text : LogLines(logs / "saved")) {
      if (!gone.contains(text)) {
        EXPECT_EQ(seen[text], 1) << text;
      }
    }
  }

  void ExpectPacketPostsThereOnce(int packets, int posts,
                                  const std::string& tag = "") {
    std::map<std::string, int> seen = Posts();
    for (int p = 1; p <= packets; ++p) {
      for (int i = 1; i <= posts; ++i) {
        EXPECT_EQ(seen["far" + tag + " " + std::to_string(p) + " " +
                       std::to_string(i)],
                  1)
            << tag << " " << p << " " << i;
      }
    }
  }

  // The first lines of the posts in the packets that the netmail announces,
  // by destination node. An announced packet must be whole.
  std::map<int, std::set<std::string>> Announced() {
    std::map<int, std::set<std::string>> got;
    const std::string_view wanted[] = {"MSGS.DAT", "MSGTXT.DAT"};
    for (const auto& e : fs::directory_iterator(home / "netmail")) {
      std::vector<std::uint8_t> bytes = testing::ReadBytes(e.path());
      std::optional<mailer::StoredMessage> m =
          mailer::DecodeStoredMessage(bytes);
      if (!m || !m->subject.starts_with("^")) continue;
      const fs::path unpacked = tmp / "unpacked";
      fs::remove_all(unpacked);
      fs::create_directories(unpacked);
      EXPECT_EQ(
          mailer::UnpackPacket(m->subject.substr(1), unpacked, wanted).code,
          mailer::kUnpackOk)
          << m->subject;
      std::vector<PostLine> lines =
          store::ReadRecordFile<PostLine>(unpacked / "MSGTXT.DAT");
      for (const PostHeader& h :
           store::ReadRecordFile<PostHeader>(unpacked / "MSGS.DAT"))
        if (h.firstLine >= 1 &&
            static_cast<std::size_t>(h.firstLine) <= lines.size())
          got[m->destNode].insert(
              lines[static_cast<std::size_t>(h.firstLine - 1)].text);
    }
    return got;
  }

  std::string Output(const std::string& name) {
    std::ifstream in(logs / (name + ".out"));
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
  }

  int packetsMade_ = 0;
  std::map<std::string, std::string> made_;  // packet name: its posts' start

  // A packet still in the inbound gave the wall none of its posts; one that
  // is gone gave each of them once.
  void ExpectPacketsMergedWholeOrNotAtAll(int posts) {
    std::map<std::string, int> seen = Posts();
    for (const auto& [name, start] : made_) {
      const bool waiting = fs::exists(home / "inbound" / name);
      for (int i = 1; i <= posts; ++i) {
        EXPECT_EQ(seen[start + std::to_string(i)], waiting ? 0 : 1)
            << name << " " << i;
      }
    }
  }
};

TEST_F(WallSoak, NodesMailRunsExporterAndSysopAtOnceLoseNothing) {
  MakePackets(16, 8);
  DeliverPackets();
  std::vector<std::pair<pid_t, std::string>> runs;
  for (int node = 1; node <= 8; ++node)
    runs.push_back(
        {Node(node, (node == 8 ? "del " : "caller ") + std::to_string(node), 12,
              node % 2 == 1),
         "node" + std::to_string(node)});
  runs.push_back({MailIn(), "in"});
  runs.push_back({Sysop(4), "sysop"});
  runs.push_back({MailIn(), "in"});  // a mail event overlapping a cron job
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Wait(Export()), 0) << Output("export");
  // The exporters' outputs took their places whole; nothing of theirs is
  // left beside them.
  for (const char* output :
       {"MURIV.ANS", "MURIV.ASC", "wall.html", "wall.json"})
    EXPECT_GT(fs::file_size(home / output), 0u) << output;
  for (const auto& e : fs::directory_iterator(home))
    EXPECT_FALSE(e.path().filename().string().starts_with("wall.html."))
        << e.path();
  for (auto [pid, name] : runs) EXPECT_EQ(Wait(pid), 0) << Output(name);
  EXPECT_EQ(Output("in").find("WARNING"), std::string::npos) << Output("in");
  EXPECT_EQ(LogLines(logs / "saved").size(), 96u);
  ExpectWholeWall();
  ExpectSavedPostsThere();
  ExpectPacketPostsThereOnce(16, 8);
  EXPECT_TRUE(fs::is_empty(home / "inbound"));
  EXPECT_TRUE(testing::ReadBytes(home / "Inuse.Dat").empty());
}

// Each kind of writer killed at random moments of its work; the next
// program finds the old wall or the new one, whole, and a mail run done
// again merges every post exactly once.
TEST_F(WallSoak, KilledAnywhereTheNextProgramFindsAWholeWall) {
  std::mt19937 random(1996);
  // How long each run takes whole, to aim the kills inside it.
  auto timed = [&](pid_t pid) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Wait(pid), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
  };
  auto kill = [&](pid_t pid, std::int64_t within) {
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, within)(random)));
    ::kill(pid, SIGKILL);
    Wait(pid);
  };
  MakePackets(2, 40, "0");
  DeliverPackets();
  const std::int64_t in = timed(MailIn());
  EXPECT_EQ(Wait(Node(1, "del first", 10, true)), 0);
  const std::int64_t sysop = timed(Sysop(1));
  const std::int64_t posting = timed(Node(2, "caller first", 10, true));
  const std::int64_t maintenance = timed(Maintenance());
  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    const std::string tag = std::to_string(round);
    MakePackets(2, 40, tag);
    DeliverPackets();
    kill(MailIn(), in);
    ExpectWholeWall();
    EXPECT_EQ(Wait(MailIn()), 0);
    ExpectPacketPostsThereOnce(2, 40, tag);

    EXPECT_EQ(Wait(Node(4, "del " + tag, 3, true)), 0);
    kill(Sysop(1), sysop);
    ExpectWholeWall();

    kill(Node(5, "caller " + tag, 10, round % 2 == 0), posting);
    ExpectWholeWall();
    ExpectSavedPostsThere();

    kill(Maintenance(), maintenance);
    ExpectWholeWall();
    ExpectSavedPostsThere();
  }
}

// murlink OUT killed at random moments of packing and sending: the next
// OUT finishes the job, and every post sent out reaches both destinations
// in a whole, announced packet (some perhaps twice, which their dupe check
// takes care of).
TEST_F(WallSoak, AKilledMailOutLeavesNothingUnsent) {
  std::mt19937 random(1997);
  EXPECT_EQ(Wait(Node(1, "out first", 20, true)), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Wait(MailOut()), 0) << Output("out");
  const std::int64_t out =
      std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - start)
          .count();
  for (int round = 1; round <= 8; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Wait(Node(1, "out " + std::to_string(round), 20, true)), 0);
    pid_t pid = MailOut();
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, out)(random)));
    ::kill(pid, SIGKILL);
    Wait(pid);
    ExpectNothingHalfDone();
    EXPECT_EQ(Wait(MailOut()), 0) << Output("out");
    EXPECT_FALSE(fs::exists(home / "Outfiles" / "TEMP.ZIP"));
    EXPECT_FALSE(fs::exists(home / "Outfiles" / "Msgs.dat"));
  }
  std::map<int, std::set<std::string>> announced = Announced();
  const std::vector<std::string> saved = LogLines(logs / "saved");
  ASSERT_EQ(saved.size(), 9u * 20u);
  for (int node : {2, 3})
    for (const std::string& text : saved)
      EXPECT_TRUE(announced[node].contains(text)) << node << " " << text;
}

// Fills the file system `dir` is on, but for about `leave` bytes.
void FillDisk(const fs::path& dir, std::size_t leave) {
  int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::vector<char> block(4096, 'f');
  std::size_t written = 0;
  while (::write(fd, block.data(), block.size()) > 0) written += block.size();
  ASSERT_EQ(::ftruncate(
                fd, static_cast<off_t>(written > leave ? written - leave : 0)),
            0);
  ::close(fd);
}

// A file system that is full: a small tmpfs of the test's own, mounted in
// a mount namespace of its own. Whatever runs out of room fails with a
// message and a non-zero exit, the wall stays whole, and once there is room
// again the next run does the rest.
TEST_F(WallSoak, AFullDiskFailsLoudlyAndTheNextRunWorks) {
  const char* small = std::getenv("MURIV_SMALL_DISK");
  if (small == nullptr) {
    fs::path disk = tmp / "disk";
    fs::create_directory(disk);
    const testing::ProgramLaunch self(fs::read_symlink("/proc/self/exe"),
                                      {"--gtest_filter=WallSoak.AFullDisk*"});
    std::string command =
        "unshare --user --map-root-user --mount sh -c "
        "'mount -t tmpfs -o size=4m tmpfs \"$0\" && "
        "MURIV_SMALL_DISK=\"$0\" exec \"$@\"' " +
        disk.string() + " " + self.ShellCommand();
    EXPECT_EQ(std::system(command.c_str()), 0);
    return;
  }
  MakeWall(small);
  EXPECT_EQ(Wait(Node(1, "caller one", 10, true)), 0);

  // Mail runs with more and more room: each fails somewhere else, keeps
  // what it could not merge whole, and leaves the wall whole.
  std::vector<int> inCodes, postCodes;
  for (std::size_t leave : {4096u, 16384u, 32768u, 65536u, 131072u}) {
    SCOPED_TRACE(leave);
    const std::string tag = std::to_string(leave);
    MakePackets(6, 30, tag);
    DeliverPackets();
    FillDisk(home, leave);
    int code = Wait(MailIn());
    inCodes.push_back(code);
    fs::remove(home / "filler");
    ExpectWholeWall();
    ExpectPacketsMergedWholeOrNotAtAll(30);
    if (code != 0) {
      EXPECT_NE(Output("in").find("murlink: error"), std::string::npos)
          << Output("in");
    }
    // With room again, the next run merges the rest, each post once.
    EXPECT_EQ(Wait(MailIn()), 0) << Output("in");
    EXPECT_TRUE(fs::is_empty(home / "inbound"));
    ExpectPacketPostsThereOnce(6, 30, tag);
  }

  // Posting with a few pages left: a post is stored whole with its queued
  // copy, or not at all with a run-time error.
  for (std::size_t leave : {0u, 4096u, 12288u}) {
    SCOPED_TRACE(leave);
    FillDisk(home, leave);
    int code = Wait(Node(2, "caller " + std::to_string(leave), 20, true));
    postCodes.push_back(code);
    fs::remove(home / "filler");
    EXPECT_TRUE(code == 0 || code == 200) << Output("node2");
    ExpectWholeWall();
    ExpectSavedPostsThere();
  }
  // murlink OUT with little room: what it cannot pack or copy whole stays
  // for the next OUT, which sends every post.
  std::vector<int> outCodes;
  for (std::size_t leave : {0u, 4096u, 16384u}) {
    SCOPED_TRACE(leave);
    EXPECT_EQ(Wait(Node(3, "out " + std::to_string(leave), 20, true)), 0);
    FillDisk(home, leave);
    int code = Wait(MailOut());
    outCodes.push_back(code);
    fs::remove(home / "filler");
    EXPECT_TRUE(code == 0 || code == base::kIoDiskWrite) << Output("out");
    ExpectNothingHalfDone();
    EXPECT_EQ(Wait(MailOut()), 0) << Output("out");
  }
  std::map<int, std::set<std::string>> announced = Announced();
  for (int node : {2, 3})
    for (const std::string& text : LogLines(logs / "saved"))
      EXPECT_TRUE(announced[node].contains(text)) << node << " " << text;

  // The disk did run full: a mail run found no room (101, a failed write),
  // and so did a caller's post and a packing.
  EXPECT_EQ(inCodes.front(), base::kIoDiskWrite);
  EXPECT_EQ(postCodes.front(), 200);
  EXPECT_EQ(outCodes.front(), base::kIoDiskWrite);
}

}  // namespace
}  // namespace murivane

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

#include "base/io_result.h"
#include "integration/wall_world.h"
#include "testing/program_launch.h"
#include "testing/temp_dir.h"

namespace murivane {
namespace {

namespace fs = std::filesystem;
using testing::LogLines;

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
  std::optional<testing::WallWorld> world;
  fs::path home;
  fs::path logs;

  void SetUp() override { MakeWall(tmp.path()); }

  void MakeWall(const fs::path& root) {
    world.emplace(root, root);
    home = world->home;
    logs = world->logs;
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

  void MakePackets(int packets, int posts, const std::string& tag = "") {
    world->MakePackets(packets, posts, tag);
  }
  void DeliverPackets() { world->DeliverPackets(); }
  void ExpectNothingHalfDone() { world->ExpectNothingHalfDone(); }
  void ExpectWholeWall() { world->ExpectWholeWall(); }
  void ExpectSavedPostsThere() { world->ExpectSavedPostsThere(); }
  void ExpectPacketPostsThereOnce(int packets, int posts,
                                  const std::string& tag = "") {
    world->ExpectPacketPostsThereOnce(packets, posts, tag);
  }
  void ExpectPacketsMergedWholeOrNotAtAll(int posts) {
    world->ExpectPacketsMergedWholeOrNotAtAll(posts);
  }
  std::map<int, std::set<std::string>> Announced() {
    testing::WallWorld::Announcements got = world->Announced(tmp / "unpacked");
    EXPECT_TRUE(got.broken.empty()) << got.broken.front();
    return got.posts;
  }

  std::string Output(const std::string& name) {
    std::ifstream in(logs / (name + ".out"));
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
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
  EXPECT_TRUE(fs::is_empty(world->inbound));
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
    EXPECT_TRUE(fs::is_empty(world->inbound));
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

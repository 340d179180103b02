// Real processes on one door directory: locks, waits and posts between
// them, and the sysop's deletions and compaction killed at random moments.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "store/testing/wall_fixture.h"
#include "store/transaction.h"

namespace murivane::store {
namespace {

// Real time, with pauses a hundred times shorter, so that twenty tries
// take a fifth of a second instead of ten seconds.
class QuickClock final : public base::Clock {
 public:
  base::LocalTime Now() override { return real_.Now(); }
  void PauseTenths(int tenths) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(tenths * 10));
    ++pauses;
  }
  int pauses = 0;

 private:
  base::SystemClock real_;
};

// Runs `body` in a child process; its exit code is what the program would
// end with.
pid_t Spawn(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 0;
  try {
    body();
  } catch (const base::ProgramExit& e) {
    code = e.code();
  } catch (const base::RunTimeError& e) {
    code = 200;
  } catch (...) {
    code = 199;
  }
  _exit(code);
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Pipe {
  int fds[2];
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  void Signal() { EXPECT_EQ(write(fds[1], "x", 1), 1); }
  void Await() {
    char c;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
  }
};

class ConcurrencyTest : public WallFixture {};

TEST_F(ConcurrencyTest, HeldResourceMakesAnotherProcessEndWithFive) {
  Pipe holding, done;
  pid_t holder = Spawn([&] {
    WallLock held(dir, {.write = Bit(kUsers)});
    holding.Signal();
    done.Await();
  });
  holding.Await();
  pid_t other = Spawn([&] {
    base::ManualClock fast(kFixtureNow);
    DataDir mine(tmp.path(), fast);
    WallLock wanted(mine, {.read = Bit(kUsers)});
  });
  EXPECT_EQ(Wait(other), base::kIoAccessDenied);
  done.Signal();
  EXPECT_EQ(Wait(holder), 0);
}

TEST_F(ConcurrencyTest, AWriterWaitsForAReaderInAnotherProcess) {
  Pipe holding;
  pid_t holder = Spawn([&] {
    WallLock held(dir, {.read = Bit(kPosts)});
    holding.Signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  });
  holding.Await();
  QuickClock quick;
  DataDir mine(tmp.path(), quick);
  WallLock writer(mine, {.write = Bit(kPosts)});
  EXPECT_GT(quick.pauses, 0);
  EXPECT_EQ(Wait(holder), 0);
}

// Nodes posting at once, each a session of its own: every post lands
// whole, apart from the others, under its own author.
TEST_F(ConcurrencyTest, PostsSavedAtOnceNeverOverlap) {
  constexpr int kWriters = 4, kPosts = 25;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pids.push_back(Spawn([&, w] {
      base::SystemClock real;
      DataDir mine(tmp.path(), real);
      WallData wall(mine);
      wall.StartSession(static_cast<NodeId>(w + 1));
      wall.FindOrAddUser("writer " + std::to_string(w));
      for (int p = 0; p < kPosts; ++p) {
        std::string tag = std::to_string(w) + "/" + std::to_string(p);
        wall.SavePost(Lines(tag, 1 + (w + p) % 5), false, false);
      }
      wall.EndSession();
    }));
  }
  for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);

  std::vector<UserRecord> users = Read<UserRecord>(names::kUsers);
  std::vector<PostHeader> headers = Read<PostHeader>(names::kMsgs);
  std::vector<PostLine> lines = Read<PostLine>(names::kMsgTxt);
  ASSERT_EQ(headers.size(), std::size_t{kWriters * kPosts});
  std::set<std::string> seen;
  int covered = 0;
  for (const PostHeader& h : headers) {
    ASSERT_GE(h.author, 1);
    ASSERT_LE(h.author, static_cast<int>(users.size()));
    const std::string& text =
        lines.at(static_cast<std::size_t>(h.firstLine - 1)).text;
    std::string tag = text.substr(0, text.find(' '));
    EXPECT_TRUE(seen.insert(tag).second) << tag;
    EXPECT_EQ(users[static_cast<std::size_t>(h.author - 1)].name,
              "writer " + tag.substr(0, tag.find('/')));
    EXPECT_EQ(h.firstLine, covered + 1) << tag;  // in file order, no gaps
    int w = std::stoi(tag.substr(0, tag.find('/')));
    int p = std::stoi(tag.substr(tag.find('/') + 1));
    std::vector<PostLine> expected = Lines(tag, 1 + (w + p) % 5);
    ASSERT_EQ(h.lastLine - h.firstLine + 1, static_cast<int>(expected.size()));
    for (std::size_t k = 0; k < expected.size(); ++k)
      EXPECT_EQ(lines[static_cast<std::size_t>(h.firstLine - 1) + k],
                expected[k]);
    covered = h.lastLine;
  }
  EXPECT_EQ(covered, static_cast<int>(lines.size()));
  EXPECT_TRUE(testing::ReadBytes(tmp / "Inuse.Dat").empty());
}

// Every writer replaces the file whole inside its transaction: no update
// may be lost.
TEST_F(ConcurrencyTest, ReplacedFilesLoseNoUpdate) {
  constexpr int kWriters = 3, kRounds = 30;
  Write<DupeEntry>(names::kDupe, {0});
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pids.push_back(Spawn([&] {
      base::SystemClock real;
      DataDir mine(tmp.path(), real);
      for (int r = 0; r < kRounds; ++r) {
        Transaction t(mine, {.write = Bit(kDupes)});
        t.Begin({}, {names::kDupe});
        std::vector<DupeEntry> value =
            LoadRecords<DupeEntry>(mine, names::kDupe);
        value.at(0) += 1;
        WriteRecords(t.Rewrite(names::kDupe, kDupeEntrySize), value);
        t.Commit();
      }
    }));
  }
  for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(Read<DupeEntry>(names::kDupe),
            std::vector<DupeEntry>{kWriters * kRounds});
}

class CrashTest : public WallFixture {
 protected:
  void WriteOldWall() {
    std::vector<UserRecord> users;
    for (int u = 1; u <= 300; ++u)
      users.push_back(User("user " + std::to_string(u), today()));
    std::vector<PostSpec> posts;
    for (int p = 0; p < 1500; ++p)
      posts.push_back({1 + p % 300, 1 + p % 20, today()});
    WriteWall(users, posts, NewSettings(today()));
  }
  // Deletions in the lists written by one compaction, as daily maintenance
  // does.
  void Compact(DataDir& d) {
    WallData wall(d);
    wall.Refresh();
    for (int u = 1; u <= 300; u += 7) wall.DeleteUser(u);
    wall.CompactPosts();
  }
};

// Killed anywhere, the deletions and the compaction leave the old wall or
// the new one, never a mixture of the two.
TEST_F(CrashTest, KilledCompactionLeavesTheOldWallOrTheNew) {
  const std::vector<std::string> files = {"Users.Dat", "MsgTxt.Dat",
                                          "Msgs.Dat"};
  WriteOldWall();
  std::map<std::string, std::vector<std::uint8_t>> before, after;
  for (const auto& f : files) before[f] = testing::ReadBytes(tmp / f);
  // Timed as the victims run: in a process of their own.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(Spawn([&] { Compact(dir); })), 0);
  auto took = std::chrono::steady_clock::now() - start;
  for (const auto& f : files) after[f] = testing::ReadBytes(tmp / f);
  ASSERT_NE(before["Msgs.Dat"], after["Msgs.Dat"]);

  std::mt19937 random(12345);
  auto span =
      std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  std::set<std::string> outcomes;
  for (int round = 0; round < 40; ++round) {
    WriteOldWall();
    Pipe ready;
    pid_t child = Spawn([&] {
      ready.Signal();
      Compact(dir);
    });
    ready.Await();
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, span * 2)(random)));
    kill(child, SIGKILL);
    Wait(child);
    // The next program to take the lock finishes or undoes what it finds.
    { WallLock next(dir, {.read = kListResources}); }
    std::string outcome;
    for (const auto& f : files) {
      std::vector<std::uint8_t> now = testing::ReadBytes(tmp / f);
      outcome += now == after[f] ? 'N' : now == before[f] ? 'O' : '?';
    }
    EXPECT_TRUE(outcome == "OOO" || outcome == "NNN")
        << outcome << " in round " << round;
    outcomes.insert(outcome);
  }
  // The kills landed at more than one point of the run.
  EXPECT_GT(outcomes.size(), 1u);
}

}  // namespace
}  // namespace murivane::store

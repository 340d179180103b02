// Real processes on one door directory: locks, waits and appends between
// them, and a compaction killed at random moments.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "store/post_writer.h"
#include "store/wall_fixture.h"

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

TEST_F(ConcurrencyTest, HeldFileMakesAnotherProcessEndWithFive) {
  testing::WriteBytes(tmp / "Users.Dat", {});
  Pipe holding, done;
  pid_t holder = Spawn([&] {
    DenyAllScope deny(dir);
    OpenResult held = dir.OpenShared(names::kUsers, 109, OpenKind::kOpen);
    holding.Signal();
    done.Await();
  });
  holding.Await();
  pid_t other = Spawn([&] {
    base::ManualClock fast(kFixtureNow);
    DataDir mine(tmp.path(), fast);
    DenyAllScope deny(mine);
    mine.OpenShared(names::kUsers, 109, OpenKind::kOpen);
  });
  EXPECT_EQ(Wait(other), base::kIoAccessDenied);
  done.Signal();
  EXPECT_EQ(Wait(holder), 0);
}

TEST_F(ConcurrencyTest, EraseWaitsForTheHolder) {
  testing::WriteBytes(tmp / "Msgs.Dat", {1});
  Pipe holding;
  pid_t holder = Spawn([&] {
    DenyAllScope deny(dir);
    OpenResult held = dir.OpenShared(names::kMsgs, 19, OpenKind::kOpen);
    holding.Signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  });
  holding.Await();
  QuickClock quick;
  DataDir mine(tmp.path(), quick);
  DenyAllScope deny(mine);
  EXPECT_EQ(mine.OpenShared(names::kMsgs, 19, OpenKind::kErase).result,
            base::kIoOk);
  EXPECT_GT(quick.pauses, 0);
  EXPECT_FALSE(std::filesystem::exists(tmp / "Msgs.Dat"));
  EXPECT_EQ(Wait(holder), 0);
}

TEST_F(ConcurrencyTest, PostsAppendedAtOnceNeverOverlap) {
  constexpr int kWriters = 4, kPosts = 40;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pids.push_back(Spawn([&, w] {
      QuickClock quick;
      DataDir mine(tmp.path(), quick);
      for (int p = 0; p < kPosts; ++p) {
        PostWriter writer(mine);
        std::string tag = std::to_string(w) + "/" + std::to_string(p);
        auto lines = Lines(tag, 1 + (w + p) % 5);
        PostHeader h;
        h.author = static_cast<std::int16_t>(w + 1);
        std::tie(h.firstLine, h.lastLine) = writer.AppendLines(lines);
        h.anonymous = static_cast<std::uint8_t>(p);
        writer.AppendHeader(h);
      }
    }));
  }
  for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);

  std::vector<PostHeader> headers = Read<PostHeader>(names::kMsgs);
  std::vector<PostLine> lines = Read<PostLine>(names::kMsgTxt);
  ASSERT_EQ(headers.size(), std::size_t{kWriters * kPosts});
  std::set<std::string> seen;
  int covered = 0;
  for (const PostHeader& h : headers) {
    std::string tag =
        std::to_string(h.author - 1) + "/" + std::to_string(h.anonymous);
    EXPECT_TRUE(seen.insert(tag).second) << tag;
    EXPECT_EQ(h.firstLine, covered + 1) << tag;  // in file order, no gaps
    std::vector<PostLine> expected =
        Lines(tag, 1 + (h.author - 1 + h.anonymous) % 5);
    ASSERT_EQ(h.lastLine - h.firstLine + 1, static_cast<int>(expected.size()));
    for (std::size_t k = 0; k < expected.size(); ++k)
      EXPECT_EQ(lines[static_cast<std::size_t>(h.firstLine - 1) + k],
                expected[k]);
    covered = h.lastLine;
  }
  EXPECT_EQ(covered, static_cast<int>(lines.size()));
}

// Every writer replaces the file whole while holding it: no update may be
// lost, even for a process that opened the old file just before it was
// replaced and got its lock afterwards.
TEST_F(ConcurrencyTest, ReplacedFilesLoseNoUpdate) {
  constexpr int kWriters = 3, kRounds = 40;
  Write<DupeEntry>(names::kDupe, {0});
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pids.push_back(Spawn([&] {
      QuickClock quick;
      DataDir mine(tmp.path(), quick);
      DenyAllScope deny(mine);
      for (int r = 0; r < kRounds; ++r) {
        OpenResult held =
            mine.OpenShared(names::kDupe, 4, OpenKind::kMustExist);
        std::vector<DupeEntry> value = held.file.ReadAll<DupeEntry>();
        value.at(0) += 1;
        SharedFile temp = mine.CreateTemp(4);
        std::uint8_t buf[4];
        Encode(value[0], buf);
        temp.WriteRecord(0, buf);
        mine.CommitTemp(temp, names::kDupe, &held.file);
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
  void Compact(DataDir& d) {
    WallData wall(d);
    wall.users = LoadRecords<UserRecord>(d, names::kUsers);
    wall.posts = LoadRecords<PostHeader>(d, names::kMsgs);
    for (int u = 1; u <= 300; u += 7) wall.DeleteUser(u);
    wall.CompactPosts();
  }
};

TEST_F(CrashTest, KilledCompactionLeavesOldOrNewFiles) {
  const std::vector<std::string> files = {"Users.Dat", "MsgTxt.Dat",
                                          "Msgs.Dat"};
  WriteOldWall();
  std::map<std::string, std::vector<std::uint8_t>> before, after;
  for (const auto& f : files) before[f] = testing::ReadBytes(tmp / f);
  auto start = std::chrono::steady_clock::now();
  Compact(dir);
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
        std::uniform_int_distribution<long>(0, span * 3 / 2)(random)));
    kill(child, SIGKILL);
    Wait(child);
    std::string outcome;
    for (const auto& f : files) {
      std::vector<std::uint8_t> now = testing::ReadBytes(tmp / f);
      bool old = now == before[f], fresh = now == after[f];
      EXPECT_TRUE(old || fresh) << f << " in round " << round;
      outcome += fresh ? 'N' : 'O';
    }
    outcomes.insert(outcome);
    // Whatever state it is in, the wall loads.
    WallData reloaded(dir);
    EXPECT_NO_THROW(reloaded.StartSession(0));
    std::filesystem::remove(tmp / "Inuse.Dat");
  }
  // The kills landed at more than one point of the run.
  EXPECT_GT(outcomes.size(), 1u);
}

}  // namespace
}  // namespace murivane::store

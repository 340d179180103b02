// murlink IN among other programs: a door adding a caller while it runs, a
// second IN started at the same time, and runs killed at random moments.
#include "mailer/inbound.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "mailer/murlink.h"
#include "mailer/outbound.h"
#include "mailer/testing/mailer_fixture.h"
#include "store/testing/wall_fixture.h"
#include "store/wall_data.h"

namespace murivane::mailer {
namespace {

using store::PostHeader;
using store::PostLine;
using store::UserRecord;

class InboundTest : public MailerFixture {
 protected:
  Wall a, b;  // a sends, b receives

  void SetUp() override {
    Connect(a, b);
    WriteRecordFile<store::SystemSettings>(
        b / "SysInfo.Dat", {store::NewSettings(store::Today(clock))});
  }

  // A packet in b's inbound holding `count` posts by Ann, "tag 1" ... .
  void Packet(int number, const std::string& tag, int count) {
    for (int i = 1; i <= count; ++i)
      Queue(a, Author("Ann"), 2, Text({tag + " " + std::to_string(i)}));
    store::DataDir dir(a.home(), clock);
    ASSERT_TRUE(PackOutfiles(Load(a), console, dir));
    char name[16];
    std::snprintf(name, sizeof name, "MR%06d.MRV", number);
    fs::rename(a / "Outfiles/TEMP.ZIP", b.inbound() / name);
  }

  // The first line of every post on b's wall, counted.
  std::map<std::string, int> PostsOnB() {
    std::vector<PostLine> lines = ReadRecordFile<PostLine>(b / "MsgTxt.Dat");
    std::map<std::string, int> seen;
    for (const PostHeader& h : ReadRecordFile<PostHeader>(b / "Msgs.Dat"))
      ++seen[lines.at(static_cast<std::size_t>(h.firstLine - 1)).text];
    return seen;
  }

  // murlink IN in a process of its own, as a mailer event starts it.
  pid_t StartIn() {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int code = 0;
    try {
      base::SystemClock real;
      std::istringstream none;
      std::ostringstream log;
      StreamConsole own(none, log, real, {});
      std::vector<std::string> words = {"IN"};
      code = RunMurlink(words, own, b.home(), log);
      if (log.str().find("WARNING") != std::string::npos ||
          log.str().find("ERROR") != std::string::npos)
        code = 99;
    } catch (const base::ProgramExit& e) {
      code = e.code();
    } catch (...) {
      code = 98;
    }
    _exit(code);
  }
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// IN never writes back lists it read before a door changed the files: a
// caller who arrives while it runs keeps his record, and his post names him.
TEST_F(InboundTest, ACallerArrivingDuringTheRunKeepsHisRecord) {
  testing::WriteText(b.inbound() / "MR000001.MRV", "not an archive");
  Packet(2, "far", 2);
  store::HookClock hooks;
  hooks.onPause = [&](int n) {
    if (n != 1) return;  // the pause after the bad packet's error
    store::DataDir door(b.home(), clock);
    store::WallData session(door);
    session.StartSession(3);
    session.FindOrAddUser("New Caller");
    session.SavePost(Text({"hello from node 3"}), false, false);
    session.EndSession();
  };
  std::istringstream none;
  StreamConsole slow(none, out, hooks, {});
  store::DataDir dir(b.home(), hooks);
  Failures told(slow, errors);
  RunInbound(Load(b), slow, dir, told);
  EXPECT_EQ(told.code(), kExitPacketKept);  // the bad packet
  ASSERT_EQ(hooks.pauses, 1);

  std::vector<UserRecord> users = ReadRecordFile<UserRecord>(b / "Users.Dat");
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[1].name, "New Caller");
  EXPECT_EQ(users[2].name, "Ann");
  std::vector<PostHeader> posts = ReadRecordFile<PostHeader>(b / "Msgs.Dat");
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].author, 2);
  EXPECT_EQ(PostsOnB(),
            (std::map<std::string, int>{
                {"far 1", 1}, {"far 2", 1}, {"hello from node 3", 1}}));
  EXPECT_TRUE(fs::exists(b.inbound() / "MR000001.MRV"));  // tried again later
}

// A mailer event and a cron job start IN together: the second waits for
// the first, and every post lands once.
TEST_F(InboundTest, TwoRunsAtOnceMergeEveryPostOnce) {
  for (int p = 1; p <= 40; ++p) Packet(p, "p" + std::to_string(p), 3);
  pid_t first = StartIn(), second = StartIn();
  EXPECT_EQ(Wait(first), 0);
  EXPECT_EQ(Wait(second), 0);
  std::map<std::string, int> seen = PostsOnB();
  EXPECT_EQ(seen.size(), 120u);
  for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << text;
  EXPECT_TRUE(fs::is_empty(b.inbound()));
}

// Killed at any moment and run again, IN merges every post of every packet
// exactly once.
TEST_F(InboundTest, KilledRunsMergeEveryPostExactlyOnce) {
  Packet(1, "one", 500);
  Packet(2, "two", 500);
  const fs::path packets = b / "packets";
  fs::create_directory(packets);
  for (const auto& e : fs::directory_iterator(b.inbound()))
    fs::copy_file(e.path(), packets / e.path().filename());
  const fs::path wall = b / "pristine";
  fs::create_directory(wall);
  for (const char* name : {"Users.Dat", "SysInfo.Dat"})
    fs::copy_file(b / name, wall / name);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Wait(StartIn()), 0);
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();

  std::mt19937 random(2026);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    for (const char* name : {"Msgs.Dat", "MsgTxt.Dat", "Dupe.Dat", "Wall.Jnl"})
      fs::remove(b / name);
    for (const char* name : {"Users.Dat", "SysInfo.Dat"})
      fs::copy_file(wall / name, b / name,
                    fs::copy_options::overwrite_existing);
    for (const auto& e : fs::directory_iterator(packets))
      fs::copy_file(e.path(), b.inbound() / e.path().filename(),
                    fs::copy_options::overwrite_existing);
    pid_t victim = StartIn();
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, took)(random)));
    kill(victim, SIGKILL);
    Wait(victim);
    EXPECT_EQ(Wait(StartIn()), 0);
    std::map<std::string, int> seen = PostsOnB();
    EXPECT_EQ(seen.size(), 1000u);
    for (const auto& [text, count] : seen) ASSERT_EQ(count, 1) << text;
    EXPECT_TRUE(fs::is_empty(b.inbound()));
  }
}

}  // namespace
}  // namespace murivane::mailer

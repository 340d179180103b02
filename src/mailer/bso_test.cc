#include "mailer/bso.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "mailer/murlink.h"
#include "mailer/testing/mailer_fixture.h"

namespace murivane::mailer {
namespace {

TEST(BsoTest, FlowFileNames) {
  struct Case {
    FidoAddress to;
    Flavour flavour;
    const char* path;
  };
  const Case cases[] = {
      {{1, 234, 56, 0}, Flavour::kNormal, "/o/outb/00ea0038.flo"},
      {{1, 234, 56, 0}, Flavour::kCrash, "/o/outb/00ea0038.clo"},
      {{1, 234, 56, 0}, Flavour::kHold, "/o/outb/00ea0038.hlo"},
      {{2, 250, 10, 0}, Flavour::kNormal, "/o/outb.002/00fa000a.flo"},
      {{1, 250, 10, 3}, Flavour::kNormal, "/o/outb/00fa000a.pnt/00000003.flo"},
      {{4095, 32767, 32767, 32767},
       Flavour::kHold,
       "/o/outb.fff/7fff7fff.pnt/00007fff.hlo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlowFilePath("/o/outb/", c.to, 1, c.flavour), c.path);
    EXPECT_EQ(FlowFilePath("/o/outb", c.to, 1, c.flavour), c.path);
  }
  EXPECT_EQ(FlavourOf(true, true), Flavour::kHold);
  EXPECT_EQ(BusyFlagPath("/o/outb/00ea0038.clo"), "/o/outb/00ea0038.bsy");
}

TEST(BsoTest, PacketsAreAppendedUnderTheBusyFlag) {
  testing::TempDir dir;
  base::ManualClock clock(kMailerNow);
  fs::path flow = dir / "outb.002/00fa000a.pnt/00000003.flo";
  ASSERT_EQ(QueueInFlowFile(flow, "/w/Outfiles/MR1.MRV", clock),
            QueueResult::kQueued);
  // A flow file whose last line lacks its end gets one.
  std::string text = "^/w/Outfiles/MR1.MRV\n#/other/file";
  testing::WriteText(flow, text);
  ASSERT_EQ(QueueInFlowFile(flow, "/w/Outfiles/MR2.MRV", clock),
            QueueResult::kQueued);
  std::string got;
  for (std::uint8_t b : testing::ReadBytes(flow)) got += char(b);
  EXPECT_EQ(got, text + "\n^/w/Outfiles/MR2.MRV\n");
  EXPECT_FALSE(fs::exists(BusyFlagPath(flow)));
  EXPECT_EQ(clock.pauses(), 0);

  // The mailer holds the node: 20 tries, then the destination is left out
  // and the mailer's flag stays.
  testing::WriteText(BusyFlagPath(flow), std::to_string(::getpid()) + "\n");
  EXPECT_EQ(QueueInFlowFile(flow, "/w/Outfiles/MR3.MRV", clock),
            QueueResult::kBusy);
  EXPECT_EQ(clock.pauses(), 19);
  EXPECT_TRUE(fs::exists(BusyFlagPath(flow)));
  got.clear();
  for (std::uint8_t b : testing::ReadBytes(flow)) got += char(b);
  EXPECT_EQ(got, text + "\n^/w/Outfiles/MR2.MRV\n");
}

// A flag whose process is gone (killed, or the power went) does not hold
// the node for ever; one of a live process does.
TEST(BsoTest, AFlagLeftByAProcessThatIsGoneIsTakenOver) {
  testing::TempDir dir;
  const fs::path flag = dir / "00ea0039.bsy";
  pid_t gone = ::fork();
  if (gone == 0) _exit(0);
  ::waitpid(gone, nullptr, 0);
  pid_t later = ::fork();  // a process that started after the flag
  if (later == 0) {
    ::pause();
    _exit(0);
  }
  const std::time_t now = std::time(nullptr);
  struct Case {
    std::string text;
    std::time_t age;
    bool taken;
  };
  for (const Case& c :
       {Case{std::to_string(::getpid()) + "\n", 0, false}, Case{"", 0, false},
        Case{"binkd", 3600, false}, Case{std::to_string(gone) + "\n", 0, true},
        Case{std::to_string(later) + "\n", 60, true},
        Case{std::to_string(::getpid()), 13 * 3600, true}}) {
    testing::WriteText(flag, c.text);
    const struct timespec times[2] = {{now - c.age, 0}, {now - c.age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, flag.c_str(), times, 0), 0);
    std::optional<BusyFlag> taken = BusyFlag::TryCreate(flag);
    EXPECT_EQ(taken.has_value(), c.taken) << c.text << " " << c.age;
    if (taken) {
      std::ifstream in(flag);
      pid_t holder = 0;
      in >> holder;
      EXPECT_EQ(holder, ::getpid());  // the flag is ours now
    }
    taken.reset();
    std::error_code ignored;
    fs::remove(flag, ignored);
  }
  ::kill(later, SIGKILL);
  ::waitpid(later, nullptr, 0);
  for (const auto& e : fs::directory_iterator(dir.path()))
    ADD_FAILURE() << "left behind: " << e.path();
}

// Two runs (of two door directories sharing binkd's outbound) find the
// same flag left by a process that is gone, at the same moment: exactly one
// of them takes it over, and the other finds the node busy.
TEST(BsoTest, AStaleFlagIsTakenOverByExactlyOneOfTwoProcesses) {
  testing::TempDir dir{testing::MemoryScratch()};
  const fs::path flag = dir / "00ea0039.bsy";
  pid_t gone = ::fork();
  if (gone == 0) _exit(0);
  ::waitpid(gone, nullptr, 0);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    testing::WriteText(flag, std::to_string(gone) + "\n");
    int start[2], told[2], finish[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(told), 0);
    ASSERT_EQ(::pipe(finish), 0);
    pid_t runs[2];
    for (pid_t& run : runs) {
      run = ::fork();
      if (run != 0) continue;
      char c = 0;
      ::close(start[1]);
      ::close(finish[1]);
      ::read(start[0], &c, 1);  // both go when the test closes it
      std::optional<BusyFlag> taken = BusyFlag::TryCreate(flag);
      c = taken ? 'y' : 'n';
      ::write(told[1], &c, 1);
      ::read(finish[0], &c, 1);  // the flag is held until the test counted
      taken.reset();
      _exit(0);
    }
    ::close(start[0]);
    ::close(told[1]);
    ::close(finish[0]);
    ::close(start[1]);
    int takers = 0;
    for (int i = 0; i < 2; ++i) {
      char c = 0;
      ASSERT_EQ(::read(told[0], &c, 1), 1);
      takers += c == 'y';
    }
    EXPECT_EQ(takers, 1);
    ::close(finish[1]);
    for (pid_t run : runs) ::waitpid(run, nullptr, 0);
    ::close(told[0]);
    EXPECT_FALSE(fs::exists(flag));  // the taker let go of it
  }
}

// A busy flag is made as a scratch file beside it, in the folder of the
// destination's zone or point: a run killed there leaves it, and the next
// run sweeps it away, in every such folder of the outbound.
TEST(BsoTest, ScratchFilesInZoneAndPointFoldersAreSwept) {
  Wall wall;
  wall.WriteConfig("1:234/56", "BINKD", {"1:234/57"});
  const fs::path outb = wall.netmail();
  const std::vector<fs::path> folders = {
      outb,
      outb.string() + ".002",
      outb / "00fa000a.pnt",
      fs::path(outb.string() + ".002") / "00fa000a.pnt",
      outb.string() + ".07f",
      fs::path(outb.string() + ".07f") / "7fff7fff.pnt"};
  for (const fs::path& folder : folders) {
    fs::create_directories(folder);
    testing::WriteText(folder / ".murlink-Ab3dE9", "12345\n");
    testing::WriteText(folder / "murlink-abcdef", "not ours");
  }
  // Not a zone's nor a point's folder.
  const fs::path other = outb.string() + ".inbound";
  fs::create_directories(other);
  testing::WriteText(other / ".murlink-Ab3dE9", "not swept");
  EXPECT_EQ(OutboundFolders(outb.string() + "/").size(), folders.size());

  base::ManualClock clock(kMailerNow);
  std::istringstream in;
  std::ostringstream out, errors;
  StreamConsole console(in, out, clock, {});
  const std::vector<std::string> words = {"OUT"};
  EXPECT_EQ(RunMurlink(words, console, wall.home(), errors), 0) << errors.str();
  for (const fs::path& folder : folders) {
    EXPECT_FALSE(fs::exists(folder / ".murlink-Ab3dE9")) << folder;
    EXPECT_TRUE(fs::exists(folder / "murlink-abcdef")) << folder;
  }
  EXPECT_TRUE(fs::exists(other / ".murlink-Ab3dE9"));
}

}  // namespace
}  // namespace murivane::mailer

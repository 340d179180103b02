// The real door while nothing happens: every wait sleeps, whether a caller
// is idle, the sysop's view terminal has gone, or a session at the console
// has lost its terminal or been told to end by a signal. The tests read the
// door's processor time over a wait of a couple of seconds: a door that
// polls in a loop spends most of it on the processor however loaded the
// machine is, one that sleeps next to nothing.
#include <signal.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "doorkit/door_session.h"
#include "testing/process_times.h"
#include "testing/program_launch.h"
#include "testing/pty_process.h"
#include "testing/tmux_screen.h"
#include "wall/testing/call_steps.h"
#include "wall/testing/door_directory.h"

namespace murivane::wall {
namespace {

using murivane::testing::ProcessorWatch;
using murivane::testing::PtyProcess;
using murivane::testing::TmuxScreen;
using murivane::testing::WatchProcessor;

// Under the emulator of a cross build everything the door does costs more.
double Scale() { return murivane::testing::EmulatorWords().empty() ? 1 : 5; }

// The wait watched, and the share of it the door may spend on the
// processor: far above what a sleeping door uses (a wake-up a second for the
// status line's clock), far below what a polling loop takes.
constexpr double kWatchSeconds = 2;
constexpr double kIdleShare = 0.1;

// The door has settled in its wait (the last screen painted).
void Settle() {
  std::this_thread::sleep_for(std::chrono::duration<double>(0.3 * Scale()));
}

void ExpectAsleep(pid_t door, const std::string& what) {
  Settle();
  ProcessorWatch watch = WatchProcessor(door, kWatchSeconds);
  EXPECT_FALSE(watch.ended) << what;
  EXPECT_LT(watch.share(), kIdleShare)
      << what << ": " << watch.processorSeconds << " s of processor in "
      << watch.seconds << " s";
}

// The door ends at once, spending little on the way out. One that goes on
// is killed, so that the test does not wait for its idle limit.
void ExpectEndsAtOnce(PtyProcess& door, const std::string& what) {
  const double window = kWatchSeconds * Scale();
  ProcessorWatch watch = WatchProcessor(door.pid(), window);
  EXPECT_LT(watch.processorSeconds, kIdleShare * window)
      << what << ": " << watch.processorSeconds << " s of processor in "
      << watch.seconds << " s";
  EXPECT_TRUE(watch.ended) << what << ": still running after " << window
                           << " s";
  if (!watch.ended) door.Signal(SIGKILL);
}

// The sysop's terminal: a tmux window of its own, named by MURIV_VIEW.
std::unique_ptr<TmuxScreen> SysopTerminal() {
  return std::make_unique<TmuxScreen>("sleep 600");
}

std::vector<std::string> ViewSettings(TmuxScreen& terminal) {
  return {"MURIV_VIEW=" + terminal.Device(), "TERM=screen"};
}

using DoorWaitsTest = testing::DoorDirectoryFixture;

// A caller idle at the opening screen while the sysop watches, then the
// sysop's terminal goes away: the call goes on, as asleep as before.
TEST_F(DoorWaitsTest, CallerIdleAndTheSysopsViewGone) {
  std::filesystem::create_directories(tmp / "node1");
  murivane::testing::WriteText(tmp / "node1" / "DOOR.SYS",
                               testing::DoorSys("Ann Smith"));
  std::unique_ptr<TmuxScreen> view = SysopTerminal();
  PtyProcess door(tmp.path(), MURIV_PROGRAM,
                  {"1", "GAP", (tmp / "node1").string()}, ViewSettings(*view));
  ASSERT_TRUE(door.Expect("Press Any Key.")) << door.seen();
  ASSERT_TRUE(view->WaitFor("F10 = Chat"));
  ExpectAsleep(door.pid(), "a caller idle, the sysop watching");

  view.reset();  // the sysop closes his terminal
  ExpectAsleep(door.pid(), "the sysop's view gone");

  door.Send("x");
  ASSERT_TRUE(door.Expect("Press any Key"));
  door.Send("\x1b");
  ASSERT_TRUE(door.Expect("uit Murivane"));
  door.Send("q");
  ASSERT_TRUE(door.Expect("Returning to BBS, hold on a sec..."));
  EXPECT_EQ(door.Wait(), 0);
}

// How a session at the console loses its sysop.
struct Ending {
  const char* what;
  std::function<void(PtyProcess& door, std::unique_ptr<TmuxScreen>& console)>
      happens;
  // Still there afterwards: the console, to show why; the terminal the
  // door runs in, its standard error.
  bool consoleStays;
  bool terminalStays;
  bool idleFirst;  // the session's idle wait is watched first
};

const Ending kEndings[] = {
    {"SIGHUP", [](PtyProcess& d, auto&) { d.Signal(SIGHUP); }, true, true,
     true},
    {"SIGTERM", [](PtyProcess& d, auto&) { d.Signal(SIGTERM); }, true, true,
     false},
    // The console's window closed: its terminal hangs up, no signal comes.
    {"console closed", [](PtyProcess&, auto& c) { c.reset(); }, false, true,
     false},
    // The terminal the door runs in closed: the door, leading its session,
    // gets SIGHUP.
    {"terminal closed", [](PtyProcess& d, auto&) { d.CloseTerminal(); }, true,
     false, false},
};

// Named in the test's name by what happens.
void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.what; }

class LocalEndingTest : public testing::DoorDirectoryFixture,
                        public ::testing::WithParamInterface<Ending> {};

// A LOCAL session idle at the menu sleeps; when the sysop's terminal goes
// or the BBS sends SIGHUP or SIGTERM, it ends at once as a lost carrier
// (24), with the caller's record written back, and the console (where it
// is left) says so.
TEST_P(LocalEndingTest, EndsAsLostCarrierWithoutSpinning) {
  const Ending& ending = GetParam();
  std::unique_ptr<TmuxScreen> console = SysopTerminal();
  PtyProcess door(tmp.path(), MURIV_PROGRAM, {"LOCAL"}, ViewSettings(*console));
  ASSERT_TRUE(console->WaitFor("Enter Your Name"));
  console->Keys("Ann Enter");
  ASSERT_TRUE(console->WaitFor("Press Any Key."));
  console->Keys("x");
  ASSERT_TRUE(console->WaitFor("Press any Key"));
  console->Keys("Escape");
  ASSERT_TRUE(console->WaitFor("uit Murivane"));
  if (ending.idleFirst) ExpectAsleep(door.pid(), "LOCAL at the menu");

  ending.happens(door, console);
  ExpectEndsAtOnce(door, ending.what);
  EXPECT_EQ(door.Wait(), doorkit::kExitCarrier);
  if (ending.consoleStays) {
    EXPECT_TRUE(console->WaitFor("Lost Carrier...Returning to BBS"));
  }
  // The line for the log comes once the terminal is out of raw mode again.
  if (ending.terminalStays) {
    EXPECT_TRUE(door.Expect("muriv: LOCAL: Lost Carrier (exit 24)\r\n"))
        << door.seen();
  }
  std::vector<store::UserRecord> users =
      Read<store::UserRecord>(store::names::kUsers);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1].name, "ANN");
  EXPECT_EQ(users[1].lastRead, 1);  // what the session changed was written
  EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Endings, LocalEndingTest,
                         ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& param) {
                           std::string name = param.param.what;
                           std::erase(name, ' ');
                           return name;
                         });

}  // namespace
}  // namespace murivane::wall

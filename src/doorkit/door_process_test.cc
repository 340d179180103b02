#include "doorkit/door_process.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "base/clock.h"
#include "base/exit.h"
#include "doorkit/day_time.h"
#include "doorkit/door_kit.h"
#include "doorkit/line.h"
#include "doorkit/testing/test_caller.h"
#include "doorkit/waiter.h"

namespace murivane::doorkit {
namespace {

// A signal while the door waits for a key ends the call as a lost carrier,
// a caller's and a session at the console alike, at once.
TEST(DoorProcessTest, HangupDuringAWaitEndsAsLostCarrier) {
  for (testing::CallKind kind :
       {testing::CallKind::kAnsi, testing::CallKind::kLocal}) {
    for (int signo : {SIGHUP, SIGTERM}) {
      SCOPED_TRACE(kind == testing::CallKind::kLocal ? "local" : "caller");
      DoorProcess process;
      testing::TestCaller caller({.kind = kind});
      process.Attach(caller.door());
      caller.waiter().Schedule(Millis(caller.clock().Now()) + 5000,
                               [signo] { std::raise(signo); });
      try {
        caller.door().GetKey();
        ADD_FAILURE() << "no ending after signal " << signo;
      } catch (const base::ProgramExit& e) {
        EXPECT_EQ(e.code(), kExitCarrier) << signo;
      }
      EXPECT_EQ(caller.door().SecondOfDay() - caller.session().sessionStart, 5);
      EXPECT_LT(caller.waiter().waits(), 10u);
    }
  }
}

// A door in a process of its own on a real clock, its caller on a
// socketpair: what ends it, and with which exit code.
int DoorExitCode(const std::function<void(pid_t, int callerFd)>& parentDoes) {
  int line[2];
  int ready[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0 || ::pipe(ready) != 0)
    return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(line[0]);
    ::close(ready[0]);
    int code = 0;
    {
      DoorProcess process;
      base::SystemClock clock;
      PollWaiter waiter;
      DoorKit kit(clock, waiter);
      process.Attach(kit);
      kit.AttachLine(std::make_unique<StreamLine>(line[1], line[1]));
      kit.StartSessionClock();
      // Should the ending under test fail, the idle limit ends the door
      // soon with another code.
      kit.session().idleLimit = 5;
      char r = 'r';
      [[maybe_unused]] auto n = ::write(ready[1], &r, 1);
      try {
        // Keeps talking until the line or a signal ends the call.
        for (;;) {
          kit.ShowText("waiting");
          kit.DrainOutput(1000);
          kit.GetKey();
        }
      } catch (const base::ProgramExit& e) {
        code = e.code();
      }
    }
    ::_exit(code);
  }
  ::close(line[1]);
  ::close(ready[1]);
  char r = 0;
  if (::read(ready[0], &r, 1) != 1) return -1;
  parentDoes(child, line[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(line[0]);
  ::close(ready[0]);
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

TEST(DoorProcessTest, BbsSignalsAndClosedLinesEndWithLostCarrier) {
  struct Case {
    const char* what;
    std::function<void(pid_t, int)> parentDoes;
  } cases[] = {
      {"SIGHUP", [](pid_t pid, int) { ::kill(pid, SIGHUP); }},
      {"SIGTERM", [](pid_t pid, int) { ::kill(pid, SIGTERM); }},
      // The next write meets EPIPE, not a deadly SIGPIPE.
      {"line closed", [](pid_t, int fd) { ::shutdown(fd, SHUT_RDWR); }},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DoorExitCode(c.parentDoes), kExitCarrier) << c.what;
}

TEST(DoorProcessTest, TerminalInputIsRawWhileTheDoorRuns) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(slave, STDIN_FILENO);
    auto echoing = [] {
      termios t{};
      ::tcgetattr(STDIN_FILENO, &t);
      return (t.c_lflag & ECHO) != 0;
    };
    bool before = echoing();
    bool during;
    {
      DoorProcess process;
      during = echoing();
    }
    ::_exit(before && !during && echoing() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  ::close(slave);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DoorProcessTest, SignalsAreGivenBack) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    DoorProcess process;
    struct sigaction during {};
    ::sigaction(SIGPIPE, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace murivane::doorkit

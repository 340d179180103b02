// Door kit figures: how often an idle door wakes up, how long a key takes
// to come back as its echo, and what a full wall page costs an ANSI caller
// with every colour change in full and with only what differs.
//
//   doorkit_bench [idle seconds, default 30]
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/exit.h"
#include "doorkit/door_kit.h"

using namespace murivane;
using Clock = std::chrono::steady_clock;

namespace {

std::unique_ptr<doorkit::DoorKit> MakeDoor(base::Clock& clock,
                                           doorkit::Waiter& waiter, int fd) {
  auto door = std::make_unique<doorkit::DoorKit>(clock, waiter);
  door->session().timeLimit = 30000;
  door->session().idleLimit = 30000;
  door->AttachLine(std::make_unique<doorkit::StreamLine>(fd, fd));
  door->StartSessionClock();
  return door;
}

long ContextSwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  while (std::getline(status, line))
    if (line.find("ctxt_switches") != std::string::npos)
      total += std::atol(line.substr(line.find(':') + 1).c_str());
  return total;
}

void Idle(int seconds) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    base::SystemClock clock;
    doorkit::PollWaiter waiter;
    auto door = MakeDoor(clock, waiter, fds[1]);
    try {
      door->GetKey();
    } catch (const base::ProgramExit&) {
    }
    _exit(0);
  }
  close(fds[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  long before = ContextSwitches(child);
  rusage start{};
  getrusage(RUSAGE_CHILDREN, &start);
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  auto cpuTicks = [child] {
    std::ifstream s("/proc/" + std::to_string(child) + "/stat");
    std::string field;
    long ticks = 0;
    for (int i = 1; s >> field; ++i)
      if (i == 14 || i == 15) ticks += std::atol(field.c_str());
    return ticks;
  };
  long cpuBefore = cpuTicks();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  long wakeups = ContextSwitches(child) - before;
  long cpu = cpuTicks() - cpuBefore;
  close(fds[0]);  // hang up: the door ends
  waitpid(child, nullptr, 0);
  double cpuPercent = 100.0 * static_cast<double>(cpu) /
                      (static_cast<double>(sysconf(_SC_CLK_TCK)) * seconds);
  std::printf(
      "idle: %d s waiting for a key: %ld wake-ups (%.2f per second), "
      "CPU %.3f %% of a core\n",
      seconds, wakeups, static_cast<double>(wakeups) / seconds, cpuPercent);
}

void KeyToEcho() {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  std::thread door_thread([fd = fds[1]] {
    base::SystemClock clock;
    doorkit::PollWaiter waiter;
    auto door = MakeDoor(clock, waiter, fd);
    try {
      for (;;) {
        const doorkit::Key key = door->GetKey();
        door->ShowText(std::string(1, static_cast<char>(key.code)));
      }
    } catch (const base::ProgramExit&) {
    }
  });
  // The first line start carries a cursor move; read it away.
  std::vector<double> micros;
  char buffer[64];
  for (int i = 0; i < 2000; ++i) {
    auto start = Clock::now();
    write(fds[0], "x", 1);
    std::size_t got = 0;
    while (got == 0 || buffer[got - 1] != 'x') {
      ssize_t n = read(fds[0], buffer + got, sizeof buffer - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    micros.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - start)
            .count());
  }
  shutdown(fds[0], SHUT_RDWR);
  close(fds[0]);
  door_thread.join();
  std::sort(micros.begin(), micros.end());
  std::printf(
      "key to echo over a socketpair: median %.1f us, 99th %.1f us "
      "(goal under 1000 us: %.0fx below)\n",
      micros[micros.size() / 2], micros[micros.size() * 99 / 100],
      1000.0 / micros[micros.size() / 2]);
}

// The bytes an ANSI caller gets for 20 rows of 79 cells, each cell with the
// colours `colour` gives it. With `forget` the kit forgets the terminal's
// attribute before every change, so that each change goes out in full as it
// did before changes were shortened.
std::size_t PageBytes(
    bool forget, const std::function<std::pair<int, int>(int, int)>& colour,
    double& ms) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  std::size_t bytes = 0;
  std::thread reader([fd = fds[0], &bytes] {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
      bytes += static_cast<std::size_t>(n);
  });
  base::SystemClock clock;
  doorkit::PollWaiter waiter;
  auto start = Clock::now();
  {
    auto door = MakeDoor(clock, waiter, fds[1]);
    door->ClearScreen();
    for (int row = 1; row <= 20; ++row) {
      door->MoveCursor(1, row);
      for (int column = 1; column <= 79; ++column) {
        if (forget) door->session().callerAttribute.reset();
        auto [fore, back] = colour(row, column);
        door->SetColours(fore, back);
        door->ShowText(std::string(1, static_cast<char>('A' + column % 26)));
      }
    }
    door->DrainOutput(5000);
  }
  ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  shutdown(fds[1], SHUT_RDWR);
  reader.join();
  close(fds[0]);
  close(fds[1]);
  return bytes;
}

void WallPage(const char* name,
              const std::function<std::pair<int, int>(int, int)>& colour) {
  double msBefore = 0, msAfter = 0;
  std::size_t before = PageBytes(true, colour, msBefore);
  std::size_t after = PageBytes(false, colour, msAfter);
  auto seconds = [](std::size_t n) {
    return static_cast<double>(n) * 10 / 2400;
  };
  std::printf(
      "wall page, %s: every change in full %zu bytes (%.1f s at 2400 bit/s), "
      "only what differs %zu bytes (%.1f s) in %.2f ms; ratio %.3f "
      "(goal at most 0.6)\n",
      name, before, seconds(before), after, seconds(after), msAfter,
      static_cast<double>(after) / static_cast<double>(before));
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  KeyToEcho();
  // Both colours change on every cell: the page of the door's first
  // measurement (19,233 bytes with every change in full).
  WallPage("both colours change on every cell", [](int row, int column) {
    return std::pair{(row + column) % 16, column % 8};
  });
  // Graffiti as callers colour it: a new foreground on every cell, one
  // background per row.
  WallPage("the foreground changes on every cell", [](int row, int column) {
    return std::pair{(row + column) % 16, row % 8};
  });
  Idle(seconds);
  return 0;
}

#include "testing/process_times.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace murivane::testing {

double ProcessorSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)),
                   std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks; the fields after it
  // start with the state, and utime and stime are the 12th and 13th.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 0; i < 11; ++i) fields >> field;
  long long user = 0, system = 0;
  if (!(fields >> user >> system)) return -1;
  return static_cast<double>(user + system) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info,
                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

ProcessorWatch WatchProcessor(pid_t pid, double seconds) {
  using Clock = std::chrono::steady_clock;
  const double before = ProcessorSeconds(pid);
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(
                  std::chrono::duration<double>(seconds));
  ProcessorWatch watch;
  while (Clock::now() < end && !(watch.ended = HasEnded(pid)))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  watch.processorSeconds = ProcessorSeconds(pid) - before;
  watch.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return watch;
}

}  // namespace murivane::testing

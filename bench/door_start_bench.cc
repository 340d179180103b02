// Time from starting a program on a pseudo-terminal to the moment a given
// text arrives from it; the median of several runs, in milliseconds.
//
//   door_start_bench DIR TEXT PROGRAM [ARGS...]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double RunOnce(const char* dir, const std::string& text, char** argv) {
  auto start = std::chrono::steady_clock::now();
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(127);
    execv(argv[0], argv);
    _exit(127);
  }
  std::string seen;
  double ms = -1;
  while (ms < 0) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find(text) != std::string::npos)
      ms = std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now() - start)
               .count();
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: door_start_bench DIR TEXT PROGRAM [ARGS...]\n");
    return 2;
  }
  std::vector<double> runs;
  for (int i = 0; i < 9; ++i) {
    double ms = RunOnce(argv[1], argv[2], argv + 3);
    if (ms < 0) {
      std::fprintf(stderr, "the text never arrived\n");
      return 1;
    }
    runs.push_back(ms);
  }
  std::sort(runs.begin(), runs.end());
  std::printf("%.2f\n", runs[runs.size() / 2]);
  return 0;
}

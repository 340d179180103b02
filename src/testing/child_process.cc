#include "testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "testing/program_launch.h"

namespace murivane::testing {
namespace {

// Descriptors above the ones a test hands over, for the shuffle in the
// child.
constexpr int kFirstSpare = 200;

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
  // Everything the child needs is made before fork: nothing is allocated
  // between fork and exec.
  const ProgramLaunch launch(options.program, options.args,
                             options.environment);
  std::vector<std::pair<int, int>> fds = options.descriptors;
  bool namesInput = false, namesOutput = false;
  for (auto [child, parent] : fds) {
    namesInput |= child == STDIN_FILENO;
    namesOutput |= child == STDOUT_FILENO;
  }
  const std::string dir = options.dir.string();
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Copies first, so that a target descriptor never overwrites a source.
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (::dup2(fds[i].second, kFirstSpare + static_cast<int>(i)) < 0)
        _exit(126);
    int null = ::open("/dev/null", O_RDWR);
    if (!namesInput) ::dup2(null, STDIN_FILENO);
    if (!namesOutput) ::dup2(null, STDOUT_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      int spare = kFirstSpare + static_cast<int>(i);
      if (::dup2(spare, fds[i].first) < 0) _exit(126);
      ::close(spare);
    }
    if (::chdir(dir.c_str()) != 0) _exit(127);
    launch.Exec();
  }
  ::close(pipeFds[1]);
  errors_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (errors_ >= 0) ::close(errors_);
}

void ChildProcess::ReadErrors(int timeoutMs) {
  while (errors_ >= 0) {
    pollfd p{errors_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[1024];
    ssize_t n = ::read(errors_, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(errors_);
      errors_ = -1;
      return;
    }
    errorText_.append(buffer, static_cast<std::size_t>(n));
  }
}

const std::string& ChildProcess::standardError() {
  ReadErrors(0);
  return errorText_;
}

int ChildProcess::Wait(int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    ReadErrors(0);
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  exited_ = true;
  ReadErrors(1000);  // the rest, up to the end of the pipe
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace murivane::testing

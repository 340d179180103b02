#include "testing/pty_process.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "testing/program_launch.h"

namespace murivane::testing {

PtyProcess::PtyProcess(const std::filesystem::path& dir,
                       const std::string& program,
                       const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) {
  const ProgramLaunch launch(program, args, environment);
  pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(127);
    launch.Exec();
  }
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool PtyProcess::Expect(const std::string& text) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen_.find(text, from_) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, static_cast<std::size_t>(n));
  }
  from_ = seen_.find(text, from_) + text.size();
  return true;
}

void PtyProcess::Send(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) !=
      static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("writing to the terminal failed");
}

void PtyProcess::Signal(int signo) { ::kill(pid_, signo); }

void PtyProcess::CloseTerminal() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

int PtyProcess::Wait() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  exited_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace murivane::testing

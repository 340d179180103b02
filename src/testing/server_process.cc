#include "testing/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "testing/program_launch.h"

namespace murivane::testing {
namespace {

bool Ended(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; }

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& dir,
                             const std::string& program,
                             const std::vector<std::string>& args,
                             const std::filesystem::path& output)
    : output_(output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  const ProgramLaunch launch(program, args);
  int r = ::posix_spawn(&pid_, launch.path(), &actions, &attr, launch.argv(),
                        launch.envp());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (r != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program);
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ <= 0) return;
  // The group is ours: the program and what it started, nothing else.
  ::kill(-pid_, SIGTERM);
  for (int i = 0; i < 50 && !exited_; ++i) {
    exited_ = Ended(pid_);
    if (!exited_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(-pid_, SIGKILL);
  if (!exited_) ::waitpid(pid_, nullptr, 0);
}

std::string ServerProcess::AwaitOutput(const std::string& text, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(output_, std::ios::binary);
    std::string seen{std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>()};
    if (seen.find(text) != std::string::npos) return seen;
    if (exited_ || (exited_ = Ended(pid_))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

}  // namespace murivane::testing

// How a test starts a program of the build. Natively that is the program
// itself. A cross build's tests run under qemu-user without binfmt
// registration, so a program of the guest's architecture cannot be started
// directly: the launch puts the emulator in front of it.
//
// The emulator is the words of the environment variable MURIV_TEST_EMULATOR
// (for example "qemu-aarch64-static -L /"); without it, the one the build
// was configured with (CMAKE_CROSSCOMPILING_EMULATOR), which is none in a
// native build. An empty MURIV_TEST_EMULATOR starts programs directly.
//
// Every process starter of the tests (ChildProcess, PtyProcess,
// ServerProcess) builds its command line here; a test that forks and execs
// by itself uses ProgramLaunch too, and a shell command line takes
// ShellCommand(). Only a program built for the test's own machine goes
// behind the emulator (the launch reads its ELF header): host tools such as
// socat, tmux, binkd or chromedriver run natively through the same launch.
// A program named without a slash is looked up in PATH.
//
// Variables meant for the program alone go in `programEnvironment`. Behind
// the emulator they become its "-E NAME=value" options, so that they reach
// the guest and not the emulator: that is how a shim built for the guest is
// preloaded (LD_PRELOAD=/path/to/shim.so).
#pragma once

#include <string>
#include <vector>

namespace murivane::testing {

// The emulator's words, its program resolved through PATH; empty natively.
std::vector<std::string> EmulatorWords();

class ProgramLaunch {
 public:
  ProgramLaunch(const std::string& program,
                const std::vector<std::string>& args,
                const std::vector<std::string>& programEnvironment = {});
  // The command is built here in full, so that Exec allocates nothing
  // between fork and exec.
  ProgramLaunch(const ProgramLaunch&) = delete;
  ProgramLaunch& operator=(const ProgramLaunch&) = delete;

  // What execve takes: the file, the words and the environment (the
  // test's own with, natively, `programEnvironment` added).
  const char* path() const { return argv_[0]; }
  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }
  // Replaces the calling process, for the child after fork; exit code 127
  // when the program cannot be started.
  [[noreturn]] void Exec() const;
  // The command line for a shell (std::system, popen, tmux), each word
  // quoted where it needs it; natively the program's settings stand in
  // front of it as NAME=value.
  std::string ShellCommand() const;

 private:
  std::vector<std::string> words_;
  std::vector<std::string> environment_;
  // The program's own settings as the shell command line's first words.
  std::vector<std::string> shellSettings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace murivane::testing

// A program started with descriptors of the test's choosing, as a BBS
// starts a door on a socket: each child descriptor named in `descriptors`
// is a copy of the test's descriptor; standard input and output are
// /dev/null unless named; standard error is collected for the test. A
// process the test leaves running is killed at the end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace murivane::testing {

class ChildProcess {
 public:
  struct Options {
    std::filesystem::path dir;
    std::string program;
    std::vector<std::string> args;
    // {descriptor in the child, descriptor of the test}
    std::vector<std::pair<int, int>> descriptors;
    // "NAME=value", added to the test's own environment for the program
    // (see testing/program_launch.h).
    std::vector<std::string> environment;
  };

  explicit ChildProcess(const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit code (128 + the signal for a killed process); -1 when it is
  // still running after `seconds`.
  int Wait(int seconds = 20);
  // What the program has written to standard error so far.
  const std::string& standardError();

 private:
  void ReadErrors(int timeoutMs);

  pid_t pid_ = -1;
  int errors_ = -1;
  bool exited_ = false;
  std::string errorText_;
};

}  // namespace murivane::testing

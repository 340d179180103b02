// A program started on a pseudo-terminal, as a BBS starts a door or a sysop
// runs a tool: the test reads what it shows, types keys and collects its
// exit code. A process the test leaves running is killed at the end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace murivane::testing {

class PtyProcess {
 public:
  // `environment`: "NAME=value" for the program (testing/program_launch.h).
  PtyProcess(const std::filesystem::path& dir, const std::string& program,
             const std::vector<std::string>& args,
             const std::vector<std::string>& environment = {});
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Reads until `text` has arrived after what earlier calls found; false
  // after 10 seconds or when the terminal closes first.
  bool Expect(const std::string& text);
  void Send(const std::string& keys);
  void Signal(int signo);
  // The terminal goes away, as when its window is closed: the program
  // sees it hang up (and, leading its session, gets SIGHUP).
  void CloseTerminal();
  // The exit code (128 + the signal for a killed process).
  int Wait();
  const std::string& seen() const { return seen_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  std::string seen_;
  std::size_t from_ = 0;
};

}  // namespace murivane::testing

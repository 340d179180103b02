// Test helper: a program started in a process group of its own with its
// output going to a file, as a test starts a server it talks to. The whole
// group (the program and whatever it started) is ended when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace murivane::testing {

class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& dir, const std::string& program,
                const std::vector<std::string>& args,
                const std::filesystem::path& output);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits up to `seconds` for `text` to appear in the output; returns the
  // output so far, or nothing when it did not appear (or the program ended).
  std::string AwaitOutput(const std::string& text, int seconds);

 private:
  pid_t pid_ = -1;
  bool exited_ = false;  // and waited for
  std::filesystem::path output_;
};

}  // namespace murivane::testing

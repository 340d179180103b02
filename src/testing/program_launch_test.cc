// The launch that every test starts a program of the build through: the
// words and settings it hands over, and where the emulator goes.
#include "testing/program_launch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace murivane::testing {
namespace {

// What a shell command line prints.
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
      out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// What the launched program prints when started with fork and Exec.
std::string ExecOutput(const ProgramLaunch& launch) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    launch.Exec();
  }
  ::close(fds[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return out;
}

// MURIV_TEST_EMULATOR set for one test, and put back afterwards.
class EmulatorSetting {
 public:
  explicit EmulatorSetting(const char* value) {
    if (const char* old = std::getenv(kName)) old_ = old;
    ::setenv(kName, value, 1);
  }
  ~EmulatorSetting() {
    if (old_)
      ::setenv(kName, old_->c_str(), 1);
    else
      ::unsetenv(kName);
  }

 private:
  static constexpr const char* kName = "MURIV_TEST_EMULATOR";
  std::optional<std::string> old_;
};

// Awkward words reach the program unchanged, both ways: exec'd and through
// a shell, and a setting for the program wins over the test's own.
TEST(ProgramLaunchTest, WordsAndSettingsReachTheProgram) {
  EmulatorSetting none("");
  ::setenv("MURIV_LAUNCH_PROBE", "the test's", 1);
  const ProgramLaunch launch(
      "sh",
      {"-c", "printf '%s|' \"$MURIV_LAUNCH_PROBE\" \"$@\"", "sh", "a b", "it's",
       "", "*", "$HOME"},
      {"MURIV_LAUNCH_PROBE=the program's = value"});
  const std::string expected = "the program's = value|a b|it's||*|$HOME|";
  EXPECT_EQ(ExecOutput(launch), expected);
  EXPECT_EQ(Output(launch.ShellCommand()), expected);
  ::unsetenv("MURIV_LAUNCH_PROBE");
}

// The emulator goes in front of a program built for the test's own machine
// (the test binary itself), with the program's settings as its -E options;
// anything else, here a script, starts directly. A stand-in emulator shows
// its command line.
TEST(ProgramLaunchTest, OnlyTheBuildsProgramsGoBehindTheEmulator) {
  EmulatorSetting echo("echo emulated:");
  const ProgramLaunch own("/proc/self/exe", {"--gtest_list_tests"},
                          {"LD_PRELOAD=/shim.so"});
  EXPECT_EQ(ExecOutput(own),
            "emulated: -E LD_PRELOAD=/shim.so /proc/self/exe "
            "--gtest_list_tests\n");
  EXPECT_EQ(Output(own.ShellCommand()), ExecOutput(own));

  TempDir tmp;
  WriteText(tmp / "tool", "#!/bin/sh\necho direct \"$@\" $PROBE\n");
  std::filesystem::permissions(tmp / "tool", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  const ProgramLaunch tool((tmp / "tool").string(), {"word"}, {"PROBE=set"});
  EXPECT_EQ(ExecOutput(tool), "direct word set\n");
  EXPECT_EQ(Output(tool.ShellCommand()), "direct word set\n");
}

}  // namespace
}  // namespace murivane::testing

// The mail handler run by a sysop at a terminal: the set-up dialogue reads
// single keys for its questions and echoes what is typed.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace murivane {
namespace {

class Terminal {
 public:
  explicit Terminal(const std::filesystem::path& dir) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) _exit(127);
      ::execl(MURLINK_PROGRAM, MURLINK_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }
  bool Expect(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_.find(text, from_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[1024];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
    from_ = seen_.find(text, from_) + text.size();
    return true;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  std::string seen_;
  std::size_t from_ = 0;
};

TEST(MurlinkTerminal, SetUpDialogueWithSingleKeys) {
  testing::TempDir dir;
  Terminal t(dir.path());
  ASSERT_TRUE(t.Expect("Enter your BBS's name")) << t.seen();
  t.Type("Quiet Q\x7FPlace\r");  // a Backspace on the way
  ASSERT_TRUE(t.Expect("Enter your net address")) << t.seen();
  t.Type("1:2/3\r");
  ASSERT_TRUE(t.Expect("netmail path")) << t.seen();
  t.Type("nm\r");
  ASSERT_TRUE(t.Expect("[Y/n]: ")) << t.seen();
  t.Type("y");  // no Enter: a single key answers
  ASSERT_TRUE(t.Expect("Yes")) << t.seen();
  ASSERT_TRUE(t.Expect("incoming files path")) << t.seen();
  t.Type("in\r");
  ASSERT_TRUE(t.Expect("[Y/n]: ")) << t.seen();
  t.Type("y");
  ASSERT_TRUE(t.Expect("Yes")) << t.seen();
  t.Type("\r");  // the default packet extension
  t.Type("binkd\r");
  EXPECT_EQ(t.Wait(), 1) << t.seen();  // no IN or OUT: the usage block
  EXPECT_NE(t.seen().find("Quiet Q\b \bPlace\r\n"),
            std::string::npos);  // echoed
  auto cfg = testing::ReadBytes(dir / "IBBS.CFG");
  std::string text(cfg.begin(), cfg.end());
  EXPECT_EQ(text.rfind("Quiet Place", 0), 0u) << text;
  EXPECT_NE(text.find("BINKD"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "nm"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "in"));
}

}  // namespace
}  // namespace murivane

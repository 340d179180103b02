// The real program, started as a BBS starts it: a drop file in a
// directory, the node on the command line and the caller on a
// pseudo-terminal as its standard input and output.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "store/wall_fixture.h"

namespace murivane::wall {
namespace {

// Runs the real door on a pseudo-terminal, as a caller's line would, and kills and reaps it if a
// test ends before calling Wait.
class DoorProcess {
 public:
  DoorProcess(const std::filesystem::path& dir,
              const std::vector<std::string>& args) {
    // The child gets the pty's slave side as its standard input, output and controlling terminal;
    // the parent keeps the master in master_ to read the door's output and type keys.
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      // In the child, 127 marks a failed chdir or execv, and _exit leaves without running the
      // forked copy's destructors or flushing its buffers.
      if (::chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> argv = {const_cast<char*>(MURIV_PROGRAM)};
      for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
      // execv needs a null-terminated argv; the pointers stay valid because args lives until the
      // exec call.
      argv.push_back(nullptr);
      ::execv(MURIV_PROGRAM, argv.data());
      _exit(127);
    }
  }
  ~DoorProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads what the door sends until `text` has arrived (false after 10 s).
  bool Expect(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The search starts at from_, just past the last match, so text that has already been matched
    // cannot satisfy a later Expect; a repeated prompt must arrive again.
    while (seen_.find(text, from_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p{master_, POLLIN, 0};
      // A 100 ms poll timeout keeps the ten-second deadline checked even while the door sends
      // nothing.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(master_, buf, sizeof buf);
      // A read of zero or an error ends the wait as a failure, since no more output can come.
      if (n <= 0) return false;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
    from_ = seen_.find(text, from_) + text.size();
    return true;
  }
  void Send(const std::string& keys) {
    EXPECT_EQ(::write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    // A death by signal is reported shell-style as 128 plus the signal number, so a SIGKILL shows
    // as 137 and cannot be mistaken for an exit code the door chose.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Signal(int signo) { ::kill(pid_, signo); }
  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  std::string seen_;
  std::size_t from_ = 0;
};

// Gives every line a CR LF ending, including the last; e.g. {"a", "b"} becomes "a\r\nb\r\n".
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The four drop files, each naming "Ann Smith" on COM1 with ANSI and an
// hour, with the command-line word that chooses it.
struct DropKind {
  std::string word, file, text;
};

std::vector<DropKind> DropKinds() {
  // Lines not set hold "x"; indices count from 0, so doorSys[9] is the tenth line of DOOR.SYS.
  std::vector<std::string> doorSys(20, "x"), chain(16, "x"), callinfo(29, "x");
  doorSys[0] = "COM1:";
  doorSys[9] = "Ann Smith";
  doorSys[18] = "60";
  doorSys[19] = "GR";
  chain[1] = "Ann Smith";
  chain[12] = "1";
  chain[13] = "1";
  chain[15] = "3600";
  callinfo[0] = "Ann Smith";
  callinfo[4] = "60";
  callinfo[5] = "COLOR";
  callinfo[28] = "COM1";
  return {
      {"RBBS", "DORINFO1.DEF",
       Lines({"Test BBS", "Sy", "Op", "COM1", "38400 BAUD,N,8,1", "0", "Ann",
              "Smith", "Town", "1", "10", "60"})},
      {"GAP", "DOOR.SYS", Lines(doorSys)},
      {"WWIV", "CHAIN.TXT", Lines(chain)},
      {"WILDCAT", "CALLINFO.BBS", Lines(callinfo)},
  };
}

class DoorProgramTest : public store::WallFixture {
 protected:
  void SetUp() override {
    // The sysop is the only user at the start, so a caller the wall has not seen becomes the
    // second record, the one the tests check.
    WriteWall({User("Sysop", today(), store::kSysop)}, {{1, 2, today()}},
              store::NewSettings(today()));
    testing::WriteBytes(tmp / "OPENSCR.DAT",
                        {1, 1, 3, 1, 'H', 0x1E, 'I', 0x1E, '!', 0x1E});
  }
};

// Each pass writes one drop file into a fresh node directory and removes that directory at the
// end, so the next kind starts without the previous file.
TEST_F(DoorProgramTest, EachDropFileStartsACall) {
  for (const DropKind& kind : DropKinds()) {
    std::filesystem::path drop = tmp / "node1";
    std::filesystem::create_directories(drop);
    testing::WriteText(drop / kind.file, kind.text);
    DoorProcess door(tmp.path(), {"1", kind.word, drop.string()});
    ASSERT_TRUE(door.Expect("Press Any Key.")) << kind.file << door.seen();
    door.Send("x");
    ASSERT_TRUE(door.Expect("Press any Key")) << kind.file;
    door.Send("\x1B");
    ASSERT_TRUE(door.Expect("uit Murivane")) << kind.file;
    door.Send("q");
    ASSERT_TRUE(door.Expect("Returning to BBS, hold on a sec...")) << kind.file;
    EXPECT_EQ(door.Wait(), 0) << kind.file;
    std::vector<store::UserRecord> users =
        Read<store::UserRecord>(store::names::kUsers);
    ASSERT_EQ(users.size(), 2u) << kind.file;
    EXPECT_EQ(users[1].name, "Ann Smith") << kind.file;
    EXPECT_EQ(users[1].lastRead, 1) << kind.file;
    // Inuse.Dat must be left empty after every run, whether the door was quit or hung up.
    EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"), 0u);
    std::filesystem::remove_all(drop);
  }
}

TEST_F(DoorProgramTest, MissingDropFileAndHangups) {
  {
    // A drop directory that does not exist must end the door with exit code 21.
    DoorProcess door(tmp.path(), {"1", (tmp / "nowhere").string()});
    EXPECT_EQ(door.Wait(), 21);
  }
  // With only the node number on the command line, the door must find DORINFO1.DEF in its working
  // directory.
  testing::WriteText(tmp / "DORINFO1.DEF", DropKinds()[0].text);
  for (int signo : {SIGHUP, SIGTERM}) {
    DoorProcess door(tmp.path(), {"1"});
    ASSERT_TRUE(door.Expect("Press Any Key."));
    door.Send("x");
    ASSERT_TRUE(door.Expect("Press any Key"));
    door.Signal(signo);
    // Both signals must give exit code 24 rather than a signal death, which Wait would report as
    // 128 plus the signal.
    EXPECT_EQ(door.Wait(), 24) << signo;
    std::vector<store::UserRecord> users =
        Read<store::UserRecord>(store::names::kUsers);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].lastRead, 1);  // the session was written back
    EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"), 0u);
  }
}

}  // namespace
}  // namespace murivane::wall

// The caller on a serial device: a pseudo-terminal pair from socat stands
// in for the modem port, named to the door through MURIV_COM2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/exit.h"
#include "doorkit/door_kit.h"
#include "doorkit/scan_codes.h"
#include "doorkit/start_door.h"
#include "doorkit/waiter.h"
#include "testing/temp_dir.h"

namespace murivane::doorkit {
namespace {

// socat joining two pseudo-terminals: `modem` for the door, `caller` for
// the test. Stopped by its process id.
class SocatPair {
 public:
  explicit SocatPair(const std::filesystem::path& dir)
      : modem_(dir / "modem"), caller_(dir / "caller") {
    // Nothing is allocated between fork and exec.
    const std::string a = "pty,raw,echo=0,link=" + modem_.string();
    const std::string b = "pty,raw,echo=0,link=" + caller_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      ::execlp("socat", "socat", a.c_str(), b.c_str(), nullptr);
      ::_exit(127);
    }
    // socat makes the links once both terminals exist.
    for (int i = 0; i < 500 && !ready(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~SocatPair() { Stop(); }
  bool ready() const {
    return std::filesystem::exists(modem_) && std::filesystem::exists(caller_);
  }
  // A socat that does not leave on SIGTERM within two seconds is killed, so
  // that a stuck relay fails the test instead of hanging it.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  const std::filesystem::path& modem() const { return modem_; }
  const std::filesystem::path& caller() const { return caller_; }

 private:
  std::filesystem::path modem_;
  std::filesystem::path caller_;
  pid_t pid_ = -1;
};

// Reads from `fd` until `text` has arrived (or a few seconds have passed).
std::string ReadUntil(int fd, const std::string& text) {
  std::string got;
  char buffer[512];
  while (got.find(text) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) break;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(SerialLineTest, CallerOnASerialDeviceUntilTheLineDrops) {
  murivane::testing::TempDir dir;
  SocatPair socat(dir.path());
  ASSERT_TRUE(socat.ready());
  std::string doorSys = "COM2:\r\n";
  for (int line = 2; line <= 20; ++line)
    doorSys += line == 10   ? "JOHN SMITH\r\n"
               : line == 19 ? "30\r\n"
               : line == 20 ? "GR\r\n"
                            : "x\r\n";
  murivane::testing::WriteText(dir / "DOOR.SYS", doorSys);
  ::setenv("MURIV_COM2", socat.modem().c_str(), 1);

  base::SystemClock clock;
  PollWaiter waiter;
  DoorKit door(clock, waiter);
  StartDoor(door, {"1", "-COM2", dir.path().string()});
  ::unsetenv("MURIV_COM2");
  EXPECT_FALSE(door.session().fossilMode);
  EXPECT_EQ(door.session().portIndex, 1);
  EXPECT_EQ(door.session().callerName, "JOHN SMITH");
  EXPECT_TRUE(door.CarrierPresent());

  int caller = ::open(socat.caller().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(caller, 0);
  termios raw{};
  ::tcgetattr(caller, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(caller, TCSANOW, &raw);

  // Keys one way, their echo the other.
  ASSERT_EQ(::write(caller, "hi\x1b[A\r", 6), 6);
  std::string typed;
  for (int i = 0; i < 4; ++i) {
    const Key key = door.GetKey();
    typed += key.extended ? "<" + std::to_string(key.code) + ">"
                          : std::string(1, static_cast<char>(key.code));
  }
  EXPECT_EQ(typed, "hi<" + std::to_string(scan::kUp) + ">\r");
  door.ShowText("echo: hi \xC4\xC4");
  door.DrainOutput(5000);
  EXPECT_NE(ReadUntil(caller, "echo: hi \xC4\xC4").find("\x1b[1;1Hecho: hi"),
            std::string::npos);
  EXPECT_TRUE(door.CarrierPresent());

  // The modem port goes away: the wait ends as a lost carrier (long before
  // the shortened idle limit would end it).
  door.session().idleLimit = 20;
  socat.Stop();
  try {
    door.GetKey();
    ADD_FAILURE() << "the door went on after the line dropped";
  } catch (const base::ProgramExit& e) {
    EXPECT_EQ(e.code(), kExitCarrier);
  }
  ::close(caller);
}

}  // namespace
}  // namespace murivane::doorkit

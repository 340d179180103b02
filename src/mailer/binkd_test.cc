// End to end with the real mailer: wall A queues a post, OUT puts the packet
// in A's BinkleyStyle outbound, binkd on A calls binkd on B over loopback,
// IN on B merges what arrived.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "mailer/inbound.h"
#include "mailer/outbound.h"
#include "mailer/testing/mailer_fixture.h"
#include "testing/program_launch.h"

namespace murivane::mailer {
namespace {

constexpr const char* kBinkd = "/usr/sbin/binkd";

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool Listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// binkd is the host's: the launch starts it directly even when the test
// itself runs under an emulator.
pid_t Start(std::vector<std::string> args, const fs::path& log) {
  const murivane::testing::ProgramLaunch binkd(
      kBinkd, std::vector<std::string>(args.begin() + 1, args.end()));
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd =
        ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    binkd.Exec();
  }
  return pid;
}

// Waits for the process up to `tenths`, then stops it.
void Finish(pid_t pid, int tenths) {
  for (int i = 0; i < tenths; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    ::usleep(100000);
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

void StopByPidFile(const fs::path& pidFile) {
  std::ifstream in(pidFile);
  pid_t pid = 0;
  if (in >> pid && pid > 0) ::kill(pid, SIGTERM);
}

class BinkdTest : public MailerFixture {
 protected:
  Wall a, b;

  void WriteBinkdConfig(const Wall& w, const std::string& self,
                        const std::string& peer, int ownPort, int peerPort) {
    std::string d = w.home().string();
    testing::WriteText(
        w / "binkd.conf",
        "log " + d + "/binkd.log\nloglevel 6\nconlog 4\npid-file " + d +
            "/binkd.pid\ndomain testnet " + d + "/outb 21\naddress " + self +
            "@testnet\nsysname \"Wall\"\nsysop \"Sysop\"\nlocation "
            "\"loopback\"\nnodeinfo 115200,TCP,BINKP\niport " +
            std::to_string(ownPort) + "\noport " + std::to_string(peerPort) +
            "\nlisten 127.0.0.1\ninbound " + d +
            "/inbound\ninbound-nonsecure " + d + "/inb-unsec\ntemp-inbound " +
            d + "/tmp-inb\nnode " + peer +
            "@testnet 127.0.0.1:" + std::to_string(peerPort) + " secretAB\n");
    for (const char* sub : {"outb", "inbound", "inb-unsec", "tmp-inb"})
      fs::create_directories(w / sub);
  }
};

TEST_F(BinkdTest, PacketTravelsThroughBinkdAndIsMerged) {
  if (!fs::exists(kBinkd)) GTEST_SKIP() << "binkd is not installed";
  int portA = FreePort(), portB = FreePort();
  WriteBinkdConfig(a, "21:1/100", "21:1/101", portA, portB);
  WriteBinkdConfig(b, "21:1/101", "21:1/100", portB, portA);
  testing::WriteText(a / "IBBS.CFG",
                     "A\r\n21:1/100\r\n" + (a / "outb").string() + "\r\n" +
                         a.inbound().string() + "\r\nMRV\r\nBINKD\r\n");
  testing::WriteText(a / "ROUTE.CFG", "21:1/101\r\n");
  testing::WriteText(b / "IBBS.CFG",
                     "B\r\n21:1/101\r\n" + (b / "outb").string() + "\r\n" +
                         b.inbound().string() + "\r\nMRV\r\nBINKD\r\n");

  Queue(a, Author("Ann"), 1, Text({"through binkd"}), {21, 1, 100});
  store::DataDir dirA(a.home(), clock);
  ProcessOutbound(Load(a), console, dirA, failures);
  fs::path flow = a / "outb/00010065.flo";
  ASSERT_TRUE(fs::exists(flow)) << out.str();

  pid_t server =
      Start({"binkd", "-s", (b / "binkd.conf").string()}, b / "server.out");
  for (int i = 0; i < 100 && !Listening(portB); ++i) ::usleep(50000);
  pid_t client = Start({"binkd", "-p", "-c", (a / "binkd.conf").string()},
                       a / "client.out");
  Finish(client, 300);
  StopByPidFile(b / "binkd.pid");
  ::kill(server, SIGTERM);
  Finish(server, 50);

  // binkd's exit code does not tell: the flow file and the packet are gone
  // on A, and the packet is in B's inbound.
  EXPECT_FALSE(fs::exists(flow));
  std::vector<fs::path> arrived;
  for (const auto& e : fs::directory_iterator(b.inbound()))
    arrived.push_back(e.path());
  ASSERT_EQ(arrived.size(), 1u);
  for (const auto& e : fs::directory_iterator(a / "Outfiles"))
    ADD_FAILURE() << "left on A: " << e.path();

  store::DataDir dirB(b.home(), clock);
  RunInbound(Load(b), console, dirB, failures);
  EXPECT_EQ(failures.code(), 0) << errors.str();
  std::vector<store::PostHeader> posts =
      ReadRecordFile<store::PostHeader>(b / "Msgs.Dat");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].origin, (store::NetAddress{21, 1, 100}));
  EXPECT_EQ(ReadRecordFile<store::PostLine>(b / "MsgTxt.Dat").at(0).text,
            "through binkd");
  EXPECT_EQ(ReadRecordFile<store::UserRecord>(b / "Users.Dat").at(0).name,
            "Ann");
}

}  // namespace
}  // namespace murivane::mailer

// The door and the exporter as a Linux BBS runs them: the caller on a TCP
// socket named in DOOR32.SYS or on standard input and output carrying
// telnet, UTF-8 callers, nodes up to 250 while the exporter runs, and names
// that try to reach other callers' terminals.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "doorkit/testing/telnet_peer.h"
#include "integration/own_controls.h"
#include "store/testing/wall_fixture.h"
#include "testing/child_process.h"
#include "testing/tmux_screen.h"
#include "wall/testing/call_steps.h"
#include "wall/testing/door_directory.h"

namespace murivane {
namespace {

using doorkit::testing::TelnetPeer;
using testing::ChildProcess;

// The caller's end of a connection, as a telnet client or a plain one.
class SocketCaller {
 public:
  SocketCaller(int fd, bool telnet) : fd_(fd), telnet_(telnet) {}
  ~SocketCaller() { HangUp(); }
  SocketCaller(const SocketCaller&) = delete;
  SocketCaller& operator=(const SocketCaller&) = delete;

  // Reads until `text` has arrived in the data after what earlier calls
  // found; false after 10 seconds or when the door closes the line.
  bool Expect(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (data_.find(text, from_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      std::string got(buffer, static_cast<std::size_t>(n));
      raw_ += got;
      if (telnet_) {
        got = peer_.Receive(got);
        SendRaw(peer_.TakeAnswers());
      }
      data_ += got;
    }
    from_ = data_.find(text, from_) + text.size();
    return true;
  }
  void Send(const std::string& keys) {
    SendRaw(telnet_ ? TelnetPeer::Encode(keys) : keys);
  }
  void HangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const std::string& data() const { return data_; }
  const std::string& raw() const { return raw_; }
  const TelnetPeer& peer() const { return peer_; }

 private:
  void SendRaw(const std::string& bytes) {
    if (bytes.empty() || fd_ < 0) return;
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  int fd_;
  bool telnet_;
  TelnetPeer peer_;
  std::string data_;
  std::string raw_;
  std::size_t from_ = 0;
};

// A TCP connection over the loopback: the BBS's accepted socket (for the
// door) and the caller's.
struct TcpConnection {
  TcpConnection() {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length),
              0);
    EXPECT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&address), length),
              0);
    bbs = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
  }
  int bbs = -1;
  int caller = -1;
};

// The BBS's side of -SOCKET: a port on the loopback that the door connects
// back to, as a BBS that bridges the caller's connection to a door opens
// one for each door it starts.
class BbsPort {
 public:
  BbsPort() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length),
              0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = std::to_string(ntohs(address.sin_port));
  }
  ~BbsPort() { ::close(listener_); }
  BbsPort(const BbsPort&) = delete;
  BbsPort& operator=(const BbsPort&) = delete;

  void Listen() { EXPECT_EQ(::listen(listener_, 1), 0); }
  // The door's connection, once it came (-1 after ten seconds without).
  int Accept() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return -1;
    return ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  const std::string& port() const { return port_; }

 private:
  int listener_;
  std::string port_;
};

// DOOR32.SYS for a caller on descriptor `handle` with comm type `type`.
std::string Door32Sys(int type, int handle, const std::string& name, int node) {
  return wall::testing::DropText({std::to_string(type), std::to_string(handle),
                                  "38400", "Some BBS 1.0", "7", name, "handle",
                                  "100", "60", "1", std::to_string(node)});
}

class CallerLinesTest : public wall::testing::DoorDirectoryFixture {
 protected:
  void SetUp() override {
    DoorDirectoryFixture::SetUp();
    std::filesystem::create_directories(tmp / "node");
  }

  // The door with the caller's line as descriptor `handle` (standard input
  // and output when it is 0).
  std::unique_ptr<ChildProcess> Door(std::vector<std::string> args, int fd,
                                     int handle,
                                     std::vector<std::string> env = {}) {
    std::vector<std::pair<int, int>> fds = {{handle, fd}};
    if (handle == 0) fds.push_back({1, fd});
    return std::make_unique<ChildProcess>(ChildProcess::Options{
        tmp.path(), MURIV_PROGRAM, std::move(args), fds, std::move(env)});
  }

  int Export() {
    ChildProcess exporter(
        ChildProcess::Options{tmp.path(), MURIVSCR_PROGRAM, {}, {}, {}});
    return exporter.Wait();
  }

  std::vector<std::uint8_t> Inuse() {
    return testing::ReadBytes(tmp / "Inuse.Dat");
  }

  // From the opening screen to the main menu.
};

// DOOR32.SYS with a socket: the door speaks telnet on it and leaves its
// standard input and output alone; the caller hanging up is a lost carrier
// and his record is still written back.
TEST_F(CallerLinesTest, Door32SocketFromStartToHangUp) {
  TcpConnection connection;
  testing::WriteText(tmp / "node" / "door32.sys",
                     Door32Sys(2, 5, "Ann Smith", 3));
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  auto door = std::make_unique<ChildProcess>(
      ChildProcess::Options{tmp.path(),
                            MURIV_PROGRAM,
                            {"DOOR32", (tmp / "node").string()},
                            {{5, connection.bbs}, {1, output[1]}},
                            {}});
  ::close(connection.bbs);
  ::close(output[1]);
  SocketCaller caller(connection.caller, true);
  ASSERT_NO_FATAL_FAILURE(wall::testing::ToTheMenu(caller));
  const std::vector<std::string> offers = {"WILL 1", "WILL 3", "WILL 0",
                                           "DO 0"};
  ASSERT_GE(caller.peer().commands().size(), 4u);
  EXPECT_EQ(std::vector<std::string>(caller.peer().commands().begin(),
                                     caller.peer().commands().begin() + 4),
            offers);
  EXPECT_EQ(Inuse(), std::vector<std::uint8_t>{3});  // the file's node
  caller.HangUp();
  EXPECT_EQ(door->Wait(), 24);
  char buffer[16];
  EXPECT_EQ(::read(output[0], buffer, sizeof buffer), 0);  // nothing on stdout
  ::close(output[0]);
  EXPECT_EQ(door->standardError(), "muriv: node 3: Lost Carrier (exit 24)\n");
  auto users = Read<store::UserRecord>(store::names::kUsers);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1].name, "Ann Smith");
  EXPECT_EQ(users[1].lastRead, 1);
  EXPECT_TRUE(Inuse().empty());
}

// -TELNET: the same protocol on standard input and output.
TEST_F(CallerLinesTest, TelnetOnStandardInputAndOutput) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  testing::WriteText(tmp / "node" / "DOOR.SYS",
                     wall::testing::DoorSys("Ann Smith"));
  auto door =
      Door({"1", "GAP", "-TELNET", (tmp / "node").string()}, pair[1], 0);
  ::close(pair[1]);
  SocketCaller caller(pair[0], true);
  ASSERT_NO_FATAL_FAILURE(wall::testing::ToTheMenu(caller));
  EXPECT_FALSE(caller.peer().commands().empty());
  caller.Send("q");
  ASSERT_TRUE(caller.Expect("Returning to BBS, hold on a sec..."));
  EXPECT_EQ(door->Wait(), 0);
}

// A UTF-8 caller (MURIV_CHARSET=UTF8) sees the PC's characters and writes a
// graffiti with an accented letter: it is stored in CP437.
TEST_F(CallerLinesTest, Utf8CallerWritesCp437) {
  TcpConnection connection;
  testing::WriteText(tmp / "node" / "DOOR32.SYS",
                     Door32Sys(2, 9, "Ann Smith", 2));
  auto door = std::make_unique<ChildProcess>(
      ChildProcess::Options{tmp.path(),
                            MURIV_PROGRAM,
                            {"DOOR32", (tmp / "node").string()},
                            {{9, connection.bbs}},
                            {"MURIV_CHARSET=UTF8"}});
  ::close(connection.bbs);
  SocketCaller caller(connection.caller, true);
  ASSERT_NO_FATAL_FAILURE(wall::testing::ToTheMenu(caller));
  EXPECT_NE(caller.data().find("───"), std::string::npos);  // the wall's bars
  EXPECT_NE(caller.data().find("»"), std::string::npos);    // and footers
  ASSERT_NO_FATAL_FAILURE(
      wall::testing::WriteUpToSave(caller, "caf\xC3\xA9 ol\xC3\xA9\x1A"));
  caller.Send("\r");
  ASSERT_TRUE(caller.Expect("uit Murivane"));
  caller.Send("q");
  ASSERT_TRUE(caller.Expect("Returning to BBS"));
  EXPECT_EQ(door->Wait(), 0);
  EXPECT_NE(caller.data().find("é"), std::string::npos);  // the echo
  auto lines = Read<store::PostLine>(store::names::kMsgTxt);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].text, "caf\x82 ol\x82");
}

// -SOCKET: the door connects to the port the BBS listens on and takes the
// connection as the caller's line, raw both ways; the drop file is read as
// usual. The BBS closing the connection is a lost carrier, and the
// caller's record and post are still written back.
TEST_F(CallerLinesTest, SocketFromStartToTheBbsClosingIt) {
  BbsPort bbs;
  bbs.Listen();
  testing::WriteText(tmp / "node" / "DOOR.SYS",
                     wall::testing::DoorSys("Ann Smith"));
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  ChildProcess door(
      ChildProcess::Options{tmp.path(),
                            MURIV_PROGRAM,
                            {"2", "GAP", (tmp / "node").string(),
                             "-SOCKETlocalhost:" + bbs.port(), "-UTF8"},
                            {{1, output[1]}},
                            {}});
  ::close(output[1]);
  const int bridge = bbs.Accept();
  ASSERT_GE(bridge, 0) << door.standardError();
  SocketCaller caller(bridge, false);
  ASSERT_NO_FATAL_FAILURE(wall::testing::ToTheMenu(caller));
  // No telnet: not one command byte, and UTF-8 as usual.
  EXPECT_EQ(caller.raw().find('\xFF'), std::string::npos);
  EXPECT_NE(caller.data().find("───"), std::string::npos);
  EXPECT_EQ(Inuse(), std::vector<std::uint8_t>{2});
  ASSERT_NO_FATAL_FAILURE(
      wall::testing::WriteUpToSave(caller, "caf\xC3\xA9\x1A"));
  caller.Send("\r");
  ASSERT_TRUE(caller.Expect("uit Murivane"));
  caller.HangUp();
  EXPECT_EQ(door.Wait(), 24);
  EXPECT_EQ(door.standardError(), "muriv: node 2: Lost Carrier (exit 24)\n");
  char buffer[16];
  EXPECT_EQ(::read(output[0], buffer, sizeof buffer), 0);  // nothing on stdout
  ::close(output[0]);
  auto users = Read<store::UserRecord>(store::names::kUsers);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1].name, "Ann Smith");
  EXPECT_EQ(users[1].lastRead, 1);
  auto lines = Read<store::PostLine>(store::names::kMsgTxt);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].text, "caf\x82");
  EXPECT_TRUE(Inuse().empty());
}

// The sysop watches a -SOCKET call on a terminal of his (MURIV_VIEW): the
// status line has no port text, its time frame starts further left, and
// the time lands in the frame's blank part all the same, leaving the
// sysop's keys readable; F8 still throws the caller out.
TEST_F(CallerLinesTest, SysopViewOfASocketCall) {
  testing::TmuxScreen view("sleep 600");
  const std::string device = view.Device();
  ASSERT_FALSE(device.empty());
  BbsPort bbs;
  bbs.Listen();
  testing::WriteText(tmp / "node" / "DOOR.SYS",
                     wall::testing::DoorSys("Ann Smith"));
  ChildProcess door(ChildProcess::Options{
      tmp.path(),
      MURIV_PROGRAM,
      {"4", "GAP", (tmp / "node").string(), "-SOCKET" + bbs.port()},
      {},
      {"MURIV_VIEW=" + device, "TERM=screen"}});
  const int bridge = bbs.Accept();
  ASSERT_GE(bridge, 0) << door.standardError();
  SocketCaller caller(bridge, false);
  ASSERT_NO_FATAL_FAILURE(wall::testing::ToTheMenu(caller));
  ASSERT_TRUE(view.WaitFor("F10 = Chat"));
  const std::vector<std::string> screen = view.Screen();
  ASSERT_GE(screen.size(), 25u);
  EXPECT_TRUE(std::regex_search(screen[24],
                                std::regex("^ Ann Smith +│Linux│ ANSI │ Time: "
                                           "(1:00:00|0:59:[0-5][0-9])"
                                           "│ F8 = Kill │ F10 = Chat")))
      << screen[24];
  view.Keys("F8");
  EXPECT_TRUE(caller.Expect("Returning to BBS, hold on a sec..."));
  EXPECT_EQ(door.Wait(), 26);
  // Why it ended stays on the sysop's terminal, and goes to the log.
  EXPECT_TRUE(view.WaitFor("Sysop Axed Caller"));
  EXPECT_EQ(door.standardError(),
            "muriv: node 4: Sysop Axed Caller (exit 26)\n");
}

// A connection that cannot be made, or a -SOCKET without a port: exit 21
// before the wall is touched, and that reason alone on standard error for
// the BBS's log (the drop file is good). A bad drop file is told to the
// caller on the connection.
TEST_F(CallerLinesTest, SocketRefusedOrMissingPortOrBadDropFile) {
  BbsPort closed;  // bound, never listening: the connection is refused
  testing::WriteText(tmp / "node" / "DOOR.SYS",
                     wall::testing::DoorSys("Ann Smith"));
  struct Case {
    std::string option;
    std::string reason;
  } cases[] = {
      {"-SOCKET" + closed.port(),
       "cannot connect to 127.0.0.1:" + closed.port() + ": " +
           std::strerror(ECONNREFUSED)},
      {"-SOCKET", "-SOCKET names no port 1 to 65535"},
      {"-SOCKET70000", "-SOCKET70000 names no port 1 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ChildProcess door(
        ChildProcess::Options{tmp.path(),
                              MURIV_PROGRAM,
                              {"GAP", (tmp / "node").string(), c.option},
                              {},
                              {}});
    EXPECT_EQ(door.Wait(), 21);
    EXPECT_EQ(door.standardError(),
              "muriv: node 1: " + c.reason + " (exit 21)\n");
    EXPECT_TRUE(Inuse().empty());
    EXPECT_EQ(Read<store::UserRecord>(store::names::kUsers).size(), 1u);
  }
  BbsPort bbs;
  bbs.Listen();
  ChildProcess door(ChildProcess::Options{
      tmp.path(),
      MURIV_PROGRAM,
      {"GAP", (tmp / "none").string(), "-SOCKET" + bbs.port()},
      {},
      {}});
  const int bridge = bbs.Accept();
  ASSERT_GE(bridge, 0) << door.standardError();
  SocketCaller caller(bridge, false);
  EXPECT_TRUE(caller.Expect("Bad or missing Dorinfo file...Returning to BBS"));
  EXPECT_EQ(door.Wait(), 21);
  EXPECT_EQ(door.standardError(),
            "muriv: node 1: Bad or missing Dorinfo file (exit 21)\n");
}

// A caller on a line of his own (a DOOR32.SYS found without its keyword,
// -SOCKET) leaves the door's standard input alone, even when it is a
// terminal: it belongs to the BBS.
TEST_F(CallerLinesTest, AnOwnLineLeavesAStandardInputTerminalAlone) {
  int master = -1, terminal = -1;
  ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  auto cooked = [&] {
    termios t{};
    ::tcgetattr(terminal, &t);
    return (t.c_lflag & ECHO) != 0 && (t.c_lflag & ICANON) != 0;
  };
  ASSERT_TRUE(cooked());
  for (bool socketOption : {false, true}) {
    SCOPED_TRACE(socketOption ? "-SOCKET" : "DOOR32.SYS without DOOR32");
    std::filesystem::remove_all(tmp / "node");
    std::filesystem::create_directories(tmp / "node");
    std::unique_ptr<ChildProcess> door;
    std::unique_ptr<SocketCaller> caller;
    BbsPort bbs;
    TcpConnection connection;
    if (socketOption) {
      bbs.Listen();
      testing::WriteText(tmp / "node" / "DOOR.SYS",
                         wall::testing::DoorSys("Ann Smith"));
      door = std::make_unique<ChildProcess>(ChildProcess::Options{
          tmp.path(),
          MURIV_PROGRAM,
          {"3", (tmp / "node").string(), "-SOCKET" + bbs.port()},
          {{0, terminal}},
          {}});
      caller = std::make_unique<SocketCaller>(bbs.Accept(), false);
    } else {
      testing::WriteText(tmp / "node" / "DOOR32.SYS",
                         Door32Sys(2, 5, "Ann Smith", 3));
      door = std::make_unique<ChildProcess>(
          ChildProcess::Options{tmp.path(),
                                MURIV_PROGRAM,
                                {"3", (tmp / "node").string()},
                                {{0, terminal}, {5, connection.bbs}},
                                {}});
      ::close(connection.bbs);
      caller = std::make_unique<SocketCaller>(connection.caller, true);
    }
    ASSERT_NO_FATAL_FAILURE(wall::testing::ToTheMenu(*caller));
    EXPECT_TRUE(cooked());
    caller->HangUp();
    EXPECT_EQ(door->Wait(), 24);
    EXPECT_TRUE(cooked());
  }
  ::close(master);
  ::close(terminal);
}

// No DOOR32.SYS: the door cannot know the caller's line; the BBS's log
// learns why on standard error, and standard output stays untouched.
TEST_F(CallerLinesTest, MissingDoor32SysIsReportedOnStandardError) {
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  ChildProcess door(
      ChildProcess::Options{tmp.path(),
                            MURIV_PROGRAM,
                            {"4", "DOOR32", (tmp / "node").string()},
                            {{1, output[1]}},
                            {}});
  ::close(output[1]);
  EXPECT_EQ(door.Wait(), 21);
  EXPECT_EQ(door.standardError(),
            "muriv: node 4: Bad or missing Dorinfo file (exit 21)\n");
  char buffer[16];
  EXPECT_EQ(::read(output[0], buffer, sizeof buffer), 0);
  ::close(output[0]);
  EXPECT_TRUE(Inuse().empty());
}

// Nodes 1 to 250 hold their number in Inuse.Dat while the exporter comes
// and goes; 251 is refused.
TEST_F(CallerLinesTest, NodesWhileTheExporterRuns) {
  testing::WriteText(tmp / "node" / "DOOR.SYS",
                     wall::testing::DoorSys("Ann Smith"));
  for (int node : {1, 8, 9, 200, 250}) {
    SCOPED_TRACE(node);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    auto door = Door({std::to_string(node), "GAP", (tmp / "node").string()},
                     pair[1], 0);
    ::close(pair[1]);
    SocketCaller caller(pair[0], false);
    ASSERT_NO_FATAL_FAILURE(wall::testing::ToTheMenu(caller));
    EXPECT_EQ(Inuse(),
              std::vector<std::uint8_t>{static_cast<std::uint8_t>(node)});
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(Inuse(),
              std::vector<std::uint8_t>{static_cast<std::uint8_t>(node)});
    caller.Send("q");
    ASSERT_TRUE(caller.Expect("Returning to BBS, hold on a sec..."));
    EXPECT_EQ(door->Wait(), 0);
    EXPECT_TRUE(Inuse().empty());
  }
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  auto door = Door({"251", "GAP", (tmp / "node").string()}, pair[1], 0);
  ::close(pair[1]);
  SocketCaller caller(pair[0], false);
  EXPECT_TRUE(caller.Expect("Bad or missing Dorinfo file...Returning to BBS"));
  EXPECT_EQ(door->Wait(), 21);
  // 251 is no node: the line names none.
  EXPECT_EQ(door->standardError(),
            "muriv: Bad or missing Dorinfo file (exit 21)\n");
}

// A caller whose name in the drop file holds a title sequence, a bell, a
// screen clear and backspaces gets in under that name with the controls
// blanked: his record, his graffiti's footer on another caller's screen and
// both bulletins carry no control of his.
TEST_F(CallerLinesTest, HostileNameReachesNoTerminal) {
  const std::string hostile = "Eve\x1b]0;owned\a\x1b[2J\b\b";
  const std::string blanked = "Eve ]0;owned  [2J  ";
  auto call = [this](const std::string& name,
                     const std::function<void(SocketCaller&)>& steps) {
    testing::WriteText(tmp / "node" / "DOOR.SYS", wall::testing::DoorSys(name));
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    auto door = Door({"1", "GAP", (tmp / "node").string()}, pair[1], 0);
    ::close(pair[1]);
    SocketCaller caller(pair[0], false);
    ASSERT_NO_FATAL_FAILURE(wall::testing::ToTheMenu(caller));
    steps(caller);
    caller.Send("q");
    ASSERT_TRUE(caller.Expect("Returning to BBS"));
    EXPECT_EQ(door->Wait(), 0);
    EXPECT_TRUE(OnlyOwnControls(caller.raw(), kDoorSequences)) << name;
  };
  call(hostile, [](SocketCaller& caller) {
    ASSERT_NO_FATAL_FAILURE(wall::testing::WriteUpToSave(caller, "hello\x1A"));
    caller.Send("\r");
    ASSERT_TRUE(caller.Expect("uit Murivane"));
  });
  auto users = Read<store::UserRecord>(store::names::kUsers);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1].name, blanked);
  EXPECT_EQ(users[1].signature, blanked);

  // Another caller's first look at the wall shows the new graffiti.
  call("Bob", [&](SocketCaller& caller) {
    EXPECT_NE(caller.data().find(blanked), std::string::npos);
  });
  ASSERT_EQ(Export(), 0);
  auto ansi = testing::ReadBytes(tmp / "MURIV.ANS");
  auto text = testing::ReadBytes(tmp / "MURIV.ASC");
  const std::string ansiBytes(ansi.begin(), ansi.end()),
      textBytes(text.begin(), text.end());
  EXPECT_NE(textBytes.find(blanked), std::string::npos);
  EXPECT_TRUE(OnlyOwnControls(ansiBytes, kBulletinSequences));
  EXPECT_TRUE(OnlyOwnControls(textBytes));
}

}  // namespace
}  // namespace murivane

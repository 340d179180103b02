#include "doorkit/socket_line.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace murivane::doorkit {
namespace {

TEST(SocketAddressTest, PortHostAndIpv6Address) {
  struct Case {
    const char* text;
    std::optional<SocketAddress> address;
  };
  const Case cases[] = {
      {"2323", SocketAddress{"127.0.0.1", "2323"}},
      {"1", SocketAddress{"127.0.0.1", "1"}},
      {"65535", SocketAddress{"127.0.0.1", "65535"}},
      {"localhost:23", SocketAddress{"localhost", "23"}},
      {"BBS.Example.org:2323", SocketAddress{"BBS.Example.org", "2323"}},
      {"10.0.0.5:4000", SocketAddress{"10.0.0.5", "4000"}},
      {"[::1]:2323", SocketAddress{"::1", "2323"}},
      {"[fe80::1%eth0]:23", SocketAddress{"fe80::1%eth0", "23"}},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"65536", std::nullopt},
      {"099999", std::nullopt},
      {"+23", std::nullopt},
      {"-23", std::nullopt},
      {"23x", std::nullopt},
      {"telnet", std::nullopt},  // no service names: the BBS gives a number
      {"localhost", std::nullopt},
      {"localhost:", std::nullopt},
      {":23", std::nullopt},
      {"::1:23", std::nullopt},  // the port would be a guess
      {"[::1]", std::nullopt},
      {"[::1]23", std::nullopt},
      {"[]:23", std::nullopt},
      {"[::1:23", std::nullopt},
      {"[[::1]]:23", std::nullopt},
      {"a]b:23", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseSocketAddress(c.text), c.address) << c.text;
  EXPECT_EQ((SocketAddress{"::1", "23"}.Text()), "[::1]:23");
  EXPECT_EQ((SocketAddress{"localhost", "23"}.Text()), "localhost:23");
}

// The BBS's side: a port on the loopback that the door connects to.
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
  int Accept() { return ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }
  const std::string& port() const { return port_; }

 private:
  int listener_;
  std::string port_;
};

// Pumps the line until `count` bytes have come or it has hung up (ten
// seconds at most); what came.
std::string Receive(Line& line, std::size_t count) {
  std::string got;
  for (int i = 0; i < 100 && got.size() < count && !line.hungUp(); ++i) {
    std::vector<pollfd> fds;
    line.AddPollFds(fds);
    ::poll(fds.data(), fds.size(), 100);
    line.Pump();
    while (!line.rx().empty()) got += static_cast<char>(line.rx().Pop());
  }
  return got;
}

// The connection carries the caller's bytes as they are, both ways: a
// telnet command byte is a byte like any other. The BBS closing it is a
// hang-up.
TEST(SocketLineTest, RawBytesBothWaysAndTheBbsHangingUp) {
  const std::string bytes("\xFF\xFB\x01\r\n\0\xC3\xA9 text", 11);
  // By number and by host name: "localhost" may name the IPv6 loopback
  // first, where nobody listens; the next address is tried.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    BbsPort bbs;
    bbs.Listen();
    std::string error;
    std::unique_ptr<SocketLine> line =
        SocketLine::Connect({host, bbs.port()}, error);
    ASSERT_NE(line, nullptr) << error;
    EXPECT_EQ(line->telnet(), nullptr);
    int bridge = bbs.Accept();
    ASSERT_GE(bridge, 0);
    for (char c : bytes) line->tx().Push(static_cast<std::uint8_t>(c));
    line->Pump();
    std::string sent(32, '\0');
    ssize_t n = ::read(bridge, sent.data(), sent.size());
    EXPECT_EQ(sent.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), bytes);
    ASSERT_EQ(::write(bridge, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(Receive(*line, bytes.size()), bytes);
    EXPECT_TRUE(line->CarrierPresent());
    ::close(bridge);
    Receive(*line, 1);
    EXPECT_FALSE(line->CarrierPresent());
  }
}

// A port where nobody listens: no line, and the reason for the BBS's log.
TEST(SocketLineTest, NoConnectionSaysWhy) {
  BbsPort bound;  // bound, not listening: the connection is refused
  std::string error;
  EXPECT_EQ(SocketLine::Connect({"127.0.0.1", bound.port()}, error), nullptr);
  EXPECT_EQ(error, "cannot connect to 127.0.0.1:" + bound.port() + ": " +
                       std::strerror(ECONNREFUSED));
}

}  // namespace
}  // namespace murivane::doorkit

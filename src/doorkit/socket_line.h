// The caller on a TCP connection the door opens itself (-SOCKET): some BBS
// packages do not hand a door the caller's connection but listen on a port
// of their own for the door to connect to, and pass what goes through that
// connection on to the caller, whatever the caller uses (telnet, SSH, a web
// socket). The package has already taken the caller's protocol apart, so
// the connection carries the caller's bytes as they are: no telnet.
//
// The option's text is "port", "host:port" or "[address]:port" (for an IPv6
// address); the host defaults to 127.0.0.1, the BBS's own machine. A host
// name is looked up, and each of its addresses tried in turn.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/file.h"
#include "doorkit/line.h"

namespace murivane::doorkit {

struct SocketAddress {
  std::string host = "127.0.0.1";
  std::string port;  // decimal, 1 to 65535

  // "host:port", with an IPv6 address in brackets.
  std::string Text() const;
  bool operator==(const SocketAddress&) const = default;
};

// The address of the option's text; none when it names no port 1 to 65535.
std::optional<SocketAddress> ParseSocketAddress(std::string_view text);

// How long a connection may take before the door gives up on it.
inline constexpr int kConnectTimeoutMs = 10000;

// A connected TCP socket the door owns; closed when the line goes.
class SocketLine final : public Line {
 public:
  // Connects to `address`; nullptr and `error` (why, for the BBS's log)
  // when no address of the host takes the connection.
  static std::unique_ptr<SocketLine> Connect(const SocketAddress& address,
                                             std::string& error);
  ~SocketLine() override = default;

 private:
  explicit SocketLine(base::File socket);

  base::File socket_;
};

}  // namespace murivane::doorkit

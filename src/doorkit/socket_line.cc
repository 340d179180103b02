#include "doorkit/socket_line.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace murivane::doorkit {
namespace {

bool IsPort(std::string_view text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  int port = std::stoi(std::string(text));
  return port >= 1 && port <= 65535;
}

struct AddressListFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// One try at one address: the connected socket (left non-blocking, as the
// line wants it), or the errno of the failure.
struct Attempt {
  base::File socket;
  int error = 0;
};

Attempt ConnectTo(const addrinfo& address) {
  base::File socket(::socket(address.ai_family,
                             address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                             address.ai_protocol));
  if (!socket.isOpen()) return {{}, errno};
  if (::connect(socket.fd(), address.ai_addr, address.ai_addrlen) == 0)
    return {std::move(socket), 0};
  if (errno != EINPROGRESS) return {{}, errno};
  pollfd wait{socket.fd(), POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&wait, 1, kConnectTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return {{}, ETIMEDOUT};
  if (ready < 0) return {{}, errno};
  int failure = 0;
  socklen_t size = sizeof failure;
  if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &failure, &size) != 0)
    return {{}, errno};
  if (failure != 0) return {{}, failure};
  return {std::move(socket), 0};
}

}  // namespace

std::string SocketAddress::Text() const {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

std::optional<SocketAddress> ParseSocketAddress(std::string_view text) {
  SocketAddress address;
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() ||
        text[close + 1] != ':')
      return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else if (std::size_t colon = text.find(':');
             colon != std::string_view::npos) {
    // A second colon is an IPv6 address without its brackets, which would
    // leave the port in doubt.
    if (text.find(':', colon + 1) != std::string_view::npos)
      return std::nullopt;
    address.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
  }
  // No host name or address holds a bracket.
  if (address.host.empty() ||
      address.host.find_first_of("[]") != std::string::npos || !IsPort(port))
    return std::nullopt;
  address.port = std::string(port);
  return address;
}

std::unique_ptr<SocketLine> SocketLine::Connect(const SocketAddress& address,
                                                std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int r = ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints,
                            &found);
      r != 0) {
    error = "cannot connect to " + address.Text() + ": " + ::gai_strerror(r);
    return nullptr;
  }
  AddressList list(found);
  int lastError = ECONNREFUSED;
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    Attempt attempt = ConnectTo(*a);
    if (attempt.error == 0)
      return std::unique_ptr<SocketLine>(
          new SocketLine(std::move(attempt.socket)));
    lastError = attempt.error;
  }
  error =
      "cannot connect to " + address.Text() + ": " + std::strerror(lastError);
  return nullptr;
}

SocketLine::SocketLine(base::File socket)
    : Line(socket.fd(), socket.fd()), socket_(std::move(socket)) {}

}  // namespace murivane::doorkit

// The telnet protocol on the caller's line (RFC 854), for a BBS that hands
// the door a raw telnet connection: a socket named in DOOR32.SYS, or
// standard input and output with -TELNET. Parsing and negotiation are
// libtelnet's; this is the door's side of it.
//
// The door offers to echo and to suppress go-ahead (WILL ECHO, WILL SGA) and
// asks for 8-bit data both ways (WILL BINARY, DO BINARY). It agrees to the
// peer's SGA, BINARY and NAWS and refuses every other option; each request
// is answered once, so that two peers never bounce an option between them
// (RFC 1143). Commands and subnegotiations are taken out of the data, also
// when they are split across reads; IAC IAC is the data byte 0xFF, and
// every 0xFF sent is doubled. CR NUL and CR LF stay in the data: the key
// decoder takes each as one Enter. The Erase Character command (IAC EC)
// becomes a BS in the data.
//
// Pure: bytes in, data and bytes for the wire out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace murivane::doorkit {

struct WindowSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const WindowSize&) const = default;
};

class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // The door's own offers, made once at the start of the connection.
  void Offer(std::string& wire);
  // Bytes from the peer: what the caller typed is appended to `data`, the
  // answers to the peer's requests to `wire`.
  void Receive(const std::uint8_t* bytes, std::size_t size, std::string& data,
               std::string& wire);
  // Data for the peer, in the protocol's form, appended to `wire`.
  void Send(const std::uint8_t* bytes, std::size_t size, std::string& wire);

  // The stream can no longer be understood (a compressed stream that
  // failed): the line is as good as gone.
  bool broken() const { return broken_; }
  // The window size the peer last reported, if it did. The door's screens
  // are 80 x 25 whatever it says.
  std::optional<WindowSize> windowSize() const { return windowSize_; }

 private:
  struct Free {
    void operator()(telnet_t* t) const;
  };
  static void OnEvent(telnet_t* telnet, ::telnet_event_t* event, void* user);
  void Handle(const ::telnet_event_t& event);

  std::unique_ptr<telnet_t, Free> telnet_;
  std::string* data_ = nullptr;
  std::string* wire_ = nullptr;
  bool broken_ = false;
  std::optional<WindowSize> windowSize_;
};

}  // namespace murivane::doorkit

#include "doorkit/telnet_codec.h"

#include <libtelnet.h>

#include <stdexcept>

namespace murivane::doorkit {
namespace {

// What the door agrees to: `us` for its own side, `him` for the peer's.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// Where a callback's bytes go while one call into libtelnet runs.
class Target {
 public:
  Target(std::string*& slot, std::string& target) : slot_(slot) {
    slot_ = &target;
  }
  ~Target() { slot_ = nullptr; }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

 private:
  std::string*& slot_;
};

}  // namespace

void TelnetCodec::Free::operator()(telnet_t* t) const { telnet_free(t); }

TelnetCodec::TelnetCodec()
    : telnet_(telnet_init(kOptions, &TelnetCodec::OnEvent, 0, this)) {
  if (!telnet_) throw std::bad_alloc();
}

TelnetCodec::~TelnetCodec() = default;

void TelnetCodec::OnEvent(telnet_t*, telnet_event_t* event, void* user) {
  static_cast<TelnetCodec*>(user)->Handle(*event);
}

void TelnetCodec::Handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      if (data_) data_->append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SEND:
      if (wire_) wire_->append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == TELNET_TELOPT_NAWS && event.sub.size == 4) {
        auto byte = [&event](std::size_t i) {
          return static_cast<unsigned char>(event.sub.buffer[i]);
        };
        windowSize_ =
            WindowSize{byte(0) << 8 | byte(1), byte(2) << 8 | byte(3)};
      }
      break;
    case TELNET_EV_IAC:
      // Erase Character is the Backspace key of a client that sends its
      // editing keys as commands (a line-mode telnet); the keys see a BS.
      if (event.iac.cmd == TELNET_EC && data_) data_->push_back('\b');
      break;
    case TELNET_EV_ERROR:
      broken_ = true;
      break;
    default:
      // Negotiation is answered by libtelnet itself; other commands (NOP,
      // AYT, BREAK) and warnings change nothing for the door.
      break;
  }
}

void TelnetCodec::Offer(std::string& wire) {
  Target w(wire_, wire);
  telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_.get(), TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetCodec::Receive(const std::uint8_t* bytes, std::size_t size,
                          std::string& data, std::string& wire) {
  if (broken_) return;
  Target d(data_, data);
  Target w(wire_, wire);
  telnet_recv(telnet_.get(), reinterpret_cast<const char*>(bytes), size);
}

void TelnetCodec::Send(const std::uint8_t* bytes, std::size_t size,
                       std::string& wire) {
  Target w(wire_, wire);
  telnet_send(telnet_.get(), reinterpret_cast<const char*>(bytes), size);
}

}  // namespace murivane::doorkit

#include "doorkit/line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

namespace murivane::doorkit {
namespace {

bool IsHangUpError(int err) {
  return err == EIO || err == EPIPE || err == ECONNRESET || err == ENOTCONN ||
         err == EBADF;
}

}  // namespace

// How much of the transmit ring is put into the telnet form at a time; a
// purge of the ring leaves at most this much (doubled) on its way.
constexpr std::size_t kWireChunk = 512;

Line::Line(int inFd, int outFd, bool telnet) : in_(inFd), out_(outFd) {
  if (!telnet) return;
  telnet_ = std::make_unique<TelnetCodec>();
  telnet_->Offer(wire_);
}

void Line::Pump() {
  ReadIn();
  WriteOut();
}

void Line::ReadIn() {
  if (hungUp_) return;
  std::array<std::uint8_t, 1024> buffer{};
  for (;;) {
    ssize_t n = ::read(in_, buffer.data(), buffer.size());
    if (n > 0) {
      Received(buffer.data(), static_cast<std::size_t>(n));
      if (hungUp_ || static_cast<std::size_t>(n) < buffer.size()) return;
      continue;
    }
    if (n == 0) {
      hungUp_ = true;
      return;
    }
    if (errno == EINTR) continue;
    if (IsHangUpError(errno)) hungUp_ = true;
    return;
  }
}

void Line::Received(const std::uint8_t* bytes, std::size_t size) {
  std::string data;
  if (telnet_) {
    telnet_->Receive(bytes, size, data, wire_);
    if (telnet_->broken()) hungUp_ = true;
    bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    size = data.size();
  }
  for (std::size_t i = 0; i < size; ++i)
    if (!rx_.Push(bytes[i])) overrun_ = true;
}

bool Line::WriteSome(const std::uint8_t* bytes, std::size_t size,
                     std::size_t& written) {
  for (;;) {
    ssize_t n = ::write(out_, bytes, size);
    if (n > 0) {
      written = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && IsHangUpError(errno)) hungUp_ = true;
    return false;
  }
}

void Line::WriteOut() {
  std::size_t written = 0;
  while (!hungUp_) {
    if (wireSent_ < wire_.size()) {
      if (!WriteSome(
              reinterpret_cast<const std::uint8_t*>(wire_.data()) + wireSent_,
              wire_.size() - wireSent_, written))
        return;
      wireSent_ += written;
      if (wireSent_ == wire_.size()) {
        wire_.clear();
        wireSent_ = 0;
      }
      continue;
    }
    if (tx_.empty()) return;
    if (telnet_) {
      std::size_t n = std::min(tx_.contiguous(), kWireChunk);
      telnet_->Send(tx_.readPointer(), n, wire_);
      tx_.Drop(n);
      continue;
    }
    if (!WriteSome(tx_.readPointer(), tx_.contiguous(), written)) return;
    tx_.Drop(written);
  }
}

bool Line::CarrierPresent() { return !hungUp_ && ModemCarrier(); }

// Waiting bytes of a telnet stream go through the codec all the same, so
// that a command cut in two by the purge is neither taken for keys nor left
// to swallow the keys after it.
void Line::PurgeInput() {
  if (telnet_)
    ReadIn();
  else
    DiscardDeviceInput();
  rx_.Clear();
}

void Line::PurgeOutput() {
  tx_.Clear();
  DiscardDeviceOutput();
}

void Line::DiscardDeviceInput() {
  std::array<std::uint8_t, 1024> buffer{};
  while (!hungUp_) {
    ssize_t n = ::read(in_, buffer.data(), buffer.size());
    if (n > 0) continue;
    if (n == 0 || (n < 0 && IsHangUpError(errno))) hungUp_ = true;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

void Line::AddPollFds(std::vector<pollfd>& fds) const {
  if (hungUp_) return;
  if (in_ == out_) {
    auto events = static_cast<short>(POLLIN | (outputPending() ? POLLOUT : 0));
    fds.push_back({in_, events, 0});
    return;
  }
  fds.push_back({in_, POLLIN, 0});
  if (outputPending()) fds.push_back({out_, POLLOUT, 0});
}

StreamLine::StreamLine(int inFd, int outFd, bool telnet)
    : Line(inFd, outFd, telnet) {
  if (::isatty(inFd)) raw_.emplace(inFd);
  inFlags_.emplace(inFd);
  if (outFd != inFd) outFlags_.emplace(outFd);
}

std::unique_ptr<SerialLine> SerialLine::Open(const std::string& device) {
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!::isatty(fd)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SerialLine>(new SerialLine(base::File(fd), false));
}

std::unique_ptr<SerialLine> SerialLine::Adopt(int fd) {
  if (!::isatty(fd)) return nullptr;
  return std::unique_ptr<SerialLine>(new SerialLine(base::File(fd), true));
}

SerialLine::SerialLine(base::File file, bool adopted)
    : Line(file.fd(), file.fd()), file_(std::move(file)) {
  if (adopted) adoptedFlags_.emplace(file_.fd());
  raw_.emplace(file_.fd());
  int status = 0;
  hasModemLines_ = ::ioctl(file_.fd(), TIOCMGET, &status) == 0;
  ownsDtr_ = !adopted && hasModemLines_;
  if (ownsDtr_) {
    int dtr = TIOCM_DTR;
    ::ioctl(file_.fd(), TIOCMBIS, &dtr);
  }
}

SerialLine::~SerialLine() {
  if (ownsDtr_) {
    int dtr = TIOCM_DTR;
    ::ioctl(file_.fd(), TIOCMBIC, &dtr);
  }
}

bool SerialLine::ModemCarrier() {
  if (!hasModemLines_) return true;  // a pseudo-terminal: until it hangs up
  int status = 0;
  if (::ioctl(file_.fd(), TIOCMGET, &status) != 0) return true;
  return (status & TIOCM_CD) != 0;
}

void SerialLine::DiscardDeviceInput() {
  ::tcflush(file_.fd(), TCIFLUSH);
  Line::DiscardDeviceInput();
}

void SerialLine::DiscardDeviceOutput() { ::tcflush(file_.fd(), TCOFLUSH); }

std::string SerialDeviceName(int portIndex) {
  std::string variable = "MURIV_COM" + std::to_string(portIndex + 1);
  if (const char* named = std::getenv(variable.c_str()); named && *named)
    return named;
  return "/dev/ttyS" + std::to_string(portIndex);
}

}  // namespace murivane::doorkit

#include "doorkit/line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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
      for (ssize_t i = 0; i < n; ++i)
        if (!rx_.Push(buffer[static_cast<std::size_t>(i)])) overrun_ = true;
      if (static_cast<std::size_t>(n) < buffer.size()) return;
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

void Line::WriteOut() {
  while (!hungUp_ && !tx_.empty()) {
    ssize_t n = ::write(out_, tx_.readPointer(), tx_.contiguous());
    if (n > 0) {
      tx_.Drop(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && IsHangUpError(errno)) hungUp_ = true;
    return;
  }
}

bool Line::CarrierPresent() { return !hungUp_ && ModemCarrier(); }

void Line::PurgeInput() {
  rx_.Clear();
  DiscardDeviceInput();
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
    auto events = static_cast<short>(POLLIN | (tx_.empty() ? 0 : POLLOUT));
    fds.push_back({in_, events, 0});
    return;
  }
  fds.push_back({in_, POLLIN, 0});
  if (!tx_.empty()) fds.push_back({out_, POLLOUT, 0});
}

StreamLine::StreamLine(int inFd, int outFd) : Line(inFd, outFd) {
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
  return std::unique_ptr<SerialLine>(new SerialLine(base::File(fd)));
}

SerialLine::SerialLine(base::File file)
    : Line(file.fd(), file.fd()), file_(std::move(file)) {
  raw_.emplace(file_.fd());
  int status = 0;
  hasModemLines_ = ::ioctl(file_.fd(), TIOCMGET, &status) == 0;
  if (hasModemLines_) {
    int dtr = TIOCM_DTR;
    ::ioctl(file_.fd(), TIOCMBIS, &dtr);
  }
}

SerialLine::~SerialLine() {
  if (hasModemLines_) {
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

#include "doorkit/testing/test_caller.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "base/cp437.h"
#include "doorkit/day_time.h"

namespace murivane::doorkit::testing {

TestCaller::TestCaller(CallerOptions options)
    : options_(options),
      clock_(options.start),
      waiter_(clock_),
      terminal_(options.utf8) {
  door_ = std::make_unique<DoorKit>(clock_, waiter_);
  DoorSession& s = door_->session();
  s.timeLimit = options.timeLimit;
  s.localEcho = options.localEcho;
  s.utf8 = options.utf8;
  s.graphicsMode =
      options.kind == CallKind::kAscii ? kGraphicsAscii : kGraphicsAnsi;
  door_->AttachKeyboard(&keyboard_);
  if (options.kind == CallKind::kLocal) {
    s.localMode = true;
    door_->AttachView(&view_);
  } else {
    int fds[2] = {-1, -1};
    if (options.transport == Transport::kSocketPair) {
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair failed");
    } else {
      if (::openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
      waiter_.SetSettleMs(5);
    }
    callerFd_ = fds[0];
    doorFd_ = fds[1];
    ::fcntl(callerFd_, F_SETFL, ::fcntl(callerFd_, F_GETFL) | O_NONBLOCK);
    door_->AttachLine(
        std::make_unique<StreamLine>(doorFd_, doorFd_, options.telnet));
  }
  waiter_.OnWait([this] { Collect(); });
  door_->StartSessionClock();
  door_->DrawStatusLine();
}

TestCaller::~TestCaller() {
  door_.reset();
  if (callerFd_ >= 0) ::close(callerFd_);
  if (doorFd_ >= 0) ::close(doorFd_);
}

std::int64_t TestCaller::AtClock(double seconds) {
  return Millis(clock_.Now()) + static_cast<std::int64_t>(seconds * 1000);
}

void TestCaller::Type(std::string_view bytes) {
  if (callerFd_ < 0) {
    keyboard_.Press(bytes);
    return;
  }
  SendRaw(options_.telnet ? TelnetPeer::Encode(bytes) : std::string(bytes));
}

void TestCaller::SendRaw(std::string_view bytes) {
  if (callerFd_ < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(callerFd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    Collect();  // the door's output may be in the way
    pollfd p{callerFd_, POLLOUT, 0};
    ::poll(&p, 1, 10);
  }
}

void TestCaller::TypeAt(double seconds, std::string bytes) {
  waiter_.Schedule(AtClock(seconds), [this, bytes] { Type(bytes); });
}

void TestCaller::SendRawAt(double seconds, std::string bytes) {
  waiter_.Schedule(AtClock(seconds), [this, bytes] { SendRaw(bytes); });
}

void TestCaller::PressAt(double seconds, std::string keys) {
  waiter_.Schedule(AtClock(seconds), [this, keys] { keyboard_.Press(keys); });
}

void TestCaller::HangUp() {
  Collect();
  if (callerFd_ >= 0) ::close(callerFd_);
  callerFd_ = -1;
}

void TestCaller::HangUpAt(double seconds) {
  waiter_.Schedule(AtClock(seconds), [this] { HangUp(); });
}

void TestCaller::Collect() {
  if (callerFd_ < 0) return;
  char buffer[4096];
  // A pseudo-terminal hands data over a little later than it was written.
  int settle = options_.transport == Transport::kPseudoTerminal ? 5 : 0;
  for (;;) {
    // What the door still holds in its ring goes out as it would while the
    // door waits.
    if (Line* line = door_->line()) line->Pump();
    pollfd p{callerFd_, POLLIN, 0};
    if (::poll(&p, 1, settle) <= 0 || !(p.revents & POLLIN)) return;
    ssize_t n = ::read(callerFd_, buffer, sizeof buffer);
    if (n <= 0) return;
    std::string got(buffer, static_cast<std::size_t>(n));
    if (options_.telnet) {
      got = peer_.Receive(got);
      SendRaw(peer_.TakeAnswers());
    }
    received_.append(got);
    terminal_.Feed(got);
  }
}

const std::string& TestCaller::Received() {
  Collect();
  return received_;
}

std::string TestCaller::TakeReceived() {
  Collect();
  std::string out = received_.substr(taken_);
  taken_ = received_.size();
  return out;
}

const CallerTerminal& TestCaller::terminal() {
  Collect();
  return terminal_;
}

std::string TestCaller::LocalRow(int row) const {
  std::string bytes;
  for (int x = 1; x <= kScreenColumns; ++x)
    bytes += static_cast<char>(door_->screen().At(x, row).ch);
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  return base::Cp437ToUtf8(bytes);
}

}  // namespace murivane::doorkit::testing

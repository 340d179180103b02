#include "doorkit/posix_guards.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace murivane::doorkit {

NonBlocking::NonBlocking(int fd) : fd_(fd) {
  savedFlags_ = ::fcntl(fd_, F_GETFL);
  if (savedFlags_ >= 0) ::fcntl(fd_, F_SETFL, savedFlags_ | O_NONBLOCK);
}

NonBlocking::~NonBlocking() {
  if (savedFlags_ >= 0) ::fcntl(fd_, F_SETFL, savedFlags_);
}

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (::tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP |
                                        INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
}

RawTerminal::~RawTerminal() {
  if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

IgnoredSignal::IgnoredSignal(int signo) : signo_(signo) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(signo_, &ignore, &saved_);
}

IgnoredSignal::~IgnoredSignal() { ::sigaction(signo_, &saved_, nullptr); }

namespace {

volatile std::sig_atomic_t gHangup = 0;
int gHangupPipe = -1;

extern "C" void OnHangup(int) {
  int saved = errno;
  gHangup = 1;
  if (gHangupPipe >= 0) {
    char b = 1;
    [[maybe_unused]] auto ignored = ::write(gHangupPipe, &b, 1);
  }
  errno = saved;
}

}  // namespace

HangupWatch::HangupWatch() {
  if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
  gHangup = 0;
  gHangupPipe = pipe_[1];
  struct sigaction catcher {};
  catcher.sa_handler = OnHangup;
  sigemptyset(&catcher.sa_mask);
  ::sigaction(SIGHUP, &catcher, &savedHangup_);
  ::sigaction(SIGTERM, &catcher, &savedTerminate_);
}

HangupWatch::~HangupWatch() {
  ::sigaction(SIGHUP, &savedHangup_, nullptr);
  ::sigaction(SIGTERM, &savedTerminate_, nullptr);
  gHangupPipe = -1;
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

bool HangupWatch::arrived() const { return gHangup != 0; }

}  // namespace murivane::doorkit

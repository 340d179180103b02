// RAII holders for the process state the door changes while a caller is on:
// a descriptor's flags, a terminal's mode, a signal's disposition. Each puts
// back what it found when it goes; destructors never throw.
#pragma once

#include <signal.h>
#include <termios.h>

namespace murivane::doorkit {

// Sets O_NONBLOCK on a descriptor it does not own.
class NonBlocking {
 public:
  explicit NonBlocking(int fd);
  ~NonBlocking();
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;

 private:
  int fd_;
  int savedFlags_ = -1;
};

// Puts a terminal into raw mode: no echo, no line editing, no signals from
// keys, no CR/LF translation, no flow control. The line speed and character
// format (the control flags) stay as they were.
class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
};

// Ignores a signal (SIGPIPE: a write to a closed line becomes EPIPE).
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signo);
  ~IgnoredSignal();
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signo_;
  struct sigaction saved_ {};
};

// Catches SIGHUP, the BBS's sign that the caller is gone, and SIGTERM, with
// which a BBS ends a door whose caller has gone. The handler only sets a
// flag and writes a byte into a pipe, so that a wait in poll(2) wakes at
// once; the kit then ends the call as a lost carrier.
class HangupWatch {
 public:
  HangupWatch();
  ~HangupWatch();
  HangupWatch(const HangupWatch&) = delete;
  HangupWatch& operator=(const HangupWatch&) = delete;

  bool arrived() const;
  int fd() const { return pipe_[0]; }

 private:
  int pipe_[2] = {-1, -1};
  struct sigaction savedHangup_ {};
  struct sigaction savedTerminate_ {};
};

}  // namespace murivane::doorkit

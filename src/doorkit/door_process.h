// The process state a door changes for its whole run, set up in one place
// and put back when it goes: SIGHUP and SIGTERM end the call as a lost
// carrier (exit code 24, through the kit's normal ending), SIGPIPE is
// ignored so that a write to a line that has gone becomes EPIPE, and a
// terminal on standard input goes into raw mode (a BBS may hand the door a
// cooked terminal with echo on, which would echo the caller's keys before
// the door reads them).
//
// Create it first in main; the sysop's console (local_console.h) keeps the
// signal handlers it finds, so the order of the two does not matter.
//
//   DoorProcess process;
//   DoorKit kit(clock, waiter);
//   process.Attach(kit);
#pragma once

#include <optional>

#include "doorkit/posix_guards.h"

namespace murivane::doorkit {

class DoorKit;

class DoorProcess {
 public:
  // Without `rawInput` standard input is left as it is: the caller is on a
  // line of his own (-SOCKET, DOOR32.SYS), or the drop file has yet to say
  // (start_door.h: RawInputFromTheStart).
  explicit DoorProcess(bool rawInput = true);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Lets the kit's waits watch for the hang-up.
  void Attach(DoorKit& kit) const;
  const HangupWatch& hangupWatch() const { return hangup_; }

 private:
  IgnoredSignal brokenPipe_;
  HangupWatch hangup_;
  std::optional<RawTerminal> rawInput_;
};

}  // namespace murivane::doorkit

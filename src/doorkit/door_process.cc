#include "doorkit/door_process.h"

#include <signal.h>
#include <unistd.h>

#include "doorkit/door_kit.h"

namespace murivane::doorkit {

DoorProcess::DoorProcess(bool rawInput) : brokenPipe_(SIGPIPE) {
  if (rawInput && ::isatty(STDIN_FILENO)) rawInput_.emplace(STDIN_FILENO);
}

DoorProcess::~DoorProcess() = default;

void DoorProcess::Attach(DoorKit& kit) const {
  kit.AttachHangupWatch(&hangup_);
}

}  // namespace murivane::doorkit

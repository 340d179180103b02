#include "wall/door_main.h"

#include <signal.h>

#include "doorkit/door_kit.h"
#include "doorkit/posix_guards.h"
#include "doorkit/start_door.h"
#include "doorkit/waiter.h"
#include "wall/door.h"

namespace murivane::wall {

int RunDoorProgram(const std::vector<std::string>& args) {
  base::SystemClock clock;
  doorkit::PollWaiter waiter;
  // A write to a line that is gone is a lost carrier, not a signal.
  doorkit::IgnoredSignal noPipeSignal(SIGPIPE);
  doorkit::HangupWatch hangup;
  doorkit::DoorKit kit(clock, waiter);
  kit.AttachHangupWatch(&hangup);
  Door door(kit, ".");
  return door.Run([&] { doorkit::StartDoor(kit, args); });
}

}  // namespace murivane::wall

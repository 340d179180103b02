#include "wall/door_main.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "doorkit/door_kit.h"
#include "doorkit/door_process.h"
#include "doorkit/drop_file.h"
#include "doorkit/local_console.h"
#include "doorkit/local_view_choice.h"
#include "doorkit/start_door.h"
#include "doorkit/waiter.h"
#include "wall/door.h"

namespace murivane::wall {

int RunDoorProgram(const std::vector<std::string>& args) {
  const char* setting = std::getenv(doorkit::kViewSetting);
  const std::string viewSetting = setting != nullptr ? setting : "";
  base::SystemClock clock;
  doorkit::PollWaiter waiter;
  const doorkit::CommandLine commandLine = doorkit::ParseCommandLine(args);
  // A caller on a line DOOR32.SYS names leaves standard input alone.
  doorkit::DoorProcess process(commandLine.drop.dropType != doorkit::kDoor32);
  // Declared before the kit, which points at it, so that it goes after.
  std::unique_ptr<doorkit::LocalConsole> console;
  doorkit::DoorKit kit(clock, waiter);
  process.Attach(kit);

  auto openView = [&](std::optional<std::string> device) {
    if (console || !device) return;
    console = doorkit::OpenLocalConsole(*device);
    if (!console) return;
    kit.AttachView(console.get());
    kit.AttachKeyboard(console.get());
  };
  // A LOCAL run asks the sysop for a name, so its view comes first; a drop
  // file without a port makes a local session too, known only afterwards.
  openView(doorkit::LocalViewDevice(commandLine, viewSetting,
                                    doorkit::RunsInTerminal()));
  Door door(kit, ".");
  return door.Run([&] {
    doorkit::StartDoor(kit, args);
    openView(doorkit::LocalViewDevice(kit.session(), viewSetting,
                                      doorkit::RunsInTerminal()));
  });
}

}  // namespace murivane::wall

#include "wall/door/door_main.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "doorkit/door_kit.h"
#include "doorkit/door_process.h"
#include "doorkit/drop_file.h"
#include "doorkit/local_console.h"
#include "doorkit/local_view_choice.h"
#include "doorkit/start_door.h"
#include "doorkit/waiter.h"
#include "wall/door/door.h"

namespace murivane::wall {

const base::ProgramInfo kDoorProgram = {
    "muriv",
    "Usage: muriv [NODE] [TYPE] [DIRECTORY] [OPTION]...\n"
    "       muriv LOCAL\n"
    "The Murivane graffiti wall door. A BBS starts it in the door directory\n"
    "for one caller, on the caller's line: standard input and output, the\n"
    "serial port of -COMn, the descriptor that DOOR32.SYS names, or a\n"
    "connection to the BBS's port (-SOCKET).\n"
    "\n"
    "  NODE         the node number, 1 to 250 (default 1)\n"
    "  TYPE         the drop file: RBBS (DORINFOn.DEF), GAP (DOOR.SYS),\n"
    "               WWIV (CHAIN.TXT), WILDCAT (CALLINFO.BBS) or DOOR32\n"
    "               (DOOR32.SYS); without it, the first one found\n"
    "  DIRECTORY    where the drop file is (default: the current directory)\n"
    "  LOCAL        the sysop at this terminal is the caller (asks a name)\n"
    "  -Fname       the caller's first name\n"
    "  -Lname       the caller's last name\n"
    "  -Tseconds    the time allowance in seconds\n"
    "  -COMn        the caller is on serial port n: /dev/ttyS<n-1>, or the\n"
    "               device that MURIV_COMn names\n"
    "  -TELNET      standard input and output carry a telnet connection\n"
    "  -SOCKETport  connect to this port of 127.0.0.1, where the BBS waits,\n"
    "               and take the connection as the caller's line (raw bytes,\n"
    "               no telnet); -SOCKEThost:port or -SOCKET[ipv6]:port for\n"
    "               another host; the drop file is read as usual\n"
    "  -UTF8        the caller's terminal speaks UTF-8 (or "
    "MURIV_CHARSET=UTF8)\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Words are taken in any case; options may start with / as well. Other\n"
    "options are ignored, with a warning on standard error.\n"
    "\n"
    "The door directory needs its opening screen OPENSCR.DAT (without it the\n"
    "door ends with 2 before it writes anything): muriv-demo --setup DIR\n"
    "makes a directory ready. The first caller becomes the wall's Sysop.\n"
    "\n"
    "Example: cd /bbs/doors/murivane && muriv 3 DOOR32 /bbs/temp/node3\n"
    "\n"
    "Exit codes: 0 the caller quit, 5 the node is still in use (or a file\n"
    "stayed busy), 21 a bad or missing drop file or node (or no connection\n"
    "for -SOCKET), 22 idle, 23 out of time, 24 hung up, 25 a twit refused,\n"
    "26 thrown out by the sysop, 30 no IBBS.CFG; others are I/O and run-time\n"
    "errors. Every exit but 0 writes one line naming the node and the reason\n"
    "on standard error. See muriv(1).\n",
    true};

namespace {

// The door's run with the process state it changes (signals, raw
// terminals, the sysop's console) set up for it and given back when it
// returns. `exitLine` is its line for standard error.
int RunDoor(const std::vector<std::string>& args,
            const doorkit::CommandLine& commandLine, std::string& exitLine) {
  const char* setting = std::getenv(doorkit::kViewSetting);
  const std::string viewSetting = setting != nullptr ? setting : "";
  base::SystemClock clock;
  doorkit::PollWaiter waiter;
  // A caller on a line DOOR32.SYS or -SOCKET names leaves standard input
  // alone; which line it is may be known only once the drop file is read.
  doorkit::DoorProcess process(doorkit::RawInputFromTheStart(commandLine));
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
  int code = door.Run([&] {
    doorkit::StartDoor(kit, args);
    openView(doorkit::LocalViewDevice(kit.session(), viewSetting,
                                      doorkit::RunsInTerminal()));
  });
  exitLine = door.exitLine();
  return code;
}

}  // namespace

int RunDoorProgram(const std::vector<std::string>& args) {
  const doorkit::CommandLine commandLine = doorkit::ParseCommandLine(args);
  std::cerr << base::IgnoredArgumentsWarning(kDoorProgram.name,
                                             commandLine.ignoredOptions)
            << std::flush;
  std::string exitLine;
  int code = RunDoor(args, commandLine, exitLine);
  // Written once the terminals are as the door found them: in a LOCAL run
  // standard error is the sysop's terminal, raw until now.
  std::cerr << exitLine << std::flush;
  return code;
}

}  // namespace murivane::wall

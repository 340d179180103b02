// Which terminal, if any, shows the sysop the local screen:
// - a LOCAL run: the terminal the door runs in (the sysop is the caller);
// - a caller on a serial device: the terminal the door runs in, when it
//   runs in one;
// - a caller on standard input and output: none, since that terminal is
//   the caller's;
// - a caller on a line of DOOR32.SYS or -SOCKET: none, since standard input
//   and output are the BBS's.
// The environment setting MURIV_VIEW names a terminal device (for example
// MURIV_VIEW=/dev/pts/3) that shows it in every case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murivane::doorkit {

struct CommandLine;
struct DoorSession;

inline constexpr const char* kViewSetting = "MURIV_VIEW";

// The device for OpenLocalConsole: "" for the terminal the door runs in, a
// path for a named one, nothing for no view. `viewSetting` is the value of
// MURIV_VIEW (empty when unset).
std::optional<std::string> LocalViewDevice(bool localMode, bool serialLine,
                                           std::string_view viewSetting,
                                           bool runsInTerminal);

// The same from the command line, before the door starts (a LOCAL run asks
// for the sysop's name, so its view is needed from the start) ...
std::optional<std::string> LocalViewDevice(const CommandLine& commandLine,
                                           std::string_view viewSetting,
                                           bool runsInTerminal);
// ... and from the session once it has started (a drop file without a port
// makes a local session too).
std::optional<std::string> LocalViewDevice(const DoorSession& session,
                                           std::string_view viewSetting,
                                           bool runsInTerminal);

}  // namespace murivane::doorkit

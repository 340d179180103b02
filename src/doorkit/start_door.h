// StartDoor: reads the command line and the drop file, opens the caller's
// line, starts the session clock and draws the status line; in a LOCAL run
// it asks the sysop for a name instead.
//
// The caller's line: standard input and output (with -TELNET, carrying the
// telnet protocol), the serial device of -COMn, the connection the door
// makes to the BBS's port with -SOCKET (raw bytes, whatever the drop file
// says of the port), or what DOOR32.SYS names: the descriptor of an open
// serial line, or of a connected TCP socket on which the door speaks
// telnet. On a line of -SOCKET or DOOR32.SYS the door leaves standard input
// and output alone.
//
// A drop file that is missing, unreadable or bad, and a node number outside
// 1 to 250, end the program with exit code 21. The caller is told why on
// his line when the command line says where it is (standard input and
// output, -COMn or -SOCKET); the exit path also tells the BBS's log. A
// -SOCKET connection that cannot be made ends it with 21 too, and the
// reason for the log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/drop_file.h"
#include "doorkit/socket_line.h"

namespace murivane::doorkit {

// Where the caller's line is.
struct LineRequest {
  enum class Kind {
    kStandardIo,       // standard input and output
    kSerialDevice,     // the serial device of port `portIndex` (-COMn)
    kInheritedSerial,  // the open serial line `handle` (DOOR32.SYS type 1)
    kInheritedSocket,  // the connected socket `handle` (DOOR32.SYS type 2)
    kConnection,       // a connection to `address` (-SOCKET)
  };
  Kind kind = Kind::kStandardIo;
  int portIndex = 0;    // COM1 = 0
  bool telnet = false;  // the line carries the telnet protocol
  int handle = -1;      // the descriptor the door inherited
  SocketAddress address{};
};

// Opens the caller's line; nullptr when it cannot be opened. A connection
// that cannot be made ends the program instead (exit code 21, with the
// reason as the exit's detail), since the BBS's log must learn why.
using LineOpener = std::function<std::unique_ptr<Line>(const LineRequest&)>;

// The line the door is given in production.
std::unique_ptr<Line> OpenCallerLine(const LineRequest& request);

// The environment variable that says what the caller's terminal speaks,
// for BBS packages that cannot change a door's command line per caller:
// "UTF8" (or "UTF-8", in any case) is UTF-8, anything else CP437.
inline constexpr const char* kCharsetSetting = "MURIV_CHARSET";
bool IsUtf8Setting(std::string_view setting);
// Its value in the environment ("" when unset).
std::string CharsetSetting();

// Whether standard input may go into raw mode from the start, before the
// drop file is read: not when the command line puts the caller on a line
// of his own (-SOCKET, DOOR32), nor when the drop file still has to say
// where he is (no drop-file word). A standard input that turns out to be
// the caller's line goes raw when the line is opened.
bool RawInputFromTheStart(const CommandLine& commandLine);

void StartDoor(DoorKit& kit, const std::vector<std::string>& args,
               const LineOpener& openLine = OpenCallerLine,
               std::string_view charsetSetting = CharsetSetting());

}  // namespace murivane::doorkit

// The command line the BBS starts the door with, and the drop files in
// which it tells the door who is calling.
//
// Command line (each argument upper-cased, any order): a number is the
// node (1 to 250; any other number is refused when the door starts); LOCAL
// runs without a caller; BIOS is accepted; RBBS, GAP, WWIV and
// WILDCAT choose the drop file; -COMn (or /COMn) uses the serial device of
// port n, optionally followed by ",IRQd" and ",base", which are accepted
// and ignored; -F and -L give the first and last part of the caller's name;
// -T the time allowance in seconds; -TELNET says standard input and output
// carry a raw telnet stream; -SOCKETport (or -SOCKEThost:port) makes the
// door connect to a port the BBS listens on and take that connection as
// the caller's line; -UTF8 says the caller's terminal speaks UTF-8;
// anything else is the drop file's
// directory (kept as spelled: Linux names are case-sensitive). An argument
// starting with "/" is an option only when it has no other "/" and names
// no existing directory; otherwise it is a directory. Options with any
// other letter are ignored (BBS set-ups pass options of their own) and
// listed, so that the program can say so.
//
// Drop files are text, one item per line; lines are read up to 255
// characters, leading blanks removed, a CR before the line end and
// everything after a Ctrl-Z ignored. The table below says which lines are
// used (line, first column, item):
//   Dorinfo<n>.Def  1 BBS name, 2+3 sysop's name, 4 port (col 4, the digit
//                   after COM), 7+8 caller's name, 10 graphics, 12 minutes
//                   (<n> the node; for nodes 10 and up also the names BBS
//                   packages give them, see DropFileNames)
//   Door.Sys        1 port (col 4), 10 caller's name, 19 minutes, 20 graphics,
//                   36 the caller's handle (alias) in the 52-line form
//   Chain.Txt       2 caller's name, 13 port, 14 graphics, 16 minutes
//   Callinfo.Bbs    1 caller's name, 5 minutes, 6 graphics, 29 port (col 4)
//   Door32.Sys      1 comm type (0 local, 1 serial, 2 telnet), 2 the comm
//                   or socket handle, 6 real name, 7 the caller's handle
//                   (alias), 9 minutes, 10 emulation (0 ASCII, 1 and up
//                   ANSI), 11 node number
// File names are matched without regard to case. DOOR32.SYS's lines 3, 4,
// 5 and 8 (baud rate, BBS software, user record, security level) are not
// used. The caller's name finds his record on the wall; his handle, where
// the file gives one, is what a new caller is shown by. It is bad (exit 21 when
// the door starts) without a comm type 0 to 2, or without a handle for types 1
// and 2, or with a node outside 1 to 250 when the command line names none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murivane::doorkit {

inline constexpr int kDoor32 = 5;  // the drop-file row of DOOR32.SYS

// A number in a DOOR32.SYS line that is not there, or is no number.
inline constexpr int kMissing = -1;
inline constexpr int kJunk = -2;

struct DropInfo {
  int dropType = 0;  // 1 Dorinfo, 2 Door, 3 Chain, 4 Callinfo, 5 Door32;
                     // 0 not given
  int dropPort = 0;  // 1..8; 0 = none (local)
  std::string dropName;
  std::string dropHandle;  // the caller's handle (alias); empty when none
  std::string dropSysop;
  std::string dropBoard;
  int dropGraphics = 1;
  std::int32_t dropSeconds = 0;
  // The graphics line asked the question "use ANSI?".
  bool askGraphics = false;
  // DOOR32.SYS: the comm type, the descriptor the line is on, the node.
  int commType = kMissing;
  int commHandle = kMissing;
  int fileNode = kMissing;
};

// DOOR32.SYS names a line the door can use: comm type 0 (local), or 1
// (serial) and 2 (telnet) with a handle.
bool Door32Usable(const DropInfo& info);

inline constexpr int kHighestNode = 250;

struct CommandLine {
  std::string nodeText = "1";
  bool nodeGiven = false;  // the node was on the command line
  bool biosVideo = false;
  bool fossilMode = true;
  bool utf8 = false;    // -UTF8
  bool telnet = false;  // -TELNET
  // What follows -SOCKET, as given (socket_line.h reads it).
  std::optional<std::string> socket;
  std::string directory;
  DropInfo drop;
  std::vector<std::string> ignoredOptions;  // as given
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The node a node text names: 1 to 250, none for anything else.
std::optional<int> NodeNumber(std::string_view nodeText);

// The names under which the file of row 1..5 is looked for, in that order.
// Only DORINFO<n>.DEF has more than one: BBS packages name the files of
// nodes 10 and up in two more ways besides the decimal number, with one
// character: "0" for node 10 and a letter from "A" for node 11 on (up to
// "Z" for node 36); or the node in hexadecimal ("A" to "F" for nodes 10 to
// 15, "10" for node 16 and so on). The decimal name comes first, the
// hexadecimal one last, as a directory of one node holds one of them.
std::vector<std::string> DropFileNames(int dropType, int node);

// Applies the lines of drop-file row `dropType` held in `content`.
void ApplyDropFile(int dropType, std::string_view content, DropInfo& info);

// Finds and reads the drop file (row info.dropType, or the first that
// exists when it is 0, which then sets it); looks in the current directory
// when `directory` has none. False when no file was found or read.
bool ReadDropFile(std::string directory, int node, DropInfo& info);

std::string UpperText(std::string_view s);

// Reads s as hexadecimal digits; an empty s is valid with value 0.
bool HexValue(std::string_view s, std::uint32_t& value);

}  // namespace murivane::doorkit

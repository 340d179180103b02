// DoorSession: the one record of the kit's state for the whole run, from
// the command line and drop file (who calls, on which line, ANSI or plain
// ASCII, how long they may stay) to where the kit believes the caller's
// cursor is and which colours the caller's terminal has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "doorkit/ansi.h"
#include "doorkit/cell_screen.h"

namespace murivane::doorkit {

inline constexpr int kGraphicsAnsi = 1;
inline constexpr int kGraphicsAscii = 2;

// The exit codes with which the kit ends the program.
enum ExitReason : int {
  kExitDropFile = 21,
  kExitIdle = 22,
  kExitTimeLimit = 23,
  kExitCarrier = 24,
  kExitTwit = 25,
  kExitSysopKill = 26,
};

struct DoorSession {
  bool localMode = false;  // no line: the sysop is the caller
  bool localEcho = true;   // remote output also goes to the local screen
  int graphicsMode = kGraphicsAnsi;
  // The caller's terminal speaks UTF-8 instead of CP437 (caller_charset.h).
  bool utf8 = false;
  int portIndex = 0;       // 0 = COM1; -1 a line handed over by DOOR32.SYS
  bool fossilMode = true;  // the inherited standard input and output
  bool biosVideo = false;  // accepted for the command line; no effect here
  int statusRows = 2;
  int statusFore = 15;
  int statusBack = 1;
  int titleColour = 12;
  std::string ProgramTitle;  // at most 40 characters
  // The name the drop file gives (the caller's real name with most BBS
  // packages; it finds his record), and the handle he goes by on the BBS
  // where the drop file gives one.
  std::string callerName;
  std::string callerHandle;
  std::string sysopName;
  std::string boardName;
  int timeLimit = 1800;           // seconds
  std::int32_t sessionStart = 0;  // second of the day the session started
  int idleLimit = 180;            // seconds
  bool timeWarned = false;
  bool timeExpired = false;
  bool inChat = false;
  bool keypadEditing = true;
  int trackedColumn = 1;  // 0..255, relative to logicalWindow
  int trackedRow = 1;
  Rect logicalWindow{};
  int ansiFore = 37;
  int ansiBack = 40;
  bool boldOn = false;
  bool blinkOn = false;
  // The attribute the caller's terminal has, so that a colour change sends
  // only what differs. Not known before the first change and after output
  // was thrown away.
  std::optional<ansi::Attribute> callerAttribute;
  int warnColumn = 1;
  int warnRow = 1;
  int warnFore = 12;
  int warnBack = 0;
  std::int32_t lastShownSecond = 0;
  int MultitaskerKind = 0;
  // The node this door runs as (1..250, from the command line). On standard
  // input and output every node's drop file names the same port, so this
  // number, not the port, tells the nodes apart. StartDoor makes it 0 until
  // the command line or the drop file gives one (a LOCAL run has none).
  int nodeNumber = 1;

  // The cursor can be placed: ANSI callers and the sysop at the console.
  // Plain-text callers get screens that scroll a line at a time.
  bool FullScreen() const { return graphicsMode == kGraphicsAnsi || localMode; }
};

}  // namespace murivane::doorkit

#include "doorkit/start_door.h"

#include <unistd.h>

#include <algorithm>

#include "base/exit.h"
#include "doorkit/drop_file.h"

namespace murivane::doorkit {

std::unique_ptr<Line> OpenCallerLine(int portIndex, bool fossilMode) {
  if (fossilMode)
    return std::make_unique<StreamLine>(STDIN_FILENO, STDOUT_FILENO);
  return SerialLine::Open(SerialDeviceName(portIndex));
}

namespace {

void StartLocal(DoorKit& kit) {
  DoorSession& s = kit.session();
  s.localMode = true;
  s.localEcho = true;
  kit.StartSessionClock();
  s.callerName.clear();
  kit.DrawStatusLine();
  kit.ClearScreen();
  kit.ShowText(" Enter Your Name: ");
  kit.InputLine(s.callerName, 30, false, true, false);
  s.callerName = UpperText(s.callerName);
  kit.screen().SetWindow(Rect{});
  kit.DrawStatusLine();
}

void AskGraphics(DoorKit& kit, DropInfo& drop) {
  kit.SetColours(15, 0);
  kit.ClearScreen();
  kit.ShowText("Unknown graphics mode, use ANSI(Y/n)? ");
  std::uint8_t answer = kit.GetKeyFrom("YN \r", true);
  if (answer == 'N') drop.dropGraphics = kGraphicsAscii;
}

}  // namespace

void StartDoor(DoorKit& kit, const std::vector<std::string>& args,
               const LineOpener& openLine) {
  DoorSession& s = kit.session();
  s.callerName.clear();
  s.sysopName.clear();
  s.boardName.clear();
  CommandLine cl = ParseCommandLine(args);
  s.biosVideo = cl.biosVideo;
  s.fossilMode = cl.fossilMode;
  if (cl.nodeText == "LOCAL") {
    StartLocal(kit);
    return;
  }
  int node = cl.nodeText.size() == 1 ? cl.nodeText[0] - '0' : 0;
  if (node < 1 || node > 8) base::EndProgram(kExitDropFile);
  s.nodeNumber = node;
  DropInfo& drop = cl.drop;
  if (!ReadDropFile(cl.directory, node, drop)) base::EndProgram(kExitDropFile);
  // A port outside 0..8 is a damaged drop file, not a session.
  if (drop.dropPort < 0 || drop.dropPort > 8) base::EndProgram(kExitDropFile);

  s.callerName = drop.dropName;
  s.sysopName = drop.dropSysop;
  s.boardName = drop.dropBoard;
  s.graphicsMode = drop.dropGraphics;
  std::int32_t t = drop.dropSeconds != 0 ? drop.dropSeconds : s.timeLimit;
  if (t < s.timeLimit) s.timeLimit = static_cast<int>(t);

  if (drop.dropPort == 0) {
    s.localMode = true;
    s.localEcho = true;
    kit.StartSessionClock();
  } else {
    kit.StartSessionClock();
    std::unique_ptr<Line> line = openLine(drop.dropPort - 1, s.fossilMode);
    if (!line) base::EndProgram(kExitCarrier);
    kit.AttachLine(std::move(line));
    s.portIndex = drop.dropPort - 1;
  }
  // The question is asked once the line is open, so the caller can answer.
  if (drop.askGraphics) {
    AskGraphics(kit, drop);
    s.graphicsMode = drop.dropGraphics;
  }
  kit.DrawStatusLine();
}

}  // namespace murivane::doorkit

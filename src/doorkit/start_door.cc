#include "doorkit/start_door.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "base/exit.h"
#include "doorkit/drop_file.h"

namespace murivane::doorkit {

std::unique_ptr<Line> OpenCallerLine(const LineRequest& request) {
  switch (request.kind) {
    case LineRequest::Kind::kStandardIo:
      return std::make_unique<StreamLine>(STDIN_FILENO, STDOUT_FILENO,
                                          request.telnet);
    case LineRequest::Kind::kSerialDevice:
      return SerialLine::Open(SerialDeviceName(request.portIndex));
  }
  return nullptr;
}

bool IsUtf8Setting(std::string_view setting) {
  std::string upper = UpperText(setting);
  return upper == "UTF8" || upper == "UTF-8";
}

std::string CharsetSetting() {
  const char* value = std::getenv(kCharsetSetting);
  return value != nullptr ? value : "";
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

// Where the command line alone puts the caller: on standard input and
// output, or on the serial port of -COMn.
std::optional<LineRequest> CommandLineRequest(const CommandLine& cl) {
  if (cl.fossilMode)
    return LineRequest{LineRequest::Kind::kStandardIo, 0, cl.telnet};
  if (cl.drop.dropPort < 1 || cl.drop.dropPort > 8) return std::nullopt;
  return LineRequest{LineRequest::Kind::kSerialDevice, cl.drop.dropPort - 1};
}

// The door cannot start: exit code 21, with the reason shown to the caller
// on the line the command line names, if it can be opened.
[[noreturn]] void Refuse(DoorKit& kit, const CommandLine& cl,
                         const LineOpener& openLine) {
  if (std::optional<LineRequest> request = CommandLineRequest(cl)) {
    if (std::unique_ptr<Line> line = openLine(*request)) {
      kit.AttachLine(std::move(line));
      kit.StartSessionClock();
    }
  }
  base::EndProgram(kExitDropFile);
}

}  // namespace

void StartDoor(DoorKit& kit, const std::vector<std::string>& args,
               const LineOpener& openLine, std::string_view charsetSetting) {
  DoorSession& s = kit.session();
  s.callerName.clear();
  s.sysopName.clear();
  s.boardName.clear();
  CommandLine cl = ParseCommandLine(args);
  s.biosVideo = cl.biosVideo;
  s.fossilMode = cl.fossilMode;
  s.utf8 = cl.utf8 || IsUtf8Setting(charsetSetting);
  if (cl.nodeText == "LOCAL") {
    StartLocal(kit);
    return;
  }
  std::optional<int> node = NodeNumber(cl.nodeText);
  if (!node) Refuse(kit, cl, openLine);
  s.nodeNumber = *node;
  DropInfo& drop = cl.drop;
  if (!ReadDropFile(cl.directory, *node, drop)) Refuse(kit, cl, openLine);
  // A port outside 0..8 is a damaged drop file, not a session.
  if (drop.dropPort < 0 || drop.dropPort > 8) Refuse(kit, cl, openLine);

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
    LineRequest request{LineRequest::Kind::kStandardIo, 0, cl.telnet};
    if (!s.fossilMode)
      request = {LineRequest::Kind::kSerialDevice, drop.dropPort - 1};
    std::unique_ptr<Line> line = openLine(request);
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

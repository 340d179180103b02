#include "doorkit/start_door.h"

#include <fcntl.h>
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
    case LineRequest::Kind::kInheritedSerial:
      return SerialLine::Adopt(request.handle);
    case LineRequest::Kind::kInheritedSocket:
      // A descriptor that is not open is no line.
      if (::fcntl(request.handle, F_GETFD) < 0) return nullptr;
      return std::make_unique<StreamLine>(request.handle, request.handle, true);
    case LineRequest::Kind::kConnection: {
      std::string error;
      std::unique_ptr<Line> line = SocketLine::Connect(request.address, error);
      if (!line) throw base::ProgramExit(kExitDropFile, error);
      return line;
    }
  }
  return nullptr;
}

bool RawInputFromTheStart(const CommandLine& cl) {
  if (cl.nodeText == "LOCAL") return true;
  if (cl.socket) return false;
  return cl.drop.dropType != 0 && cl.drop.dropType != kDoor32;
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

// The connection of -SOCKET; a text that names no port ends the door as
// a connection that cannot be made would.
LineRequest ConnectionRequest(const std::string& text) {
  std::optional<SocketAddress> address = ParseSocketAddress(text);
  if (!address)
    throw base::ProgramExit(kExitDropFile,
                            "-SOCKET" + text + " names no port 1 to 65535");
  LineRequest request{LineRequest::Kind::kConnection};
  request.address = *address;
  return request;
}

// Where the command line alone puts the caller: on the connection of
// -SOCKET, on standard input and output, or on the serial port of -COMn.
// Not known for DOOR32.SYS, whose line is in the file.
std::optional<LineRequest> CommandLineRequest(const CommandLine& cl) {
  if (cl.socket) return ConnectionRequest(*cl.socket);
  if (cl.drop.dropType == kDoor32) return std::nullopt;
  if (cl.fossilMode)
    return LineRequest{LineRequest::Kind::kStandardIo, 0, cl.telnet};
  if (cl.drop.dropPort < 1 || cl.drop.dropPort > 8) return std::nullopt;
  return LineRequest{LineRequest::Kind::kSerialDevice, cl.drop.dropPort - 1};
}

// The caller's line once the drop file is read; none for a local session.
std::optional<LineRequest> LineOfDropFile(const CommandLine& cl) {
  if (cl.socket) return ConnectionRequest(*cl.socket);
  const DropInfo& drop = cl.drop;
  using Kind = LineRequest::Kind;
  if (drop.dropType == kDoor32) {
    if (drop.commType == 0) return std::nullopt;
    if (drop.commType == 1)
      return LineRequest{Kind::kInheritedSerial, 0, false, drop.commHandle};
    return LineRequest{Kind::kInheritedSocket, 0, true, drop.commHandle};
  }
  if (drop.dropPort == 0) return std::nullopt;
  if (!cl.fossilMode)
    return LineRequest{Kind::kSerialDevice, drop.dropPort - 1};
  return LineRequest{Kind::kStandardIo, 0, cl.telnet};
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
  s.callerHandle.clear();
  s.sysopName.clear();
  s.boardName.clear();
  s.nodeNumber = 0;  // until the command line or the drop file gives one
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
  const bool door32 = drop.dropType == kDoor32;
  // A line of its own, no COM port: -COMn has nothing to choose.
  if (door32 || cl.socket) s.fossilMode = true;
  if (door32) {
    // Without -SOCKET the file names the line.
    if (!cl.socket && !Door32Usable(drop)) Refuse(kit, cl, openLine);
    // The command line's node wins; the file's must be good when it is used.
    if (!cl.nodeGiven && drop.fileNode == kJunk) Refuse(kit, cl, openLine);
    if (!cl.nodeGiven && drop.fileNode > 0) s.nodeNumber = drop.fileNode;
  }

  s.callerName = drop.dropName;
  s.callerHandle = drop.dropHandle;
  s.sysopName = drop.dropSysop;
  s.boardName = drop.dropBoard;
  s.graphicsMode = drop.dropGraphics;
  std::int32_t t = drop.dropSeconds != 0 ? drop.dropSeconds : s.timeLimit;
  if (t < s.timeLimit) s.timeLimit = static_cast<int>(t);

  std::optional<LineRequest> request = LineOfDropFile(cl);
  kit.StartSessionClock();
  if (!request) {
    s.localMode = true;
    s.localEcho = true;
  } else {
    std::unique_ptr<Line> line = openLine(*request);
    if (!line) base::EndProgram(kExitCarrier);
    kit.AttachLine(std::move(line));
    // A handed-over descriptor or a connection is no COM port.
    s.portIndex = door32 || cl.socket ? -1 : drop.dropPort - 1;
  }
  // The question is asked once the line is open, so the caller can answer.
  if (drop.askGraphics) {
    AskGraphics(kit, drop);
    s.graphicsMode = drop.dropGraphics;
  }
  kit.DrawStatusLine();
}

}  // namespace murivane::doorkit

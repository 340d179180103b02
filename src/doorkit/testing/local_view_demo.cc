// A LOCAL session on the sysop's console, for the tests that look at the
// console through a real terminal: it shows coloured text, a blinking line,
// CP437 box characters and the status line, then names every key it reads
// ("char 97", "extended 48") until q.
//
// Arguments: "1" draws the status line in one row instead of two; "line"
// makes it a caller's session on a line of no COM port (as DOOR32.SYS and
// -SOCKET give), whose caller never types: the sysop's F8 ends it.
#include <sys/socket.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "base/clock.h"
#include "base/exit.h"
#include "base/file.h"
#include "doorkit/door_kit.h"
#include "doorkit/local_console.h"
#include "doorkit/waiter.h"

namespace {

using murivane::doorkit::DoorKit;
using murivane::doorkit::Key;
using murivane::doorkit::NumText;

std::string Hex(std::uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

int Run(DoorKit& kit) {
  kit.SetColours(14, 1);
  kit.ShowText("Yellow on blue");
  kit.SetColours(7, 0);
  kit.ShowLine("");
  kit.SetFore(12 + 128);
  kit.ShowText("Blinking red");
  kit.SetColours(7, 0);
  kit.ShowLine("");
  kit.ShowLine("\xC9\xCD\xBB \xB0\xB1\xB2 \x01");
  for (;;) {
    kit.ShowText("Key: ");
    const Key k = kit.GetKey();
    if (k.extended) {
      kit.ShowLine("extended " + Hex(k.code));
      continue;
    }
    kit.ShowLine("char " + NumText(k.code));
    if (k.code == 'q') return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto console = murivane::doorkit::OpenLocalConsole("");
  if (!console) {
    std::fprintf(stderr, "no terminal\n");
    return 2;
  }
  bool oneRow = false;
  // The line's two ends (the caller's stays open and unread for the whole
  // run), declared before the kit whose line uses one of them.
  murivane::base::File doorEnd, callerEnd;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "1") oneRow = true;
    int pair[2];
    if (arg == "line" &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
      doorEnd = murivane::base::File(pair[0]);
      callerEnd = murivane::base::File(pair[1]);
    }
  }
  murivane::base::SystemClock clock;
  murivane::doorkit::PollWaiter waiter;
  DoorKit kit(clock, waiter);
  auto& s = kit.session();
  s.localMode = !doorEnd.isOpen();
  s.ProgramTitle = "View Demo";
  s.callerName = "SYSOP";
  s.timeLimit = 3600;
  if (oneRow) s.statusRows = 1;
  if (doorEnd.isOpen()) {
    s.portIndex = -1;  // no COM port
    kit.AttachLine(std::make_unique<murivane::doorkit::StreamLine>(
        doorEnd.fd(), doorEnd.fd()));
  }
  kit.AttachView(console.get());
  kit.AttachKeyboard(console.get());
  kit.StartSessionClock();
  kit.DrawStatusLine();
  try {
    return Run(kit);
  } catch (const murivane::base::ProgramExit& e) {
    return e.code();
  }
}

#include "doorkit/local_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/testing/exit_code.h"
#include "doorkit/day_time.h"
#include "doorkit/door_kit.h"
#include "doorkit/door_session.h"
#include "doorkit/drop_file.h"
#include "doorkit/local_keys.h"
#include "doorkit/local_view_choice.h"
#include "doorkit/scan_codes.h"
#include "doorkit/testing/test_caller.h"

namespace murivane::doorkit {
namespace {

std::string Ext(std::uint8_t scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

TEST(LocalKeysTest, CharactersBecomePcBytes) {
  struct Case {
    std::uint32_t value;
    std::string bytes;
  } cases[] = {
      {'a', "a"},       {'\r', "\r"}, {0x13, "\x13"},  // Ctrl-S
      {0x1B, "\x1b"},   {0x7F, "\b"}, {0, ""},
      {0x2591, "\xB0"},  // light shade
      {0x00E9, "\x82"},  // e acute
      {0x4E00, ""},      // no such character on the PC
  };
  for (const Case& c : cases)
    EXPECT_EQ(PcKeyBytes(false, c.value), c.bytes) << c.value;
}

// Opens the console on a pseudo-terminal and plays the terminal's part.
class PtyConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, &size), 0);
    ::setenv("TERM", "xterm", 1);
    console_ = OpenLocalConsole(name);
    ASSERT_NE(console_, nullptr);
  }
  void TearDown() override {
    console_.reset();
    ::close(slave_);
    CloseTerminal();
  }
  // The terminal's window goes away.
  void CloseTerminal() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // What the console has written to the terminal so far.
  std::string Output() {
    std::string out;
    char buffer[8192];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 200) == 1) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  // The console as the sysop's side of `caller`'s call.
  void Attach(testing::TestCaller& caller) {
    caller.door().AttachView(console_.get());
    caller.door().AttachKeyboard(console_.get());
  }
  // The terminal goes away `seconds` into the wait that follows.
  void CloseTerminalAt(testing::TestCaller& caller, int seconds) {
    caller.waiter().Schedule(Millis(caller.clock().Now()) + seconds * 1000,
                             [this] { CloseTerminal(); });
  }
  std::string KeysFor(const std::string& sequence) {
    EXPECT_EQ(::write(master_, sequence.data(), sequence.size()),
              static_cast<ssize_t>(sequence.size()));
    pollfd p{console_->fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 2000), 1);
    std::string keys;
    while (console_->KeyPressed())
      keys += static_cast<char>(console_->ReadKey());
    return keys;
  }
  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<LocalConsole> console_;
};

TEST_F(PtyConsole, TerminalSequencesBecomeExtendedKeys) {
  struct Case {
    std::string sequence;
    std::string keys;
  } cases[] = {
      {"\x1b[A", Ext(scan::kUp)},
      {"\x1bOB", Ext(scan::kDown)},
      {"\x1b[D", Ext(scan::kLeft)},
      {"\x1b[C", Ext(scan::kRight)},
      {"\x1b[H", Ext(scan::kHome)},
      {"\x1b[F", Ext(scan::kEnd)},
      {"\x1b[2~", Ext(scan::kIns)},
      {"\x1b[3~", Ext(scan::kDel)},
      {"\x1b[5~", Ext(scan::kPgUp)},
      {"\x1b[6~", Ext(scan::kPgDn)},
      {"\x1bOP", Ext(scan::kF1)},
      {"\x1b[19~", Ext(scan::kF8)},
      {"\x1b[21~", Ext(scan::kF10)},
      {"\x1b[1;5D", Ext(scan::kCtrlLeft)},
      {"\x1b[1;5C", Ext(scan::kCtrlRight)},
      {"\x1b[1;5H", Ext(scan::kCtrlHome)},
      {"\x1b[1;5F", Ext(scan::kCtrlEnd)},
      {"\x1b[5;5~", Ext(scan::kCtrlPgUp)},
      {"\x1b[6;5~", Ext(scan::kCtrlPgDn)},
      {"x\x7f\r", "x\b\r"},
      {"\xe2\x96\x91", "\xB0"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeysFor(c.sequence), c.keys);
}

TEST_F(PtyConsole, PaintsTheScreenAsUnicodeWithItsColours) {
  CellScreen screen;
  screen.SetAttribute(0x1E);  // yellow on blue
  screen.Write("\xC9\xCD\xBB");
  console_->Paint(screen);
  std::string out = Output();
  EXPECT_NE(out.find("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"),
            std::string::npos);
  // xterm has eight colours: bright yellow is bold brown.
  EXPECT_EQ(console_->colours(), 8);
  std::size_t glyphs = out.find("\x1b[33m\x1b[44m\xe2\x95\x94");
  ASSERT_NE(glyphs, std::string::npos) << out;
  EXPECT_NE(out.rfind(";1m", glyphs), std::string::npos) << out;
}

// Closing leaves the full-screen mode first, so that the lines stay on the
// terminal's own screen once the door has gone.
TEST_F(PtyConsole, ClosingLeavesItsLinesOnTheTerminal) {
  CellScreen screen;
  screen.Write("the wall");
  console_->Paint(screen);
  console_->Close({"Sysop Axed Caller", "Returning to BBS, hold on a sec..."});
  const std::string out = Output();
  // After xterm's full-screen mode has ended, each line at the start of a
  // row of its own (the terminal's own modes may add a CR to the LF).
  std::size_t left = out.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << ::testing::PrintToString(out);
  std::string after = out.substr(out.find("\x1b>", left) + 2);
  ASSERT_TRUE(after.starts_with("Sysop Axed Caller\r"))
      << ::testing::PrintToString(out);
  std::erase(after, '\r');
  EXPECT_EQ(after, "Sysop Axed Caller\nReturning to BBS, hold on a sec...\n");
  // A closed console shows and reads nothing more.
  console_->Paint(screen);
  console_->Beep();
  EXPECT_FALSE(console_->KeyPressed());
  EXPECT_EQ(Output(), "");
}

TEST_F(PtyConsole, AClosedTerminalIsGone) {
  EXPECT_FALSE(console_->Gone());
  CloseTerminal();
  EXPECT_TRUE(console_->Gone());
  EXPECT_FALSE(console_->KeyPressed());
  console_->Close({"Lost Carrier...Returning to BBS"});  // nothing to write to
}

// A caller's call goes on when the sysop's view terminal goes away, and the
// kit sleeps as before: no wait returns at once for the terminal that hung
// up, and the status line's clock no longer wakes it every second.
TEST_F(PtyConsole, ACallerGoesOnWhenTheSysopsTerminalGoes) {
  testing::TestCaller caller;
  Attach(caller);
  CloseTerminalAt(caller, 5);
  caller.TypeAt(100, "a");
  EXPECT_EQ(caller.door().GetKey(), Key::Char('a'));
  EXPECT_LT(caller.waiter().waits(), 15u);
  EXPECT_EQ(base::ExitCodeOf([&] { caller.door().GetKey(); }), kExitIdle);
  EXPECT_EQ(caller.bells(), 20);
}

// At the console the sysop is the caller: his terminal gone is a lost
// carrier.
TEST_F(PtyConsole, ASessionAtTheConsoleEndsWhenItsTerminalGoes) {
  testing::TestCaller caller({.kind = testing::CallKind::kLocal});
  Attach(caller);
  CloseTerminalAt(caller, 5);
  EXPECT_EQ(base::ExitCodeOf([&] { caller.door().GetKey(); }), kExitCarrier);
  EXPECT_LT(caller.waiter().waits(), 15u);
}

// A chat ends when the sysop's terminal goes: nobody is left to end it with
// F10, and the caller's next key goes where he was before the chat.
TEST_F(PtyConsole, AChatEndsWhenTheSysopsTerminalGoes) {
  testing::TestCaller caller;
  Attach(caller);
  const std::string f10 = "\x1b[21~";
  ASSERT_EQ(::write(master_, f10.data(), f10.size()),
            static_cast<ssize_t>(f10.size()));
  pollfd p{console_->fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  CloseTerminalAt(caller, 5);
  caller.TypeAt(30, "a");
  EXPECT_EQ(caller.door().GetKey(), Key::Char('a'));
  EXPECT_FALSE(caller.session().inChat);
  EXPECT_NE(caller.Received().find("chat mode activated"), std::string::npos);
}

TEST(LocalConsoleTest, NoConsoleWithoutATerminal) {
  EXPECT_EQ(OpenLocalConsole("/dev/null"), nullptr);
  EXPECT_EQ(OpenLocalConsole("/nonexistent/tty"), nullptr);
}

TEST(LocalViewChoiceTest, WhichTerminalShowsTheView) {
  struct Case {
    bool local, serial;
    std::string setting;
    bool inTerminal;
    std::optional<std::string> device;
  } cases[] = {
      {true, false, "", true, ""},
      {true, false, "", false, ""},  // the console then fails to open
      {false, true, "", true, ""},
      {false, true, "", false, std::nullopt},
      {false, false, "", true, std::nullopt},  // that terminal is the caller's
      {false, false, "/dev/pts/3", false, "/dev/pts/3"},
      {true, false, "/dev/pts/3", true, "/dev/pts/3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocalViewDevice(c.local, c.serial, c.setting, c.inTerminal),
              c.device)
        << c.local << c.serial << c.setting << c.inTerminal;

  CommandLine local = ParseCommandLine({"LOCAL"});
  CommandLine serial = ParseCommandLine({"2", "-COM2"});
  CommandLine stdio = ParseCommandLine({"2"});
  EXPECT_EQ(LocalViewDevice(local, "", true), "");
  EXPECT_EQ(LocalViewDevice(serial, "", true), "");
  EXPECT_EQ(LocalViewDevice(stdio, "", true), std::nullopt);
  // -SOCKET wins over -COMn: standard input and output are the BBS's.
  CommandLine socket = ParseCommandLine({"2", "-COM2", "-SOCKET2323"});
  EXPECT_EQ(LocalViewDevice(socket, "", true), std::nullopt);
  EXPECT_EQ(LocalViewDevice(socket, "/dev/pts/3", true), "/dev/pts/3");
  DoorSession fromDropFile;
  fromDropFile.localMode = true;
  EXPECT_EQ(LocalViewDevice(fromDropFile, "", true), "");
}

}  // namespace
}  // namespace murivane::doorkit

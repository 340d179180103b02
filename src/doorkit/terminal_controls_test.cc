// Nothing raw reaches a terminal: the kit's own sequences are the only
// controls a caller's terminal gets, whatever text is shown and whatever
// keys the caller or the sysop type.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "doorkit/day_time.h"
#include "doorkit/door_kit.h"
#include "doorkit/scan_codes.h"
#include "doorkit/testing/test_caller.h"

namespace murivane::doorkit {
namespace {

using testing::CallerOptions;
using testing::CallKind;
using testing::TestCaller;

// What the door sent without its own cursor, colour and clear sequences.
std::string WithoutKitSequences(const std::string& sent) {
  static const std::regex kit("\x1b\\[[0-9;]*[mHJK]");
  return std::regex_replace(sent, kit, "");
}

const std::string kHostile = "Evil\x1b]0;owned\a\x1b[2J\b\f\t\x7f!";

TEST(TerminalControlsTest, ShownTextHasItsControlsBlankedOnBothScreens) {
  TestCaller caller;
  DoorKit& door = caller.door();
  door.MoveCursor(1, 3);
  caller.TakeReceived();
  door.ShowText(kHostile + "\x10\x1e");
  std::string sent = caller.TakeReceived();
  EXPECT_EQ(WithoutKitSequences(sent), "Evil ]0;owned  [2J    !\x10\x1e");
  EXPECT_EQ(caller.Row(3), "Evil ]0;owned  [2J    !►▲");
  EXPECT_EQ(caller.LocalRow(3), "Evil ]0;owned  [2J    !►▲");
  EXPECT_EQ(caller.bells(), 0);
  // A plain-text caller and the sysop's own session likewise.
  TestCaller ascii({.kind = CallKind::kAscii});
  ascii.door().ShowText(kHostile);
  EXPECT_EQ(ascii.TakeReceived(), "Evil ]0;owned  [2J    !");
  TestCaller local({.kind = CallKind::kLocal});
  local.door().ShowText(kHostile);
  EXPECT_EQ(local.LocalRow(1), "Evil ]0;owned  [2J    !");
}

// Control keys typed at a prompt are refused with a beep, or are editing
// keys of the field (BEL is Ctrl-G, delete at the cursor); none is echoed.
TEST(TerminalControlsTest, TypedControlsAreRefusedAtEveryPrompt) {
  struct Prompt {
    const char* name;
    CallKind kind;
    bool number;
    long refused;
  };
  const Prompt prompts[] = {
      {"number, ANSI", CallKind::kAnsi, true, 11},
      {"number, plain text", CallKind::kAscii, true, 11},
      {"line, ANSI", CallKind::kAnsi, false, 6},
      {"line, plain text", CallKind::kAscii, false, 8},
  };
  for (const Prompt& p : prompts) {
    SCOPED_TRACE(p.name);
    TestCaller caller(CallerOptions{.kind = p.kind});
    caller.session().keypadEditing = false;
    caller.door().MoveCursor(1, 2);
    caller.TakeReceived();
    // A lone ESC needs a pause behind it to be a key of its own.
    caller.TypeAt(1, "\x1b");
    caller.TypeAt(2, "\a\t\f\x7f\x0b");
    caller.TypeAt(3, "\x1b]0;x\a");
    caller.TypeAt(4, "1\r");
    std::string typed;
    if (p.number) {
      EXPECT_EQ(caller.door().InputNumber(0, 9999, 5), 1);
    } else {
      caller.door().InputLine(typed, 10, false, false, false);
      EXPECT_EQ(typed, "]0;x1");
    }
    std::string sent = WithoutKitSequences(caller.TakeReceived());
    EXPECT_EQ(sent.find_first_not_of(p.number ? "\a01" : "\a]0;x1 "),
              std::string::npos)
        << sent;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), p.refused);
  }
}

TEST(TerminalControlsTest, ChatPassesNoControlKeysOn) {
  TestCaller caller;
  caller.keyboard().PressExtended(scan::kF10);
  caller.TypeAt(1, "hi\x1b]0;x\a\x1b[2J\x1b[A");
  caller.PressAt(2, "yo\a\x1b\b" + std::string("\0K", 2) + "!");
  caller.PressAt(3, std::string("\0", 1) + char(scan::kF10));
  caller.TypeAt(4, "k");
  std::string row;
  caller.waiter().Schedule(Millis(caller.clock().Now()) + 2500,
                           [&] { row = caller.Row(2); });
  caller.TakeReceived();
  EXPECT_EQ(caller.door().GetKey(), Key::Char('k'));
  // ESC [ 2 J is a whole sequence that names no key, and neither the
  // caller's Up nor the sysop's Left is a character; BS went back over the
  // o.
  EXPECT_EQ(row, "hi]0;xy!");
  std::string sent = WithoutKitSequences(caller.Received());
  EXPECT_EQ(sent.find_first_of("\x1b\a"), std::string::npos);
}

}  // namespace
}  // namespace murivane::doorkit

#include <gtest/gtest.h>

#include "doorkit/door_kit.h"
#include "doorkit/scan_codes.h"
#include "doorkit/testing/test_caller.h"

namespace murivane::doorkit {
namespace {

using testing::CallerOptions;
using testing::CallKind;
using testing::TestCaller;
using testing::Transport;

constexpr char kLeftKey[] = "\x1b[D";  // the caller's terminal's Left key

std::string Edit(TestCaller& caller, std::string keys, std::string start = "",
                 int maxLength = 30, bool showOld = false,
                 bool cursorAtEnd = false) {
  caller.Type(keys);
  caller.door().InputLine(start, maxLength, showOld, false, cursorAtEnd);
  return start;
}

TEST(InputLineTest, EditingKeysOfTheField) {
  struct Case {
    const char* name;
    std::string keys;
    std::string start;
    bool showOld;
    bool atEnd;
    std::string result;
  } cases[] = {
      {"enter ends at cursor", std::string("abc") + kLeftKey + kLeftKey + "\r",
       "", false, false, "a"},
      {"home keeps all", "abc\x1b[H\r", "", false, false, "abc"},
      {"ctrl-s moves left", "abc\x13\x13X\x11\x04\r", "", false, false, "aXc"},
      {"insert mode", "abc\x01\x16XY\x11\x04\r", "", false, false, "XYabc"},
      {"backspace",
       "abd\x08"
       "c\r",
       "", false, false, "abc"},
      {"delete at cursor", "\x07\r", "xabc", true, false, "abc"},
      {"ctrl-y clears", "\x19new\r", "old", true, true, "new"},
      {"ctrl-t word", "\x14\x11\x04\r", "ab cd", true, false, "cd"},
      {"ctrl-t last word", "\x14\x11\x04\r", "ab c", true, false, ""},
      {"word right", "\x06X\x11\x04\r", "ab cd", true, false, "ab Xd"},
      {"keypad digits type", "4\r", "", false, false, "4"},
      {"ctrl-n keypad left",
       "ab\x0e"
       "4X\x11\x04\r",
       "", false, false, "aX"},
      {"caller del key", "\x1b[3~\r", "xyz", true, false, "yz"},
      {"caller end key", "\x1b[F!\r", "ab", true, false, "ab!"},
  };
  for (const auto& c : cases) {
    TestCaller caller;
    caller.session().keypadEditing = false;
    EXPECT_EQ(Edit(caller, c.keys, c.start, 30, c.showOld, c.atEnd), c.result)
        << c.name;
  }
}

TEST(InputLineTest, EnterBlanksTheRestOfTheFieldOnScreen) {
  TestCaller caller;
  caller.door().ShowText("Name: ");
  EXPECT_EQ(Edit(caller, std::string("abc") + kLeftKey + kLeftKey + "\r"), "a");
  EXPECT_EQ(caller.Row(1), "Name: a");
  EXPECT_EQ(caller.LocalRow(1), "Name: a");
}

TEST(InputLineTest, FullFieldBeeps) {
  TestCaller overwrite;
  Edit(overwrite, std::string(31, 'x') + "\r");
  EXPECT_EQ(overwrite.bells(), 1);
  TestCaller insert;
  EXPECT_EQ(Edit(insert, "\x16" + std::string(31, 'y') + "\r"),
            std::string(30, 'y'));
  EXPECT_EQ(insert.bells(), 1);
}

TEST(InputLineTest, InvalidKeysBeepAndChangeNothing) {
  TestCaller caller;
  EXPECT_EQ(Edit(caller, "a\x11X`~b\r"), "ab");
  EXPECT_EQ(caller.bells(), 3);  // Ctrl-Q X, the grave accent and the tilde
}

TEST(InputLineTest, CallerArrowKeysMoveTheCursor) {
  // An arrow key is an editing key, not ESC and three characters.
  TestCaller caller;
  EXPECT_EQ(Edit(caller, std::string("ab") + kLeftKey + "\x1b[C" + "c\r"),
            "abc");
  EXPECT_EQ(caller.bells(), 0);
}

TEST(InputLineTest, LocalKeyboardEditsInALocalCall) {
  TestCaller caller({.kind = CallKind::kLocal});
  caller.keyboard().Press("abc");
  caller.keyboard().PressExtended(scan::kHome);
  caller.keyboard().PressExtended(scan::kDel);
  caller.keyboard().PressExtended(scan::kEnd);
  caller.keyboard().Press("d\r");
  std::string s;
  caller.door().InputLine(s, 10, false, true, false);
  EXPECT_EQ(s, "bcd");
  EXPECT_EQ(caller.LocalRow(1), "bcd");
}

TEST(InputLineTest, AsciiCallerTypesAndBackspaces) {
  TestCaller caller({.kind = CallKind::kAscii});
  EXPECT_EQ(Edit(caller,
                 "ab\x08"
                 "c\r",
                 "old"),
            "ac");
  EXPECT_EQ(caller.TakeReceived(),
            "ab\x08"
            "c");
  TestCaller keep({.kind = CallKind::kAscii});
  EXPECT_EQ(Edit(keep, "\r", "old", 5), "old");
  EXPECT_EQ(keep.TakeReceived(), "old  ");
}

// Backspace as callers' terminals send it: BS, DEL (most of today's
// terminals) or, from a telnet client that sends editing keys as commands,
// IAC EC; on every kind of line, in the field editor, the plain-text input
// and the number input.
TEST(InputLineTest, EveryBackspaceOnEveryLine) {
  struct Line {
    const char* name;
    CallerOptions options;
  };
  const Line lines[] = {
      {"socket", {}},
      {"terminal", {.transport = Transport::kPseudoTerminal}},
      {"telnet", {.telnet = true}},
      {"utf-8", {.utf8 = true}},
      {"telnet utf-8", {.utf8 = true, .telnet = true}},
  };
  const std::string kTelnetEc = "\xFF\xF7";
  for (const Line& line : lines) {
    for (CallKind kind : {CallKind::kAnsi, CallKind::kAscii}) {
      for (std::string backspace : {"\x08", "\x7F", "\xFF\xF7"}) {
        if (backspace == kTelnetEc && !line.options.telnet) continue;
        CallerOptions options = line.options;
        options.kind = kind;
        TestCaller caller(options);
        caller.Type("abd");
        caller.SendRaw(backspace);
        caller.Type("c\r12");
        caller.SendRaw(backspace);
        caller.Type("3\r");
        std::string s;
        caller.door().InputLine(s, 30, false, true, false);
        const std::string what =
            std::string(line.name) +
            (kind == CallKind::kAnsi ? " ansi " : " ascii ") +
            ::testing::PrintToString(backspace);
        EXPECT_EQ(s, "abc") << what;
        EXPECT_EQ(caller.door().InputNumber(0, 999, 0), 13) << what;
        EXPECT_EQ(caller.bells(), 0) << what;
      }
    }
  }
}

TEST(InputLineTest, ExtendedKeysAreNeverCharacters) {
  // A plain-text caller's arrows are refused whole: no letter of them is
  // typed into the text.
  TestCaller ascii({.kind = CallKind::kAscii});
  EXPECT_EQ(Edit(ascii, "a\x1b[A\x1bOD\x1b[3~\x1b[1;5Cb\r"), "ab");
  EXPECT_EQ(ascii.bells(), 4);
  // A caller's NUL is a character (refused), not the start of a key.
  TestCaller ansi;
  EXPECT_EQ(Edit(ansi, std::string("xa\0S\r", 5), "", 30, false, true), "xaS");
  EXPECT_EQ(ansi.bells(), 1);
  // The number input refuses them too.
  TestCaller number;
  number.Type("1\x1b[D\x1b[6~2\r");
  EXPECT_EQ(number.door().InputNumber(0, 99, 0), 12);
  EXPECT_EQ(number.bells(), 2);
}

TEST(InputNumberTest, DefaultRangeAndSigns) {
  {
    TestCaller caller;
    caller.Type("\r");
    EXPECT_EQ(caller.door().InputNumber(1, 20, 5), 5);
    EXPECT_EQ(caller.Row(1), "5");
  }
  {
    TestCaller caller;
    caller.Type("25\r7\r");
    EXPECT_EQ(caller.door().InputNumber(1, 20, 5), 7);
    EXPECT_EQ(caller.Row(1), "7");
  }
  {
    TestCaller caller;
    caller.Type("-\r\x08-12\r");
    EXPECT_EQ(caller.door().InputNumber(-20, 20, 5), -12);
    EXPECT_EQ(caller.bells(), 1);
  }
  {
    TestCaller caller;  // more than 32 bits: the default
    caller.Type("99999999999\r");
    EXPECT_EQ(caller.door().InputNumber(0, 100, 42), 42);
  }
}

TEST(InputNumberTest, AsciiCallerIsAskedAgain) {
  TestCaller caller({.kind = CallKind::kAscii});
  caller.Type("25\r3\r");
  EXPECT_EQ(caller.door().InputNumber(1, 20, 5), 3);
  EXPECT_EQ(caller.TakeReceived(),
            "25\r\n It needs to be between 1 and 20.  Re-Enter.\r\n: 3");
}

}  // namespace
}  // namespace murivane::doorkit

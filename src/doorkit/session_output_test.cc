#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "base/exit.h"
#include "doorkit/ansi.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/test_caller.h"
#include "testing/temp_dir.h"

namespace murivane::doorkit {
namespace {

using testing::CallerOptions;
using testing::CallKind;
using testing::TestCaller;

TEST(SessionOutputTest, ColourSequencesAreByteExact) {
  struct Case {
    int fore;
    const char* sent;
  } cases[] = {
      {14, "\x1b[0;1;40;33m"}, {7 + 128, "\x1b[0;5;40;37m"},
      {9, "\x1b[0;1;40;34m"},  {1, "\x1b[0;40;34m"},
      {4, "\x1b[0;40;31m"},    {15 + 128, "\x1b[0;5;1;40;37m"},
  };
  for (const auto& c : cases) {
    TestCaller caller;
    caller.TakeReceived();
    caller.door().SetFore(c.fore);
    EXPECT_EQ(caller.TakeReceived(), c.sent) << "SetFore(" << c.fore << ")";
  }
}

// Only what differs from the terminal's attribute is sent; bold and blink
// end only with a reset, after which both colours are named again.
TEST(AnsiTest, AttributeChangeIsTheShortestSequence) {
  using ansi::Attribute;
  const Attribute grey{false, false, 40, 37};
  const Attribute yellowOnBlue{false, true, 44, 33};
  struct Case {
    std::optional<Attribute> from;
    Attribute to;
    const char* sent;
  } cases[] = {
      {std::nullopt, grey, "\x1b[0;40;37m"},
      {std::nullopt, yellowOnBlue, "\x1b[0;1;44;33m"},
      {grey, grey, ""},
      {grey, {false, false, 40, 31}, "\x1b[31m"},
      {grey, {false, false, 44, 37}, "\x1b[44m"},
      {grey, {false, false, 44, 31}, "\x1b[44;31m"},
      {grey, yellowOnBlue, "\x1b[1;44;33m"},
      {grey, {true, true, 40, 37}, "\x1b[5;1m"},
      {yellowOnBlue, {false, true, 44, 36}, "\x1b[36m"},
      {yellowOnBlue, {false, false, 44, 33}, "\x1b[0;44;33m"},
      {yellowOnBlue, grey, "\x1b[0;40;37m"},
      {Attribute{true, true, 40, 37}, {false, true, 40, 37}, "\x1b[0;1;40;37m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ansi::AttributeChange(c.from, c.to), c.sent) << c.sent;
}

TEST(SessionOutputTest, ColourChangesSendOnlyWhatDiffers) {
  TestCaller caller;
  DoorKit& door = caller.door();
  caller.TakeReceived();
  door.SetColours(14, 1);
  door.SetColours(14, 1);
  door.SetFore(11);
  door.SetBack(1);
  door.SetFore(3);
  EXPECT_EQ(caller.TakeReceived(), "\x1b[0;1;44;33m\x1b[36m\x1b[0;44;36m");
  // Output thrown away may have held a change: the next one is in full.
  door.ShowText("x");
  door.PurgeOutput();
  caller.TakeReceived();
  door.SetFore(3);
  EXPECT_EQ(caller.TakeReceived(), "\x1b[0;44;36m");
}

// Whatever the order of colour changes, the caller's terminal ends up with
// the same characters in the same colours as the door's own screen.
TEST(SessionOutputTest, ShortColourChangesKeepTheScreenCellForCell) {
  TestCaller caller;
  DoorKit& door = caller.door();
  std::mt19937 random(14);
  auto pick = [&random](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  std::size_t sent = 0, full = 0;
  door.ClearScreen();
  for (int row = 1; row <= 20; ++row) {
    door.MoveCursor(1, row);
    caller.TakeReceived();
    for (int column = 1; column <= 79; ++column) {
      switch (pick(4)) {
        case 0:
          door.SetFore(pick(16) + (pick(8) == 0 ? 128 : 0));
          break;
        case 1:
          door.SetBack(pick(8));
          break;
        default:
          door.SetColours(pick(16) + (pick(8) == 0 ? 128 : 0), pick(8));
      }
      const DoorSession& s = door.session();
      full += ansi::ColourSequence(s.blinkOn, s.boldOn, s.ansiBack, s.ansiFore)
                  .size();
      sent += caller.TakeReceived().size();
      door.ShowText(std::string(1, static_cast<char>('!' + pick(90))));
      caller.TakeReceived();
    }
  }
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 79; ++column) {
      const Cell local = door.screen().At(column, row);
      const testing::CallerCell seen = caller.Cell(column, row);
      ASSERT_EQ(seen.ch, local.ch) << column << "," << row;
      ASSERT_EQ(seen.fore, local.attr & 0x0F) << column << "," << row;
      ASSERT_EQ(seen.back, (local.attr >> 4) & 7) << column << "," << row;
      ASSERT_EQ(seen.blink, (local.attr & 0x80) != 0) << column << "," << row;
    }
  }
  // Colour changes alone: no more than the full forms, clearly less.
  EXPECT_LT(sent * 10, full * 8);
}

TEST(SessionOutputTest, ColoursThenMoveInFullAndNarrowWindow) {
  TestCaller caller;
  caller.TakeReceived();
  caller.door().SetColours(14, 1);
  caller.door().MoveCursor(10, 5);
  EXPECT_EQ(caller.TakeReceived(), "\x1b[0;1;44;33m\x1b[5;10H");
  caller.door().SetWindow(1, 3, 80, 20);
  caller.door().MoveCursor(10, 5);
  EXPECT_EQ(caller.TakeReceived(), "\x1b[7;10H");
}

TEST(SessionOutputTest, CallerSeesColouredTextWhereItWasPut) {
  TestCaller caller;
  DoorKit& door = caller.door();
  door.SetColours(14, 1);
  door.MoveCursor(10, 5);
  door.ShowText("Hello");
  auto cell = caller.Cell(10, 5);
  EXPECT_EQ(cell.ch, U'H');
  EXPECT_EQ(cell.fore, 14);
  EXPECT_EQ(cell.back, 1);
  EXPECT_EQ(caller.terminal().Text(10, 5, 5), "Hello");
  EXPECT_EQ(caller.terminal().cursorColumn(), 15);
  // The local screen shows the same, in the same colours.
  EXPECT_EQ(caller.LocalRow(5), "         Hello");
  EXPECT_EQ(door.screen().At(10, 5).attr, 0x1E);
}

TEST(SessionOutputTest, EveryLineStartResendsTheCursorPosition) {
  TestCaller caller;
  DoorKit& door = caller.door();
  door.SetWindow(1, 3, 80, 20);
  door.ClearScreen();
  caller.TakeReceived();
  door.ShowLine("one");
  door.ShowText("two");
  door.ShowText("three");
  EXPECT_EQ(caller.TakeReceived(), "\x1b[3;1Hone\r\n\x1b[4;1Htwothree");
  EXPECT_EQ(caller.Row(3), "one");
  EXPECT_EQ(caller.Row(4), "twothree");
}

TEST(SessionOutputTest, ClearScreenFullWindowAndNarrowWindow) {
  TestCaller caller;
  DoorKit& door = caller.door();
  caller.TakeReceived();
  door.ClearScreen();
  EXPECT_EQ(caller.TakeReceived(), "\x1b[2J\x1b[H");

  door.MoveCursor(1, 1);
  door.ShowText("XXXXXXXXXX");
  door.SetWindow(2, 1, 5, 2);
  caller.TakeReceived();
  door.ClearScreen();
  std::string sent = caller.TakeReceived();
  EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(sent, "\x1b[1;2H    \x1b[2;2H    \x1b[1;2H");
  EXPECT_EQ(caller.Row(1), "X    XXXXX");
}

TEST(SessionOutputTest, AsciiCallerGetsNoEscapesAndMovesOnlyRight) {
  TestCaller caller({.kind = CallKind::kAscii});
  DoorKit& door = caller.door();
  caller.TakeReceived();
  door.SetColours(14, 1);
  door.SetFore(3);
  door.ClearScreen();
  door.ClearToEnd();
  EXPECT_EQ(caller.TakeReceived(), "");
  door.ShowText("ab");
  door.MoveCursor(6, 1);  // right on the same row: blanks
  door.ShowText("c");
  door.MoveCursor(2, 1);  // left: nothing
  door.MoveCursor(9, 4);  // another row: nothing
  EXPECT_EQ(caller.TakeReceived(), "ab   c");
  // Box characters arrive as plain ASCII.
  door.ShowText("\xC9\xCD\xBB\xBA\x10\x1F");
  EXPECT_EQ(caller.TakeReceived(), "+-+|>v");
}

TEST(SessionOutputTest, LastCellOfTheLocalScreenDoesNotScroll) {
  TestCaller caller({.kind = CallKind::kLocal});
  DoorKit& door = caller.door();
  door.ClearScreen();
  door.ShowText("top");
  door.MoveCursor(71, 23);  // window rows 1..23 with two status rows
  door.ShowText("0123456789");
  EXPECT_EQ(caller.LocalRow(1), "top");
  EXPECT_EQ(caller.LocalRow(23).substr(70), "0123456789");
  // One character more scrolls.
  door.ShowText("!");
  EXPECT_EQ(caller.LocalRow(1), "");
  EXPECT_EQ(caller.LocalRow(22).substr(70), "0123456789");
  EXPECT_EQ(caller.LocalRow(23), "!");
  // The status line stays where it is.
  EXPECT_NE(caller.LocalRow(25).find("Time Left"), std::string::npos);
}

TEST(SessionOutputTest, RemoteEchoKeepsLastCellRuleToo) {
  TestCaller caller;
  DoorKit& door = caller.door();
  door.ShowText("top");
  door.MoveCursor(78, 23);
  door.ShowText("abc");
  EXPECT_EQ(caller.LocalRow(1), "top");
  EXPECT_EQ(caller.LocalRow(23).substr(77), "abc");
}

TEST(SessionOutputTest, SpacesAndNumText) {
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(-3), "");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(NumText(0), "0");
  EXPECT_EQ(NumText(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(NumText(1234), "1234");
}

TEST(SessionOutputTest, SaveAndRestoreRegionRepaintsBothScreens) {
  TestCaller caller;
  DoorKit& door = caller.door();
  door.ClearScreen();
  door.SetColours(12, 0);
  door.MoveCursor(5, 3);
  door.ShowText("red");
  door.SetColours(10, 1);
  door.ShowText("green");
  door.MoveCursor(2, 2);
  door.SaveRegion(1, 1, 80, 10);
  EXPECT_EQ(door.regionDepth(), 1u);
  door.SetColours(7, 0);
  door.ClearScreen();
  door.ShowText("popup");
  door.RestoreRegion();
  EXPECT_EQ(door.regionDepth(), 0u);
  EXPECT_EQ(caller.terminal().Text(5, 3, 8), "redgreen");
  EXPECT_EQ(caller.Cell(5, 3).fore, 12);
  EXPECT_EQ(caller.Cell(8, 3).fore, 10);
  EXPECT_EQ(caller.Cell(8, 3).back, 1);
  EXPECT_EQ(caller.Row(1), "");
  EXPECT_EQ(caller.terminal().cursorColumn(), 2);
  EXPECT_EQ(caller.terminal().cursorRow(), 2);
  EXPECT_EQ(caller.LocalRow(3), "    redgreen");
}

TEST(SessionOutputTest, AsciiRestoredRegionStartsEachRowOnANewLine) {
  TestCaller caller({.kind = CallKind::kAscii});
  DoorKit& door = caller.door();
  door.ShowLine("ab");
  door.ShowText("cd");
  door.SaveRegion(1, 1, 2, 2);
  caller.TakeReceived();
  door.RestoreRegion();
  EXPECT_EQ(caller.TakeReceived(), "\r\nab\r\ncd");
}

std::vector<std::uint8_t> ScreenFile(int l, int t, int r, int b,
                                     std::string_view text, std::uint8_t attr) {
  std::vector<std::uint8_t> bytes = {
      static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(t),
      static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(b)};
  for (char c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(attr);
  }
  return bytes;
}

TEST(SessionOutputTest, ShowFilePaintsAtItsOwnCornersCaseInsensitively) {
  murivane::testing::TempDir dir;
  murivane::testing::WriteBytes(dir / "OpenScr.Dat", ScreenFile(3, 2, 6, 3,
                                                                "ab\xDB"
                                                                "cdefgh",
                                                                0x1C));
  TestCaller caller;
  caller.door().ShowFile((dir / "OPENSCR.DAT").string(), false);
  EXPECT_EQ(caller.terminal().Text(3, 2, 4), "ab█c");
  EXPECT_EQ(caller.terminal().Text(3, 3, 4), "defg");
  EXPECT_EQ(caller.Cell(3, 2).fore, 12);
  EXPECT_EQ(caller.Cell(3, 2).back, 1);
}

TEST(SessionOutputTest, ShowFileFailuresAreRunTimeErrors) {
  murivane::testing::TempDir dir;
  murivane::testing::WriteBytes(dir / "short.dat",
                                ScreenFile(1, 1, 80, 25, "abc", 7));
  murivane::testing::WriteBytes(dir / "bad.dat", ScreenFile(9, 1, 2, 1, "", 7));
  TestCaller caller;
  for (const char* name : {"missing.dat", "short.dat", "bad.dat"})
    EXPECT_THROW(caller.door().ShowFile((dir / name).string(), false),
                 base::RunTimeError)
        << name;
}

TEST(SessionOutputTest, AbortableShowFileStopsAtAKeyAndDropsQueuedOutput) {
  murivane::testing::TempDir dir;
  std::string text(80 * 20, 'x');
  murivane::testing::WriteBytes(dir / "big.dat",
                                ScreenFile(1, 1, 80, 20, text, 7));
  TestCaller caller;
  caller.Type(" ");
  caller.TakeReceived();
  caller.door().ShowFile((dir / "big.dat").string(), true);
  EXPECT_EQ(caller.TakeReceived(), "");
  EXPECT_TRUE(caller.door().KeyWaiting());
}

TEST(SessionOutputTest, BeepIsBelForCallerAndToneLocally) {
  TestCaller remote;
  remote.door().Beep();
  EXPECT_EQ(remote.bells(), 1);
  EXPECT_EQ(remote.LocalRow(1), "");
  TestCaller local({.kind = CallKind::kLocal});
  local.door().Beep();
  EXPECT_EQ(local.view().beeps, 1);
}

}  // namespace
}  // namespace murivane::doorkit

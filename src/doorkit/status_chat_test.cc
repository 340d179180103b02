#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/day_time.h"
#include "doorkit/door_kit.h"
#include "doorkit/scan_codes.h"
#include "doorkit/testing/test_caller.h"

namespace murivane::doorkit {
namespace {

using testing::TestCaller;

TEST(StatusLineTest, OneRowLayout) {
  TestCaller caller({.timeLimit = 3909});
  DoorSession& s = caller.session();
  s.statusRows = 1;
  s.callerName = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  caller.door().DrawStatusLine();
  caller.door().ShowTimeLeft(s.sessionStart);
  std::string row = caller.LocalRow(25);
  EXPECT_EQ(row,
            " ABCDEFGHIJKLMNOPQR│Linux│ COM1  │ ANSI │ Time: 1:05:09│ F8 = "
            "Kill │ F10 = Chat");
  EXPECT_EQ(caller.door().screen().At(1, 25).attr, 0x1F);
}

TEST(StatusLineTest, TwoRowLayoutAndNegativeTimeLeavesField) {
  TestCaller caller({.timeLimit = 60});
  DoorSession& s = caller.session();
  s.ProgramTitle = "Wall";
  s.fossilMode = false;
  s.portIndex = 1;
  caller.door().DrawStatusLine();
  EXPECT_TRUE(caller.LocalRow(24).starts_with(" *COM2 │"));
  EXPECT_EQ(caller.door().screen().At(37, 24).ch, 'W');  // 39 - 4 / 2
  EXPECT_EQ(caller.door().screen().At(37, 24).attr, 0x1C);
  caller.door().ShowTimeLeft(s.sessionStart + 1);
  std::string before = caller.LocalRow(25);
  // The multitasker field keeps its five columns: the time is at 49.
  EXPECT_EQ(before.substr(29),
            "│Linux│ Time Left: 0:00:59│ F8 = Kill │ F10 = Chat");
  caller.door().ShowTimeLeft(s.sessionStart + 100);
  EXPECT_EQ(caller.LocalRow(25), before);
}

// Sessions without a port text (a DOOR32.SYS line, -SOCKET, -TELNET on no
// COM port, a port above 4) start the time frame further left: the time
// follows it into its blank part and leaves the sysop's keys readable.
TEST(StatusLineTest, TimeLandsInTheFrameWhereverItStarts) {
  struct Case {
    const char* what;
    int rows;
    bool local;
    int portIndex;
  };
  const Case cases[] = {
      {"one row, local", 1, true, 0},
      {"one row, COM1", 1, false, 0},
      {"one row, a DOOR32.SYS line", 1, false, -1},
      {"one row, COM5", 1, false, 4},
      {"two rows, local", 2, true, 0},
      {"two rows, COM2", 2, false, 1},
      {"two rows, a DOOR32.SYS line", 2, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestCaller caller({.timeLimit = 3909});
    DoorSession& s = caller.session();
    s.statusRows = c.rows;
    s.localMode = c.local;
    s.portIndex = c.portIndex;
    s.callerName = "ANN SMITH";
    caller.door().DrawStatusLine();
    const std::string frame = caller.LocalRow(25);
    caller.door().ShowTimeLeft(s.sessionStart);
    const std::string row = caller.LocalRow(25);
    const std::string label = c.rows == 1 ? "│ Time: " : "│ Time Left: ";
    EXPECT_TRUE(row.ends_with(label + "1:05:09│ F8 = Kill │ F10 = Chat"))
        << row;
    // The time took the place of blanks, and of nothing else.
    EXPECT_TRUE(frame.ends_with(label + "       │ F8 = Kill │ F10 = Chat"))
        << frame;
    EXPECT_EQ(row.size(), frame.size());
    caller.door().ShowTimeLeft(s.sessionStart + 3600);
    EXPECT_TRUE(caller.LocalRow(25).ends_with(
        label + "0:05:09│ F8 = Kill │ F10 = Chat"));
  }
}

TEST(SysopChatTest, ChatIsCreditedAndScreenComesBack) {
  TestCaller caller({.timeLimit = 600});
  DoorKit& door = caller.door();
  door.session().ProgramTitle = "Wall";
  door.ShowText("before");
  caller.keyboard().PressExtended(scan::kF10);
  caller.PressAt(1, "hi");
  caller.TypeAt(2, "yo\r");
  caller.PressAt(180, std::string("\0", 1) + char(scan::kF10));
  caller.TypeAt(181, "k");
  EXPECT_EQ(door.GetKey(), Key::Char('k'));
  EXPECT_EQ(door.session().timeLimit, 600 + 180);
  EXPECT_TRUE(door.session().timeWarned);
  EXPECT_EQ(caller.Row(1), "before");  // the region came back
  std::string all = caller.Received();
  EXPECT_NE(all.find("Wall chat mode activated."), std::string::npos);
  // The sysop types in light cyan, the caller in light green (after the
  // light blue of the heading only the foreground changes).
  auto sysop = all.find("\x1b[36m");
  auto callerColour = all.find("\x1b[32m");
  ASSERT_NE(sysop, std::string::npos);
  ASSERT_NE(callerColour, std::string::npos);
  EXPECT_LT(sysop, all.find("hi"));
  EXPECT_LT(callerColour, all.find("yo"));
}

TEST(SysopChatTest, LongLineCarriesItsLastWordToTheNextRow) {
  TestCaller caller;
  caller.keyboard().PressExtended(scan::kF10);
  std::string words;
  while (words.size() < 200)
    words += "word" + std::to_string(words.size()) + " ";
  caller.PressAt(1, words);
  caller.PressAt(2, std::string("\0", 1) + char(scan::kF10));
  caller.TypeAt(3, "k");
  // Capture the chat screen before it is restored.
  std::string first, second, third;
  caller.waiter().Schedule(Millis(caller.clock().Now()) + 1500, [&] {
    first = caller.Row(2);
    second = caller.Row(3);
    third = caller.Row(4);
  });
  EXPECT_EQ(caller.door().GetKey(), Key::Char('k'));
  // Every row ends on a whole word and the words read on unbroken.
  EXPECT_LT(first.size(), 80u);
  EXPECT_TRUE(second.starts_with("word"));
  EXPECT_TRUE(third.starts_with("word"));
  std::string joined = first + " " + second + " " + third;
  EXPECT_TRUE(words.starts_with(joined)) << joined << "\n" << words;
}

// After a wrap the carried word sits at the start of the next row and the
// row goes on right after it: a row that follows a wrap holds 79 characters
// like any other before it wraps again.
TEST(SysopChatTest, RowAfterAWrapIsAsLongAsAnyOther) {
  TestCaller caller;
  caller.keyboard().PressExtended(scan::kF10);
  const std::string firstRow = std::string(70, 'x') + " " + "yyyyyyyy";
  const std::string secondRow = std::string(70, 'z') + " ";
  caller.PressAt(1, firstRow + secondRow + "next");
  caller.PressAt(2, std::string("\0", 1) + char(scan::kF10));
  caller.TypeAt(3, "k");
  std::vector<std::string> rows;
  caller.waiter().Schedule(Millis(caller.clock().Now()) + 1500, [&] {
    for (int row = 2; row <= 4; ++row) rows.push_back(caller.Row(row));
  });
  EXPECT_EQ(caller.door().GetKey(), Key::Char('k'));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], std::string(70, 'x'));
  // The blank in the 79th column ends the second row; nothing is carried.
  EXPECT_EQ(rows[1], "yyyyyyyy" + std::string(70, 'z'));
  EXPECT_EQ(rows[2], "next");
}

}  // namespace
}  // namespace murivane::doorkit

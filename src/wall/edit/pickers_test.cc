#include "wall/edit/pickers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/day_time.h"
#include "doorkit/testing/test_caller.h"
#include "wall/edit/edit_view.h"

namespace murivane::wall {
namespace {

using doorkit::testing::CallKind;
using doorkit::testing::TestCaller;

constexpr char kFinish = '\x1A';  // Ctrl-Z
constexpr char kLeft = '\x13';    // Ctrl-S

// Keys that fill lines 1..n-1 with "L<r>" and leave the cursor on line n.
std::string ToLine(int n) {
  std::string keys;
  for (int r = 1; r < n; ++r) keys += "L" + std::to_string(r) + "\r";
  return keys;
}

// A screen row with each text starting at its column.
std::string Placed(const std::vector<std::pair<std::size_t, std::string>>& at) {
  std::string row;
  for (const auto& [column, text] : at) {
    std::size_t width = 0;  // in characters, counting UTF-8 lead bytes
    for (char ch : row)
      width += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    row += std::string(column - 1 - width, ' ') + text;
  }
  return row;
}

std::vector<std::string> Screen(TestCaller& caller) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 24; ++r) rows.push_back(caller.Row(r));
  return rows;
}

// Runs the editor on `keys`, then after a second `later`; `whileOpen` looks
// at the screen in between, while the menu waits for its key.
struct EditRun {
  TestCaller caller;
  EditBuffer buffer;
  std::vector<std::string> open;  // the screen while the menu is up
  int promptColumn = 0;
  int promptRow = 0;
  bool thrownAway = false;

  EditRun(int maxLines, const std::string& keys, const std::string& later)
      : buffer(kGraffitiWidth, maxLines, 0x0E) {
    store::UserRecord user;
    const std::int64_t now = doorkit::Millis(caller.clock().Now());
    caller.waiter().Schedule(now + 500, [this] {
      open = Screen(caller);
      promptColumn = caller.terminal().cursorColumn();
      promptRow = caller.terminal().cursorRow();
    });
    caller.Type(keys);
    caller.TypeAt(1, later);
    thrownAway = EditLines(caller.door(), buffer, user).Run();
  }
};

struct Placement {
  char command;
  int maxLines;
  int line;  // the cursor line
  int titleRow;
  int lastUsed;  // the menu's last row below the title
  std::string title;
  int promptColumn;
  std::string entry;  // shown at the start of the first entry row
};

// Where each menu opens, and that ESC gives back exactly the screen the
// editor had.
TEST(Pickers, MenusOpenAtTheirRowsAndEscapeGivesTheScreenBack) {
  const std::string colours = Placed({{2, "A -> ██"}, {12, "B -> ██"}});
  const std::string special = Placed({{2, "I -> £"}, {12, "J -> ¥"}});
  const std::vector<Placement> cases = {
      // Short texts: the free rows below the text, maxLines + 7.
      {'~', 4, 1, 11, 4, "Choose a color -", 18, colours},
      {'|', 4, 3, 11, 3, "Choose a background -", 23, colours},
      {'\\', 10, 2, 17, 6, "Choose a character -", 22, special},
      // Long texts: two rows below the cursor line up to line 14...
      {'~', 20, 14, 18, 4, "Choose a color -", 18, colours},
      {'|', 20, 1, 5, 3, "Choose a background -", 23, colours},
      {'\\', 20, 14, 18, 6, "Choose a character -", 22, special},
      // ... and above it from line 15 on.
      {'~', 20, 15, 12, 4, "Choose a color -", 18, colours},
      {'|', 20, 20, 18, 3, "Choose a background -", 23, colours},
      {'\\', 20, 15, 10, 6, "Choose a character -", 22, special},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(std::string(1, c.command) + " maxLines " +
                 std::to_string(c.maxLines) + " line " +
                 std::to_string(c.line));
    const std::string keys = ToLine(c.line) + "xy";
    EditRun plain(c.maxLines, keys + kFinish, "");
    EditRun picked(c.maxLines, keys + c.command, std::string("\x1B") + kFinish);
    ASSERT_EQ(picked.open.size(), 24U);
    const auto row = [&](int r) { return picked.open[std::size_t(r - 1)]; };
    EXPECT_EQ(row(c.titleRow), c.title);
    EXPECT_EQ(row(c.titleRow + 1), "");
    // The first colour entries, or the special menu's second row.
    const int entryRow = c.titleRow + (c.command == '\\' ? 3 : 2);
    EXPECT_EQ(row(entryRow).substr(0, c.entry.size()), c.entry);
    EXPECT_EQ(picked.promptColumn, c.promptColumn);
    EXPECT_EQ(picked.promptRow, c.titleRow);
    if (c.maxLines > 10) {
      // The row above the title and the rows below the entries are cleared.
      EXPECT_EQ(row(c.titleRow - 1), "");
      EXPECT_EQ(row(c.titleRow + c.lastUsed), "");
    }
    // The menu never covers the cursor line.
    const int cursorRow = picked.buffer.state().top + c.line;
    EXPECT_TRUE(cursorRow < c.titleRow - 1 ||
                cursorRow > c.titleRow + c.lastUsed);
    EXPECT_EQ(row(cursorRow), "   xy");
    // ESC changed nothing.
    EXPECT_EQ(Screen(picked.caller), Screen(plain.caller));
    for (int r = 1; r <= c.maxLines; ++r) {
      EXPECT_EQ(picked.buffer.Text(r), plain.buffer.Text(r));
      EXPECT_EQ(picked.buffer.Colours(r), plain.buffer.Colours(r));
    }
    EXPECT_FALSE(picked.thrownAway);
  }
}

TEST(Pickers, ForegroundMenuShowsSixteenEntries) {
  EditRun run(4, "ab~", std::string("\x1B") + kFinish);
  ASSERT_EQ(run.open.size(), 24U);
  std::vector<std::pair<std::size_t, std::string>> first;
  std::vector<std::pair<std::size_t, std::string>> second;
  for (std::size_t i = 0; i < 8; ++i) {
    first.emplace_back(i * 10 + 2, std::string(1, char('A' + i)) + " -> ██");
    second.emplace_back(i * 10 + 2, std::string(1, char('I' + i)) + " -> ██");
  }
  EXPECT_EQ(run.open[12], Placed(first));
  EXPECT_EQ(run.open[13], Placed(second));
}

// The cells of an open menu, checked while it waits for its key.
TEST(Pickers, EntryColoursWhileTheMenuIsOpen) {
  struct Cell {
    int column;
    int row;
    int fore;
  };
  struct Case {
    char command;
    std::vector<Cell> cells;
  };
  const std::vector<Case> cases = {
      // Black's letter in LightGray, its blocks in Black; LightRed (M).
      {'~', {{2, 11, 5}, {2, 13, 7}, {7, 13, 0}, {42, 14, 12}, {47, 14, 12}}},
      {'|', {{2, 11, 5}, {2, 13, 7}, {7, 13, 0}, {72, 13, 7}, {77, 13, 7}}},
      // Keys in Cyan, characters in White; T is on row 15, column 32.
      {'\\', {{2, 11, 5}, {32, 15, 3}, {37, 15, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.command));
    TestCaller caller;
    store::UserRecord user;
    EditBuffer buffer(kGraffitiWidth, 4, 0x0E);
    std::vector<int> seen;
    const std::int64_t now = doorkit::Millis(caller.clock().Now());
    caller.waiter().Schedule(now + 500, [&] {
      for (const Cell& cell : c.cells)
        seen.push_back(caller.Cell(cell.column, cell.row).fore);
    });
    caller.Type(std::string("ab") + c.command);
    caller.TypeAt(1, std::string("\x1B") + kFinish);
    EditLines(caller.door(), buffer, user).Run();
    ASSERT_EQ(seen.size(), c.cells.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
      EXPECT_EQ(seen[i], c.cells[i].fore) << "cell " << i;
  }
}

struct Choice {
  std::string name;
  std::string keys;  // typed before the menu's key, the menu's key included
  std::string later;
  std::string text;
  std::string colours;
  std::string screen;      // screen row 6 afterwards
  std::vector<int> fores;  // caller's foreground from column 4 on
  std::vector<int> backs;  // and background
};

// A choice applies through the model, and the caller sees the result.
TEST(Pickers, ChoicesApplyToTheText) {
  const std::vector<Choice> cases = {
      {"foreground pending at the end",
       "ab~",
       "mc",
       "abc",
       "\x0E\xFF\x0C",
       "   abc",
       {14, 14, 12},
       {0, 0, 0}},
      {"background pending at the end",
       "ab|",
       "Bc",
       "abc",
       "\x0E\xFF\x1E",
       "   abc",
       {14, 14, 14},
       {0, 0, 1}},
      {"a second pick replaces the pending byte",
       "ab~",
       "C~Dc",
       "abc",
       "\x0E\xFF\x03",
       "   abc",
       {14, 14, 3},
       {0, 0, 0}},
      {"a pick on a character recolours up to the next colour",
       std::string("ab~Cc") + kLeft + kLeft + "~",
       "J",
       "abc",
       "\x0E\x09\x02",
       "   abc",
       {14, 9, 2},
       {0, 0, 0}},
      {"background keeps the foreground",
       std::string("ab") + kLeft + "|",
       "e",
       "ab",
       "\x0E\x4E",
       "   ab",
       {14, 14},
       {0, 4}},
      {"full-screen T is the full block",
       "ab\\",
       "t",
       "ab\xDB",
       "\x0E\xFF\xFF",
       "   ab█",
       {14, 14, 14},
       {0, 0, 0}},
      {"full-screen 5 is the root sign",
       "a\\",
       "5",
       "a\xFB",
       "\x0E\xFF",
       "   a√",
       {14, 14},
       {0, 0}},
      {"special typed over a character",
       std::string("ab") + kLeft + "\\",
       "I",
       "a\x9C",
       "\x0E\xFF",
       "   a£",
       {14, 14},
       {0, 0}},
  };
  for (const Choice& c : cases) {
    SCOPED_TRACE(c.name);
    EditRun run(4, c.keys, c.later + kFinish);
    EXPECT_EQ(run.buffer.Text(1), c.text);
    EXPECT_EQ(run.buffer.Colours(1), c.colours);
    EXPECT_EQ(run.caller.Row(6), c.screen);
    for (std::size_t i = 0; i < c.fores.size(); ++i) {
      const auto cell = run.caller.Cell(4 + static_cast<int>(i), 6);
      EXPECT_EQ(cell.fore, c.fores[i]) << "column " << 4 + i;
      EXPECT_EQ(cell.back, c.backs[i]) << "column " << 4 + i;
    }
    // The menu's rows are blank again.
    for (int r = 11; r <= 17; ++r) EXPECT_EQ(run.caller.Row(r), "") << r;
  }
}

TEST(Pickers, ColourPickRecoloursFollowingLines) {
  // A pick on line 1's first character carries on into line 2, which has
  // no colour of its own.
  EditRun run(4, std::string("ab\rcd\x05") + kLeft + kLeft + "~",
              std::string("k") + kFinish);
  EXPECT_EQ(run.buffer.Colours(1), "\x0A\xFF");
  EXPECT_EQ(run.buffer.Colours(2), "\xFF\xFF");
  for (int row : {6, 7})
    for (int column : {4, 5})
      EXPECT_EQ(run.caller.Cell(column, row).fore, 10) << column << "," << row;
}

TEST(Pickers, SpecialOnTheLastLineLimitReplacesTheLastCharacter) {
  // One line of width 77 takes 75 characters; the cursor stays on the 75th.
  EditRun run(1, std::string(75, 'a') + "\\", std::string("T") + kFinish);
  EXPECT_EQ(run.buffer.Text(1), std::string(74, 'a') + "\xDB");
}

TEST(Pickers, LineModeMenus) {
  struct Case {
    std::string name;
    int which;  // 0 foreground, 1 background, 2 special
    std::string key;
    int chosen;  // -1 for ESC
    std::vector<std::string> rows;
  };
  const auto nameRow = [](std::vector<std::string> entries) {
    return Placed({{2, entries[0]},
                   {22, entries[1]},
                   {42, entries[2]},
                   {62, entries[3]}});
  };
  const std::string fore1 =
      nameRow({"A - Black", "B - Blue", "C - Green", "D - Cyan"});
  const std::string fore2 =
      nameRow({"E - Red", "F - Magenta", "G - Brown", "H - LightGray"});
  const std::string fore3 = nameRow(
      {"I - DarkGray", "J - LightBlue", "K - LightGreen", "L - LightCyan"});
  const std::string fore4 =
      nameRow({"M - LightRed", "N - LightMagenta", "O - Yellow", "P - White"});
  // A plain-text caller gets the kit's ASCII stand-ins for the line and
  // block glyphs; row 1 of the special menu holds control-range glyphs.
  const std::string special2 =
      "   I -> £   J -> ¥   K -> <   L -> >   M -> ░   N -> ▒   O -> ▓   P -> "
      "+";
  const std::string special3 =
      "   Q -> -   R -> |   S -> |   T -> -   U -> Σ   V -> Φ   W -> Ω   X -> "
      "φ";
  const std::vector<Case> cases = {
      {"foreground",
       0,
       "o",
       14,
       {"", "", fore1, fore2, fore3, fore4, "", "Choose a Color -", "", ""}},
      {"background",
       1,
       "H",
       7,
       {"", "", fore1, fore2, "", "Choose a background -", "", ""}},
      {"background refuses I",
       1,
       "ib",
       1,
       {"", "", fore1, fore2, "", "Choose a background -", "", ""}},
      {"foreground ESC",
       0,
       "\x1B",
       -1,
       {"", "", fore1, fore2, fore3, fore4, "", "Choose a Color -", "", ""}},
      {"special P is the full block",
       2,
       "p",
       0xDB,
       {"", "", "?", special2, special3, "", "Choose a character -", "", ""}},
      {"special A differs from the full-screen menu", 2, "A", 0x10, {}},
      {"special ESC", 2, "\x1B", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCaller caller({.kind = CallKind::kAscii});
    caller.Type(c.key);
    std::optional<int> chosen;
    if (c.which == 0) chosen = ChooseForegroundLine(caller.door());
    if (c.which == 1) chosen = ChooseBackgroundLine(caller.door());
    if (c.which == 2) {
      const auto ch = ChooseSpecialLine(caller.door());
      if (ch) chosen = *ch;
    }
    EXPECT_EQ(chosen.value_or(-1), c.chosen);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      if (c.rows[i] == "?") continue;
      EXPECT_EQ(caller.Row(static_cast<int>(i) + 1), c.rows[i]) << "row " << i;
    }
    // No cursor addressing, no colours: plain text only.
    const std::string sent = caller.Received();
    EXPECT_EQ(sent.find('\x1B'), std::string::npos);
  }
}

TEST(Pickers, TheTwoSpecialTablesDiffer) {
  EXPECT_EQ(kSpecialCharacters.size(), kSpecialKeys.size());
  EXPECT_EQ(kSpecialLineCharacters.size(), kSpecialLineKeys.size());
  EXPECT_EQ(kSpecialCharacters[kSpecialKeys.find('T')], '\xDB');
  EXPECT_EQ(kSpecialLineCharacters[kSpecialLineKeys.find('P')], '\xDB');
  EXPECT_EQ(kSpecialCharacters[0], '\x14');
  EXPECT_EQ(kSpecialLineCharacters[0], '\x10');
}

}  // namespace
}  // namespace murivane::wall

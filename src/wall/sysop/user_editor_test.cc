// The user editor through the test caller, on a wall read from real data
// files: what the sysop sees after each key, and what the lists hold after.
#include "wall/sysop/user_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/day_time.h"
#include "doorkit/testing/test_caller.h"
#include "store/testing/wall_fixture.h"

namespace murivane::wall {
namespace {

using doorkit::testing::TestCaller;
using store::UserRecord;
using Keys = std::vector<std::string>;

const std::string kEsc = "\x1B";
const std::string kUp = "\x1B[A";
const std::string kDown = "\x1B[B";
const std::string kRight = "\x1B[C";
const std::string kLeft = "\x1B[D";
const std::string kHome = "\x1B[H";
const std::string kEnd = "\x1B[F";
const std::string kPgUp = "\x1B[5~";
const std::string kClearField = "\x19";  // Ctrl-Y empties an input field

// Keys are typed this far apart, longer than any pause of the editor.
constexpr std::int64_t kStepMs = 5000;

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// From the browser's start: the keys that open field `field` of user `n`.
Keys ToField(int n, int field) {
  Keys keys(static_cast<std::size_t>(n - 1), ".");
  keys.push_back("\r");
  keys.insert(keys.end(), static_cast<std::size_t>(field - 1), ".");
  keys.push_back("\r");
  return keys;
}

std::string Rule() {
  std::string rule;
  for (int i = 0; i < 79; ++i) rule += "─";
  return rule;
}

// The screen as the editor left it while waiting for a key.
struct Shot {
  std::vector<std::string> rows;
  std::vector<doorkit::testing::CallerCell> cells;  // row by row
  int column = 0;
  int row = 0;
  int bells = 0;
  const std::string& Row(int r) const {
    return rows.at(static_cast<std::size_t>(r - 1));
  }
  doorkit::testing::CallerCell Cell(int c, int r) const {
    return cells.at(static_cast<std::size_t>((r - 1) * 80 + c - 1));
  }
  // From column `c` to the end of the row, for rows of plain ASCII there.
  std::string From(int c, int r) const {
    std::string out;
    for (int i = c; i <= 80; ++i) out += static_cast<char>(Cell(i, r).ch);
    return out.substr(0, out.find_last_not_of(' ') + 1);
  }
  // What follows "User #" on row 3.
  std::string Number() const { return Row(3).substr(6); }
};

class UserEditorTest : public store::WallFixture {
 protected:
  // Old Timer is user 1, the session belongs to the Sysop (user 2); Mary's
  // alias is JOHNNY.
  static std::vector<UserRecord> People() {
    UserRecord old = User("Old Timer", {1996, 7, 4}, store::kFavored);
    old.signature = "Oldie";
    old.signatureColours = std::string("\x1C\xFF\x0A", 3);
    old.foreKey = '!';
    old.backKey = '@';
    old.specialKey = 0x84;
    old.defaultFore = 12;
    old.defaultBack = 1;
    old.showDates = 0;
    old.lastRead = 2;
    UserRecord mary = User("Mary Jones", {2026, 1, 2});
    mary.signature = "JOHNNY";
    return {old, User("Sysop", {2026, 12, 1}, store::kSysop),
            User("John Smith", {2026, 3, 4}), mary,
            User("Bob Stone", {2025, 5, 6})};
  }

  // Posts by Old Timer, Bob, the Sysop and Bob again.
  static std::vector<PostSpec> Posts() {
    const store::StoredDate day{2026, 12, 1};
    return {{1, 1, day}, {5, 1, day}, {2, 1, day}, {5, 1, day}};
  }

  // The wall read from its files, the session started for `me`.
  void Open(const std::vector<UserRecord>& users,
            const std::vector<PostSpec>& posts,
            const std::string& me = "Sysop") {
    std::filesystem::remove(tmp / "Inuse.Dat");
    WriteWall(users, posts, store::NewSettings(today()));
    wall = std::make_unique<store::WallData>(dir);
    wall->StartSession(0);
    wall->FindOrAddUser(me);
    caller = std::make_unique<TestCaller>();
    caller->session().keypadEditing = false;  // as the door sets it up
    shots.clear();
    designed.clear();
  }

  // Runs the editor with key i typed i steps after the start; shot i is the
  // screen just before key i + 1. Returns the editor's answer.
  bool Edit(const Keys& keys) {
    const std::int64_t start = doorkit::Millis(caller->clock().Now());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto step = static_cast<std::int64_t>(i);
      caller->TypeAt(static_cast<double>((step + 1) * kStepMs) / 1000, keys[i]);
      caller->waiter().Schedule(start + step * kStepMs + kStepMs - 500,
                                [this] { shots.push_back(Take()); });
    }
    return RunUserEditor(caller->door(), *wall,
                         [this](UserRecord& u) { Design(u); });
  }

  // The alias designer's stand-in: notes whom it was called for, paints
  // over the screen and gives the alias `newSignature` when there is one.
  void Design(UserRecord& u) {
    designed.push_back(u.name);
    caller->door().ClearScreen();
    caller->door().ShowText("Designing");
    if (!newSignature.empty()) {
      u.signature = newSignature;
      u.signatureColours = "\x0C";
    }
  }

  Shot Take() {
    Shot s;
    for (int r = 1; r <= 24; ++r) {
      s.rows.push_back(caller->Row(r));
      for (int c = 1; c <= 80; ++c) s.cells.push_back(caller->Cell(c, r));
    }
    s.column = caller->terminal().cursorColumn();
    s.row = caller->terminal().cursorRow();
    s.bells = caller->bells();
    return s;
  }

  std::vector<std::string> Numbers() const {
    std::vector<std::string> out;
    for (const Shot& s : shots) out.push_back(s.Number());
    return out;
  }

  bool Received(std::string_view text) {
    return caller->Received().find(text) != std::string::npos;
  }

  UserRecord& At(int n) { return *wall->UserAt(n); }

  std::unique_ptr<store::WallData> wall;
  std::unique_ptr<TestCaller> caller;
  std::vector<Shot> shots;
  std::vector<std::string> designed;
  std::string newSignature;
};

TEST_F(UserEditorTest, FormShowsEveryFieldOfTheFirstUser) {
  Open(People(), Posts());
  EXPECT_FALSE(Edit({kEsc}));
  const Shot& s = shots.at(0);
  EXPECT_EQ(s.Row(1), std::string(26, ' ') + "  Murivane - User Editor");
  EXPECT_EQ(s.Row(2), Rule());
  EXPECT_EQ(s.Row(19), Rule());
  const std::vector<std::string> form = {"User #1",
                                         "",
                                         "  Name: Old Timer",
                                         "  Signature: Oldie",
                                         "  LastOn: 7/4/1996",
                                         "  Access: Favored",
                                         "  Foreground Color Key: !",
                                         "  Background Color Key: @",
                                         "  Special Character Key: ä",
                                         "  Default Foreground Color: LightRed",
                                         "  Default Background Color: Blue",
                                         "  Display Message Dates: No",
                                         "  Display Net Address: Yes",
                                         "  LastRead: 2",
                                         "",
                                         ""};
  for (std::size_t i = 0; i < form.size(); ++i)
    EXPECT_EQ(s.Row(static_cast<int>(i) + 3), form[i]);
  EXPECT_EQ(s.Row(20),
            " There are currently 5 users.  Select one using arrow keys(or "
            "'.' & ','),");
  EXPECT_EQ(s.Row(21),
            " or by manual entry.  Press 'N' for a Name seach, 'D' to Delete "
            "a User,");
  EXPECT_EQ(s.Row(22), " ENTER to Edit a User, or press ESC. to Quit.");
  EXPECT_EQ(s.Row(23), " : 1");
  EXPECT_EQ(s.column, 4);
  EXPECT_EQ(s.row, 23);
  // Labels in brown, values in yellow, the alias in its own colours.
  EXPECT_EQ(s.Cell(3, 5).fore, 6);
  EXPECT_EQ(s.Cell(9, 5).fore, 14);
  EXPECT_EQ(s.Cell(14, 6).fore, 12);
  EXPECT_EQ(s.Cell(14, 6).back, 1);
  EXPECT_EQ(s.Cell(15, 6).fore, 12);
  EXPECT_EQ(s.Cell(16, 6).fore, 10);
  EXPECT_EQ(s.Cell(16, 6).back, 0);
  EXPECT_EQ(s.Cell(3, 21).fore, 3);
  EXPECT_EQ(s.Cell(30, 21).fore, 12);  // the N
  EXPECT_EQ(s.Cell(5, 3).fore, 5);     // User #
  EXPECT_EQ(s.Cell(4, 23).fore, 11);
}

TEST_F(UserEditorTest, PagingGoesRoundAtBothEnds) {
  Open(People(), Posts());
  const Keys keys = {".",   ".",   ",",   ",",   ",",  kUp,   kRight,
                     kDown, kLeft, kLeft, kHome, kEnd, kPgUp, kEsc};
  EXPECT_FALSE(Edit(keys));
  EXPECT_EQ(Numbers(),
            (std::vector<std::string>{"1", "2", "3", "2", "1", "5", "1", "2",
                                      "1", "5", "4", "1", "5", "5"}));
  EXPECT_EQ(shots.back().Row(5), "  Name: Bob Stone");
  EXPECT_EQ(shots.back().Row(23), " : 5");
  EXPECT_EQ(shots.back().bells, shots[shots.size() - 2].bells + 1);  // PgUp
}

TEST_F(UserEditorTest, ManualEntryTakesOnlyNumbersOfUsers) {
  struct Case {
    std::string typed;
    std::string shown;
  };
  for (const Case& c : {Case{"3", "3"}, Case{"5", "5"}, Case{"0", "2"},
                        Case{"6", "2"}, Case{"12", "2"}, Case{"00004", "4"}}) {
    Open(People(), Posts());
    Edit({".", c.typed.substr(0, 1), c.typed.substr(1) + "\r", kEsc});
    EXPECT_EQ(shots.at(3).Number(), c.shown) << c.typed;
    EXPECT_EQ(shots.at(3).Row(23), " : " + c.shown) << c.typed;
  }
}

TEST_F(UserEditorTest, NameSearchFindsNamesThenAliases) {
  Open(People(), Posts());
  EXPECT_FALSE(Edit({"n", "oHn\r", "n", "y", kEsc}));
  EXPECT_EQ(shots.at(1).Row(20),
            " Enter the name(or partial string) you want to search for.");
  EXPECT_EQ(shots.at(1).Row(21), " :");
  EXPECT_EQ(shots.at(2).Number(), "3");
  EXPECT_EQ(shots.at(2).Row(5), "  Name: John Smith");
  EXPECT_EQ(shots.at(2).Row(22), " Is this the user you want(Y/n)?");
  EXPECT_EQ(shots.at(3).Number(), "4");
  EXPECT_EQ(shots.at(3).Row(6), "  Signature: JOHNNY");
  // Y takes Mary and brings the help back.
  EXPECT_EQ(shots.at(4).Number(), "4");
  EXPECT_EQ(shots.at(4).Row(23), " : 4");
  EXPECT_EQ(shots.at(4).Row(22),
            " ENTER to Edit a User, or press ESC. to Quit.");
}

TEST_F(UserEditorTest, SearchWithoutMatchKeepsTheCurrentUser) {
  for (const Keys& search :
       {Keys{"n", "zzz\r"}, Keys{"n", "ohn\r", "n", "n"}}) {
    Open(People(), Posts());
    Edit(Keys{"."} + search + Keys{kEsc});
    EXPECT_TRUE(Received(" No More Matches.")) << search[1];
    const Shot& after = shots.back();
    EXPECT_EQ(after.Number(), "2");
    EXPECT_EQ(after.Row(5), "  Name: Sysop");
    EXPECT_EQ(after.Row(22), " ENTER to Edit a User, or press ESC. to Quit.");
  }
}

TEST_F(UserEditorTest, FieldEditorStepsThroughTheFields) {
  Open(People(), Posts());
  const Keys keys = {"\r",  ",",  ".", ".",   kDown, kRight, kUp,
                     kLeft, kEnd, ".", kHome, kPgUp, kEsc,   kEsc};
  EXPECT_FALSE(Edit(keys));
  struct Place {
    int column;
    int row;
  };
  const std::vector<Place> expected = {
      {4, 23}, {9, 5},  {13, 16}, {9, 5}, {14, 6}, {11, 7}, {11, 8},
      {11, 7}, {14, 6}, {13, 16}, {9, 5}, {9, 5},  {9, 5},  {4, 23}};
  ASSERT_EQ(shots.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shots[i].column, expected[i].column) << i;
    EXPECT_EQ(shots[i].row, expected[i].row) << i;
  }
  EXPECT_EQ(shots[12].bells, shots[11].bells + 1);  // PgUp
}

TEST_F(UserEditorTest, NameEditsAndClashes) {
  struct Case {
    std::string typed;
    std::string name;
    bool changed;
    bool refused;
  };
  // Callers are found by their exact name, so only an exact clash is one.
  for (const Case& c : {Case{"Ann\r", "Ann", true, false},
                        Case{"John Smith\r", "Old Timer", false, true},
                        Case{"JOHN SMITH\r", "JOHN SMITH", true, false},
                        Case{kClearField + "\r", "Old Timer", false, false},
                        Case{"\r", "Old Timer", false, false}}) {
    Open(People(), Posts());
    EXPECT_EQ(Edit(ToField(1, 1) + Keys{c.typed, kEsc, kEsc}), c.changed)
        << c.typed;
    EXPECT_EQ(At(1).name, c.name) << c.typed;
    EXPECT_EQ(At(3).name, "John Smith");
    EXPECT_EQ(Received("Another user already has that name."), c.refused)
        << c.typed;
    EXPECT_EQ(shots.back().Row(5), "  Name: " + c.name);
    EXPECT_EQ(shots.back().Row(24), "");
  }
}

TEST_F(UserEditorTest, NameFieldIsAnInputFieldWhileEdited) {
  Open(People(), Posts());
  Edit(ToField(1, 1) + Keys{"Al", "\r", kEsc, kEsc});
  const Shot& open = shots.at(2);
  EXPECT_EQ(open.Cell(9, 5).fore, 1);
  EXPECT_EQ(open.Cell(9, 5).back, 7);
  EXPECT_EQ(open.Cell(80, 5).back, 7);  // the field reaches the edge
  const Shot& typing = shots.at(3);
  EXPECT_EQ(typing.Row(5), "  Name: Ald Timer");  // typing overwrites
  EXPECT_EQ(typing.column, 11);
  const Shot& done = shots.at(4);
  EXPECT_EQ(done.Row(5), "  Name: Al");
  EXPECT_EQ(done.Cell(9, 5).fore, 14);
  EXPECT_EQ(done.Cell(9, 5).back, 0);
  EXPECT_EQ(done.Cell(80, 5).back, 0);
  EXPECT_EQ(At(1).name, "Al");
}

TEST_F(UserEditorTest, SignatureGoesToTheDesignerAndTheScreenComesBack) {
  for (const std::string alias : {"Ace", ""}) {
    Open(People(), Posts());
    newSignature = alias;
    EXPECT_EQ(Edit(ToField(3, 2) + Keys{kEsc, kEsc}), !alias.empty());
    EXPECT_EQ(designed, std::vector<std::string>{"John Smith"});
    const Shot& back = shots.at(5);
    EXPECT_EQ(back.Row(1), std::string(26, ' ') + "  Murivane - User Editor");
    EXPECT_EQ(back.Row(5), "  Name: John Smith");
    EXPECT_EQ(back.Row(6),
              "  Signature: " + (alias.empty() ? "John Smith" : alias));
    EXPECT_EQ(back.Row(22), " ENTER to Edit a User, or press ESC. to Quit.");
    EXPECT_EQ(back.column, 14);
    EXPECT_EQ(back.row, 6);
    EXPECT_EQ(back.Cell(14, 6).fore, alias.empty() ? 14 : 12);
    EXPECT_EQ(At(3).signature, alias.empty() ? "John Smith" : alias);
  }
}

TEST_F(UserEditorTest, LastOnTakesMonthDayYear) {
  struct Case {
    std::string typed;
    store::StoredDate date;
    std::string shown;
  };
  const store::StoredDate old{1996, 7, 4};
  for (const Case& c :
       {Case{"7/4/1995", {1995, 7, 4}, "7/4/1995"},
        Case{"12/31/2001", {2001, 12, 31}, "12/31/2001"},
        Case{"01/02/19991", {1999, 1, 2}, "1/2/1999"},
        Case{"7/4", old, "7/4/1996"}, Case{"13/1/1995", old, "7/4/1996"},
        Case{"0/1/1995", old, "7/4/1996"}, Case{"1/32/1995", old, "7/4/1996"},
        Case{"1/0/1995", old, "7/4/1996"}, Case{"1/1/0", old, "7/4/1996"},
        Case{"a/1/1995", old, "7/4/1996"}, Case{"", old, "7/4/1996"}}) {
    SCOPED_TRACE(c.typed);
    Open(People(), Posts());
    const bool changed =
        Edit(ToField(1, 3) + Keys{kClearField + c.typed + "\r", kEsc, kEsc});
    EXPECT_EQ(At(1).lastOn, c.date) << c.typed;
    EXPECT_EQ(changed, !(c.date == old)) << c.typed;
    EXPECT_EQ(shots.back().Row(7), "  LastOn: " + c.shown) << c.typed;
  }
}

TEST_F(UserEditorTest, AccessPopUpMovesAndKeepsEachChoice) {
  Open(People(), Posts());
  // John is Normal (3).
  const Keys keys =
      ToField(3, 4) + Keys{".", kDown, ",",   kUp,  kUp,  kUp, kUp,
                           ",", ".",   kLeft, "\r", kEsc, kEsc};
  EXPECT_TRUE(Edit(keys));
  const std::vector<std::string> levels = {
      "Disgrace",   "Read Only", "Disgrace", "Normal", "Favored",
      "Asst-Sysop", "Sysop",     "Twit",     "Sysop",  "Sysop"};
  const std::size_t first = 8;  // the shot after the first move
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const Shot& s = shots.at(first + i);
    EXPECT_EQ(s.Row(8), "  Access: " + levels[i]) << i;
  }
  // The list while it is open: the names from column 66, the choice lit.
  const Shot& open = shots.at(first - 1);
  EXPECT_EQ(open.Row(8), "  Access: Normal");
  EXPECT_EQ(open.Row(12).substr(65), " Sysop");
  EXPECT_EQ(open.Row(18).substr(65), " Twit");
  EXPECT_EQ(open.Cell(67, 14).fore, 1);  // Favored
  EXPECT_EQ(open.Cell(67, 14).back, 7);
  EXPECT_EQ(open.Cell(67, 15).fore, 7);  // Normal, lit
  EXPECT_EQ(open.Cell(67, 15).back, 4);
  EXPECT_EQ(shots.at(first).Cell(67, 15).back, 7);  // Disgrace is lit now
  EXPECT_EQ(shots.at(first).Cell(67, 16).back, 4);
  EXPECT_EQ(shots.at(first + 9).bells, shots.at(first + 8).bells + 1);
  // CR gives the screen back.
  const Shot& closed = shots.at(first + 10);
  for (int row = 12; row <= 18; ++row)
    EXPECT_EQ(closed.Row(row), shots.at(first - 2).Row(row)) << row;
  EXPECT_EQ(closed.Row(8), "  Access: Sysop");
  EXPECT_EQ(At(3).access, store::kSysop);
}

TEST_F(UserEditorTest, ColourPopUps) {
  struct Case {
    int field;
    Keys moves;
    std::vector<std::string> shown;  // after each move
    int top;                         // the list's first row
    std::uint8_t fore;
    std::uint8_t back;
  };
  // Old Timer draws in LightRed (12) on Blue (1).
  const std::vector<Case> cases = {
      {8,
       {".", kRight, kDown, ".", ",", kUp, kLeft},
       {"LightMagenta", "Yellow", "White", "Black", "White", "Yellow",
        "LightMagenta"},
       3,
       13,
       1},
      {9,
       {",", ",", kLeft, kRight, kDown, "."},
       {"Black", "LightGray", "Brown", "LightGray", "Black", "Blue"},
       11,
       12,
       1},
      {9, {".", ".", kDown}, {"Green", "Cyan", "Red"}, 11, 12, 4},
  };
  for (const Case& c : cases) {
    Open(People(), Posts());
    EXPECT_EQ(Edit(ToField(1, c.field) + c.moves + Keys{"\r", kEsc, kEsc}),
              c.fore != 12 || c.back != 1)
        << c.field;
    const int row = c.field + 4;
    const std::string label = c.field == 8 ? "  Default Foreground Color: "
                                           : "  Default Background Color: ";
    const std::size_t opened = 1 + static_cast<std::size_t>(c.field);
    const std::size_t first = opened + 1;  // after the first move
    EXPECT_EQ(shots.at(opened).From(64, c.top), " Black") << c.field;
    EXPECT_EQ(shots.at(opened).From(64, 18),
              c.field == 8 ? " White" : " LightGray");
    for (std::size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_EQ(shots.at(first + i).Row(row).substr(0, 63),
                label + c.shown[i] +
                    std::string(63 - label.size() - c.shown[i].size(), ' '))
          << c.field << " " << i;
    const Shot& closed = shots.at(first + c.shown.size());
    EXPECT_EQ(closed.Row(row), label + c.shown.back());
    EXPECT_EQ(closed.Row(c.top), shots.at(0).Row(c.top));
    EXPECT_EQ(closed.Row(18), shots.at(0).Row(18));
    EXPECT_EQ(At(1).defaultFore, c.fore);
    EXPECT_EQ(At(1).defaultBack, c.back);
  }
}

TEST_F(UserEditorTest, CommandKeysTakeOnlyTheirCharacters) {
  struct Case {
    int field;
    Keys typed;
    std::uint8_t fore, back, special;
  };
  // Old Timer's keys are !, @ and ä (0x84).
  const std::vector<Case> cases = {
      {5, {"a"}, 'A', '@', 0x84},
      {6, {"`"}, '!', '`', 0x84},
      {7, {"\x8D"}, '!', '@', 0x8D},
      {5, {" "}, '!', '@', 0x84},
      {6, {"\r"}, '!', '@', 0x84},
      {7, {kEsc}, '!', '@', 0x84},
      {5, {"\x8A", "\x01", "%"}, '%', '@', 0x84},  // refused, then taken
  };
  for (const Case& c : cases) {
    Open(People(), Posts());
    const bool changed = Edit(ToField(1, c.field) + c.typed + Keys{kEsc, kEsc});
    const UserRecord& u = At(1);
    EXPECT_EQ(u.foreKey, c.fore) << c.field << c.typed[0];
    EXPECT_EQ(u.backKey, c.back);
    EXPECT_EQ(u.specialKey, c.special);
    EXPECT_EQ(changed, c.fore != '!' || c.back != '@' || c.special != 0x84);
  }
  // The refused keys beep.
  EXPECT_EQ(shots.at(8).bells, shots.at(6).bells + 2);
}

TEST_F(UserEditorTest, YesNoFieldsToggle) {
  Open(People(), Posts());
  EXPECT_TRUE(Edit(ToField(1, 10) + Keys{".", "\r", "\r", kEsc, kEsc}));
  EXPECT_EQ(shots.at(11).Row(14), "  Display Message Dates: Yes");
  EXPECT_EQ(shots.at(13).Row(15), "  Display Net Address: No");
  EXPECT_EQ(shots.at(14).Row(15), "  Display Net Address: Yes");
  EXPECT_EQ(At(1).showDates, 1);
  EXPECT_EQ(At(1).showAddress, 1);
}

TEST_F(UserEditorTest, LastReadStaysWithinThePosts) {
  struct Case {
    std::int16_t before;
    Keys typed;
    std::int16_t after;
  };
  // Four posts on the wall.
  const std::vector<Case> cases = {
      {2, {"3\r"}, 3},
      {2, {"0\r", "5\r", "4\r"}, 4},  // 0 and 5 are asked again
      {2, {"\r"}, 2},                 // the old value stays
      {9, {"4\r"}, 4},                // lowered to the post count
      {9, {"\r", "1\r"}, 1},          // the old value is out of bounds now
  };
  for (const Case& c : cases) {
    std::vector<UserRecord> users = People();
    users[0].lastRead = c.before;
    Open(users, Posts());
    const bool changed =
        Edit(Keys{"\r", kEnd, "\r"} + c.typed + Keys{kEsc, kEsc});
    EXPECT_EQ(At(1).lastRead, c.after) << c.typed[0];
    EXPECT_EQ(changed, c.after != c.before);
    EXPECT_EQ(shots.back().Row(16), "  LastRead: " + std::to_string(c.after));
  }
}

TEST_F(UserEditorTest, LastReadOnAnEmptyWallIsRefused) {
  Open(People(), {});
  EXPECT_FALSE(Edit(Keys{"\r", kEnd, "\r", kEsc, kEsc}));
  EXPECT_TRUE(Received("There are no posts on the wall."));
  EXPECT_EQ(At(1).lastRead, 2);
  EXPECT_EQ(shots.at(3).Row(16), "  LastRead: 2");
  EXPECT_EQ(shots.at(3).Row(24), "");
}

TEST_F(UserEditorTest, DeletingTheFirstUserStaysOnTheFirst) {
  Open(People(), Posts());
  EXPECT_TRUE(Edit({"d", "y", kEsc}));
  EXPECT_EQ(shots.at(1).Row(24),
            " Are you sure you want do delete Old Timer(y/N)?");
  EXPECT_EQ(shots.at(2).Number(), "1");
  EXPECT_EQ(shots.at(2).Row(5), "  Name: Bob Stone");
  EXPECT_EQ(shots.at(2).Row(20).substr(0, 29), " There are currently 4 users.");
  EXPECT_EQ(shots.at(2).Row(24), "");
  EXPECT_TRUE(Received("Old Timer Deleted."));
  ASSERT_EQ(wall->userCount(), 4);
  EXPECT_EQ(At(1).name, "Bob Stone");
  EXPECT_EQ(wall->CurrentUserNumber(), 2);
  // Old Timer's post is gone; Bob's posts follow him to number 1.
  ASSERT_EQ(wall->postCount(), 3);
  EXPECT_EQ(wall->posts[0].author, 1);
  EXPECT_EQ(wall->posts[1].author, 2);
  EXPECT_EQ(wall->posts[2].author, 1);
}

TEST_F(UserEditorTest, DeletingTheLastUser) {
  Open(People(), Posts());
  EXPECT_TRUE(Edit({kEnd, "D", "Y", kEsc}));
  EXPECT_EQ(shots.at(3).Number(), "4");
  EXPECT_EQ(shots.at(3).Row(5), "  Name: Mary Jones");
  ASSERT_EQ(wall->userCount(), 4);
  ASSERT_EQ(wall->postCount(), 2);
  EXPECT_EQ(wall->posts[0].author, 1);
  EXPECT_EQ(wall->posts[1].author, 2);
}

TEST_F(UserEditorTest, DeletionNeedsAYes) {
  for (const std::string answer : {"n", " ", "\r"}) {
    Open(People(), Posts());
    EXPECT_FALSE(Edit({"d", answer, kEsc}));
    EXPECT_EQ(wall->userCount(), 5);
    EXPECT_EQ(wall->postCount(), 4);
    EXPECT_EQ(shots.at(2).Row(24), "");
    EXPECT_EQ(shots.at(2).Number(), "1");
  }
}

TEST_F(UserEditorTest, OwnRecordIsNotDeleted) {
  Open(People(), Posts());
  std::string during;
  const std::int64_t start = doorkit::Millis(caller->clock().Now());
  caller->waiter().Schedule(start + 2 * kStepMs + 1000,
                            [&] { during = caller->Row(24); });
  EXPECT_FALSE(Edit({".", "d", kEsc}));
  EXPECT_EQ(during,
            " You can't delete your own record while you are using it.");
  EXPECT_EQ(shots.at(2).Row(24), "");
  EXPECT_EQ(shots.at(2).Number(), "2");
  EXPECT_FALSE(Received("Are you sure"));
  EXPECT_EQ(wall->userCount(), 5);
  EXPECT_EQ(wall->CurrentUserNumber(), 2);
}

}  // namespace
}  // namespace murivane::wall

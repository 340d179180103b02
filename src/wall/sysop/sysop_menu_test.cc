#include "wall/sysop/sysop_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/day_time.h"
#include "doorkit/testing/test_caller.h"
#include "store/testing/wall_fixture.h"
#include "wall/sysop/ibbs_config.h"

namespace murivane::wall {
namespace {

using doorkit::testing::TestCaller;
using store::names::kMsgs;
using store::names::kMsgTxt;
using store::names::kUsers;

const std::string kTitle = "-=> Murivane Sysop Menu <=-";
const std::string kGoodConfig =
    "Rock BBS\r\n"
    "1:234/56.7\r\n"
    "C:\\NETMAIL\r\n"
    "C:\\INBOUND\r\n"
    "MRV\r\n"
    "BINKLEY\r\n";

class SysopMenuTest : public store::WallFixture {
 protected:
  // Three users and four posts, in the files and in the lists.
  void SetUp() override {
    std::vector<store::UserRecord> users = {User("Sy", today(), store::kSysop),
                                            User("Ann", today()),
                                            User("Bob", today())};
    users[1].lastRead = 3;
    WriteWall(
        users,
        {{1, 2, today()}, {2, 3, today()}, {3, 1, today()}, {2, 2, today()}},
        store::NewSettings(today()));
    wall.Refresh();
    filesBefore = FileBytes();
  }

  // The three tools record their calls; the editors report `listsChanged`
  // after running `edit` on the lists.
  SysopTools Tools() {
    const auto editor = [this](char key) {
      return [this, key] {
        calls += key;
        ToolScreen();
        if (edit) edit();
        return listsChanged;
      };
    };
    return {editor('E'), editor('C'), [this] {
              calls += 'B';
              ToolScreen();
              if (edit) edit();
            }};
  }
  // The other screens take the whole screen.
  void ToolScreen() {
    caller->door().ClearScreen();
    caller->door().ShowText("another screen");
  }

  // Runs the menu: `keys` typed ahead, each of `later` a second after the
  // one before (an empty one types nothing); `screens` gets the screen at
  // each of the times in `lookAt` (seconds from the start).
  void Run(const std::string& keys, const std::vector<std::string>& later = {},
           const std::vector<double>& lookAt = {}) {
    caller = std::make_unique<TestCaller>();
    screens.clear();
    const std::int64_t now = doorkit::Millis(caller->clock().Now());
    for (double at : lookAt)
      caller->waiter().Schedule(now + static_cast<std::int64_t>(at * 1000),
                                [this] {
                                  screens.emplace_back();
                                  for (int r = 1; r <= 24; ++r)
                                    screens.back().push_back(caller->Row(r));
                                });
    caller->Type(keys);
    for (std::size_t i = 0; i < later.size(); ++i)
      if (!later[i].empty())
        caller->TypeAt(static_cast<double>(i + 1), later[i]);
    SysopMenu menu(caller->door(), wall, tmp.path(), Tools());
    menu.Run();
    changed = menu.needsCompaction();
  }
  // Row `row` of the first screen looked at, from `column` on.
  std::string SeenFrom(int row, int column = 1) {
    EXPECT_FALSE(screens.empty());
    if (screens.empty()) return "?";
    return From(screens[0][static_cast<std::size_t>(row - 1)], column);
  }
  // A row of UTF-8 text from a column on.
  static std::string From(const std::string& row, int column) {
    std::size_t at = 0;
    for (int c = 1; c < column && at < row.size(); ++c) {
      ++at;
      while (at < row.size() &&
             (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80)
        ++at;
    }
    return row.substr(at);
  }

  // Runs the menu and returns the exit code it ended the door with, or -1.
  int RunToExit(const std::string& keys) {
    try {
      Run(keys);
    } catch (const base::ProgramExit& exit) {
      return exit.code();
    }
    return -1;
  }

  std::vector<std::vector<std::uint8_t>> FileBytes() {
    return {testing::ReadBytes(tmp / "Users.Dat"),
            testing::ReadBytes(tmp / "Msgs.Dat"),
            testing::ReadBytes(tmp / "MsgTxt.Dat")};
  }

  // The files hold what the lists hold, each post's lines in post order.
  void ExpectFilesMatchLists(const std::vector<std::string>& lines) {
    EXPECT_EQ(Read<store::UserRecord>(kUsers), wall.users);
    EXPECT_EQ(Read<store::PostHeader>(kMsgs), wall.posts);
    std::vector<std::string> texts;
    for (const store::PostLine& l : Read<store::PostLine>(kMsgTxt))
      texts.push_back(l.text);
    EXPECT_EQ(texts, lines);
    std::vector<std::string> owned;
    for (const store::PostHeader& h : wall.posts)
      for (const std::string& t : PostTexts(h)) owned.push_back(t);
    EXPECT_EQ(owned, lines);
  }

  store::WallData wall{dir};
  std::unique_ptr<TestCaller> caller;
  std::vector<std::vector<std::uint8_t>> filesBefore;
  std::string calls;
  bool listsChanged = false;
  std::function<void()> edit;
  std::vector<std::vector<std::string>> screens;
  bool changed = false;  // the menu's NeedsCompaction at its end
};

TEST_F(SysopMenuTest, DrawsTheMenu) {
  wall.settings.keepPostDays = 14;
  caller = std::make_unique<TestCaller>();
  SysopMenu(caller->door(), wall, tmp.path(), Tools()).Draw();
  const std::vector<std::string> expected = {
      kTitle,
      "",
      "    «E»dit User",
      "    «C»hange/Delete offensive postings",
      "    «L»ines per access level",
      "    «D»ays to keep inactive Users - 30    { 0 = Don't delete for "
      "inactivity }",
      "    «#»of days to keep a post     - 14    { 0 = Don't delete by date. }",
      "    «M»aximum # of posts          - 100",
      "    «G»rafitti Echoing            - Off",
      "    «B»BS Signature               - None",
      "    «A»llow Anonymous posts       - Yes",
      "    «S»how date of posting        - No",
      "    «V»iew real names             - No",
      "    «W»ipe the Wall Clean",
      "    «Q»uit to Main Menu",
      "",
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(caller->Row(static_cast<int>(i) + 1), expected[i])
        << "row " << i + 1;
  struct Colour {
    int column, row, fore;
  };
  const std::vector<Colour> cells = {
      // The title.
      {1, 1, 15},
      {2, 1, 14},
      {3, 1, 12},
      {5, 1, 3},
      // A menu row: brackets, key, label.
      {5, 3, 7},
      {6, 3, 14},
      {7, 3, 7},
      {8, 3, 10},
      // Values, and the notes behind the day counts.
      {37, 6, 4},
      {39, 6, 11},
      {43, 6, 11},
      {37, 8, 4},
      {37, 9, 4},
      {37, 11, 4},
      // Without echoing the signature row looks off; the name keeps its
      // colour.
      {6, 10, 7},
      {8, 10, 7},
      {37, 10, 3},
      {6, 9, 14},
      {6, 11, 14}};
  for (const Colour& c : cells)
    EXPECT_EQ(caller->Cell(c.column, c.row).fore, c.fore)
        << c.column << "," << c.row;
}

TEST_F(SysopMenuTest, SignatureRowWhileEchoing) {
  wall.settings.echoOn = 1;
  wall.settings.ownSignature.bbsName = "Rock";
  wall.settings.ownSignature.bbsNameColours = "\x1C\xFF\x0E\xFF";
  caller = std::make_unique<TestCaller>();
  SysopMenu(caller->door(), wall, tmp.path(), Tools()).Draw();
  EXPECT_EQ(caller->Row(9), "    «G»rafitti Echoing            - On");
  EXPECT_EQ(caller->Row(10), "    «B»BS Signature               - Rock");
  EXPECT_EQ(caller->Cell(6, 10).fore, 14);
  EXPECT_EQ(caller->Cell(8, 10).fore, 10);
  struct Colour {
    int column, fore, back;
  };
  for (const Colour& c :
       std::vector<Colour>{{37, 12, 1}, {38, 12, 1}, {39, 14, 0}, {40, 14, 0}})
    EXPECT_EQ(std::make_pair(caller->Cell(c.column, 10).fore,
                             caller->Cell(c.column, 10).back),
              std::make_pair(c.fore, c.back))
        << c.column;
}

TEST_F(SysopMenuTest, PromptAndLeaving) {
  Run("", {"xq"}, {0.5});
  EXPECT_EQ(SeenFrom(17), ">»");
  EXPECT_EQ(caller->bells(), 1);  // x is no menu key
  // Q leaves a clear screen and, with nothing changed, the files as they
  // were.
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(caller->Row(r), "") << r;
  EXPECT_FALSE(changed);
  EXPECT_EQ(FileBytes(), filesBefore);
}

// E, C and B open the other screens, and the menu is drawn again after
// each.
TEST_F(SysopMenuTest, ToolsAndTheMenuAfterThem) {
  edit = [this] {
    wall.settings.ownSignature.bbsName = "Rock";
    wall.settings.ownSignature.bbsNameColours = "\x0C";
  };
  for (const std::string keys : {"E", "c", "b"}) {
    SCOPED_TRACE(keys);
    calls.clear();
    Run(keys, {"q"}, {0.5});
    EXPECT_EQ(calls, std::string(1, static_cast<char>(std::toupper(keys[0]))));
    EXPECT_EQ(SeenFrom(1), kTitle);
    EXPECT_EQ(SeenFrom(10), "    «B»BS Signature               - Rock");
    EXPECT_EQ(SeenFrom(17), ">»");
  }
  EXPECT_EQ(FileBytes(), filesBefore);
}

TEST_F(SysopMenuTest, NumberEntries) {
  struct Case {
    std::string keys;
    char key;
    int value;
    std::string shown;  // from column 37 on
  };
  const std::string days = "{ 0 = Don't delete for inactivity }";
  const std::string posts = "{ 0 = Don't delete by date. }";
  const std::vector<Case> cases = {
      {"D0\r", 'D', 0, "0     " + days},
      {"D256\r7\r", 'D', 7, "7     " + days},
      {"D255\r", 'D', 255, "255   " + days},
      {"D\r", 'D', 30, "30    " + days},  // an empty entry keeps the value
      {"#255\r", '#', 255, "255   " + posts},
      {"#256\r0\r", '#', 0, "0     " + posts},
      {"M0\r1\r", 'M', 1, "1"},
      {"M1000\r", 'M', 1000, "1000"},
      {"M1001\r250\r", 'M', 250, "250"},
      {"m\r", 'M', 100, "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    wall.settings = store::NewSettings(today());
    Run(c.keys, {"q"}, {0.5});
    const store::SystemSettings& s = wall.settings;
    const int value = c.key == 'D'   ? s.keepUserDays
                      : c.key == '#' ? s.keepPostDays
                                     : s.maxPosts;
    EXPECT_EQ(value, c.value);
    const int row = c.key == 'D' ? 6 : c.key == '#' ? 7 : 8;
    EXPECT_EQ(SeenFrom(row, 37), c.shown);
    EXPECT_EQ(SeenFrom(17), ">»");
    EXPECT_EQ(caller->bells(), 0);
  }
}

TEST_F(SysopMenuTest, NumberEntryShowsTheFieldHighlighted) {
  std::vector<int> seen;
  caller = std::make_unique<TestCaller>();
  const std::int64_t now = doorkit::Millis(caller->clock().Now());
  caller->waiter().Schedule(now + 500, [&] {
    for (int column : {37, 38, 41})
      seen.push_back(caller->Cell(column, 8).back);
    seen.push_back(caller->terminal().cursorColumn());
    seen.push_back(caller->terminal().cursorRow());
  });
  caller->Type("M");
  caller->TypeAt(1, "\rq");
  SysopMenu(caller->door(), wall, tmp.path(), Tools()).Run();
  // The value and the rest of its row on light gray, the cursor on it.
  EXPECT_EQ(seen, (std::vector<int>{7, 7, 7, 37, 8}));
  EXPECT_EQ(caller->Cell(37, 8).back, 0);
}

TEST_F(SysopMenuTest, LinesPerAccessLevel) {
  struct Case {
    std::string keys;  // the lines screen's keys before Q
    std::array<std::uint8_t, 5> lines;
    int beeps;
  };
  const std::vector<Case> cases = {
      {"10\r21\r15\r", {15, 10, 7, 4, 1}, 0},
      {"520\r", {20, 10, 7, 4, 20}, 0},
      {"3\r", {20, 10, 7, 4, 1}, 0},  // an empty entry keeps the value
      {"21\r", {20, 1, 7, 4, 1}, 0},
      {"64\r", {20, 10, 7, 4, 1}, 1},  // 6 is no level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    wall.settings = store::NewSettings(today());
    caller = std::make_unique<TestCaller>();
    caller->Type(c.keys + "q");
    SysopMenu(caller->door(), wall, tmp.path(), Tools()).LinesPerLevelScreen();
    EXPECT_EQ(wall.settings.linesPerLevel, c.lines);
    EXPECT_EQ(caller->bells(), c.beeps);
    const auto& l = c.lines;
    const std::vector<std::string> expected = {
        "Lines of Grafitti per Access Level",
        "",
        "    «1»  Sysop     : " + std::to_string(l[0]),
        "    «2»  Asst-Sysop: " + std::to_string(l[1]),
        "    «3»  Favored   : " + std::to_string(l[2]),
        "    «4»  Normal    : " + std::to_string(l[3]),
        "    «5»  Disgrace  : " + std::to_string(l[4]),
        "",
        "    «Q»  Quit to main menu.",
        "",
        "Choose one »> Q",
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(caller->Row(static_cast<int>(i) + 1), expected[i]) << i + 1;
    EXPECT_EQ(caller->Cell(22, 3).fore, 4);
    EXPECT_EQ(caller->Cell(22, 3).back, 0);
    EXPECT_EQ(caller->Cell(10, 3).fore, 3);
  }
}

TEST_F(SysopMenuTest, LinesScreenIsReachedWithL) {
  Run("l", {"5", "2\r", "q", "q"}, {0.5});
  EXPECT_EQ(SeenFrom(1), "Lines of Grafitti per Access Level");
  EXPECT_EQ(wall.settings.linesPerLevel[4], 2);
  EXPECT_FALSE(changed);
}

TEST_F(SysopMenuTest, DisplayToggles) {
  struct Case {
    std::string keys;
    std::uint8_t anonymous, dates, realNames;
    std::string row11, row12, row13;  // the values as shown afterwards
  };
  const std::vector<Case> cases = {
      {"ASV", 0, 1, 1, "No", "Yes", "Yes"},
      {"a", 0, 0, 0, "No", "No", "No"},
      {"ASVasv", 1, 0, 0, "Yes", "No", "No"},
      {"VV", 1, 0, 0, "Yes", "No", "No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    wall.settings = store::NewSettings(today());
    Run(c.keys, {"q"}, {0.5});
    EXPECT_EQ(wall.settings.allowAnonymous, c.anonymous);
    EXPECT_EQ(wall.settings.showDates, c.dates);
    EXPECT_EQ(wall.settings.showRealNames, c.realNames);
    EXPECT_EQ(SeenFrom(11, 37), c.row11);
    EXPECT_EQ(SeenFrom(12, 37), c.row12);
    EXPECT_EQ(SeenFrom(13, 37), c.row13);
    EXPECT_FALSE(changed);
  }
}

TEST_F(SysopMenuTest, EchoOnTakesTheAddressAndANameThatIsNotSet) {
  testing::WriteText(tmp / "IBBS.CFG", kGoodConfig);
  Run("G", {"q"}, {0.5});
  store::BbsSignature& own = wall.settings.ownSignature;
  EXPECT_EQ(wall.settings.echoOn, 1);
  EXPECT_EQ(own.address, (store::NetAddress{1, 234, 56}));
  EXPECT_EQ(own.bbsName, "Rock BBS");
  EXPECT_EQ(own.bbsNameColours, "\x03" + std::string(7, '\xFF'));
  EXPECT_EQ(SeenFrom(9, 37), "On");

  // A name that is set stays; the address is read each time.
  wall.settings.echoOn = 0;
  own.bbsName = "My Own";  // set with B
  testing::WriteText(tmp / "IBBS.CFG", "Other\r\n2:5/6\r\n");
  Run("G", {"q"});
  EXPECT_EQ(own.bbsName, "My Own");
  EXPECT_EQ(own.bbsNameColours, "\x03" + std::string(7, '\xFF'));
  EXPECT_EQ(own.address, (store::NetAddress{2, 5, 6}));
}

TEST_F(SysopMenuTest, EchoOnCutsALongNameToThirty) {
  testing::WriteText(tmp / "IBBS.CFG", std::string(40, 'n') + "\r\n1:2/3\r\n");
  Run("Gq");
  EXPECT_EQ(wall.settings.ownSignature.bbsName, std::string(30, 'n'));
  EXPECT_EQ(wall.settings.ownSignature.bbsNameColours.size(), 30U);
}

TEST_F(SysopMenuTest, EchoPressedTwice) {
  testing::WriteText(tmp / "IBBS.CFG", kGoodConfig);
  struct Case {
    std::uint8_t echoBefore;
    store::NetAddress addressAfter;
    std::string shown;
  };
  // Off to on reads the file, on to off does not.
  for (const Case& c :
       {Case{1, {1, 234, 56}, "On"}, Case{0, {1, 234, 56}, "Off"}}) {
    SCOPED_TRACE(int(c.echoBefore));
    wall.settings.echoOn = c.echoBefore;
    wall.settings.ownSignature.address = {3, 3, 3};
    Run("GG", {"q"}, {0.5});
    EXPECT_EQ(wall.settings.echoOn, c.echoBefore);
    EXPECT_EQ(wall.settings.ownSignature.address, c.addressAfter);
    EXPECT_EQ(SeenFrom(9, 37), c.shown);
  }
}

TEST_F(SysopMenuTest, EchoWithoutAUsableConfigEndsTheDoor) {
  struct Case {
    std::string name;
    std::optional<std::string> config;
  };
  // The name stays "None": a file without an address changes nothing.
  const std::vector<Case> cases = {
      {"missing", std::nullopt},
      {"no zone", "Rock\r\n234/56\r\n"},
      {"not a number", "Rock\r\n1:2x/3\r\n"},
      {"one line", "Rock\r\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(tmp / "IBBS.CFG");
    if (c.config) testing::WriteText(tmp / "IBBS.CFG", *c.config);
    wall.settings = store::NewSettings(today());
    EXPECT_EQ(RunToExit("G"), kExitNoIbbsConfig);
    EXPECT_EQ(wall.settings.echoOn, 0);
    EXPECT_EQ(wall.settings.ownSignature.address, store::NetAddress{});
    EXPECT_EQ(wall.settings.ownSignature.bbsName, "None");
    EXPECT_EQ(FileBytes(), filesBefore);
  }
}

TEST_F(SysopMenuTest, WipeAnsweredYes) {
  std::vector<store::UserRecord> usersBefore = wall.users;
  // A look during the two-second pause and one after it.
  Run("Wy", {"", "", "q"}, {0.5, 2.5});
  EXPECT_TRUE(wall.posts.empty());
  ASSERT_EQ(wall.users.size(), usersBefore.size());
  EXPECT_EQ(wall.users[0].name, "Sy");
  EXPECT_EQ(wall.users[1].lastRead, 0);  // every post went through DeletePost
  EXPECT_NE(caller->Received().find("The Wall is now Blank."),
            std::string::npos);
  ASSERT_EQ(screens.size(), 2U);
  EXPECT_EQ(screens[0][16], ">» W");
  EXPECT_EQ(screens[0][18], "Are you SURE you want to delete EVERYTHING(y/N)?");
  EXPECT_EQ(screens[0][19], "The Wall is now Blank.");
  EXPECT_EQ(screens[1][18], "");  // the question is gone
  EXPECT_EQ(screens[1][19], "The Wall is now Blank.");
  EXPECT_EQ(screens[1][16], ">»");
  // Q wrote the lists to the files.
  EXPECT_TRUE(changed);
  ExpectFilesMatchLists({});
}

TEST_F(SysopMenuTest, WipeOnAnEmptyWall) {
  wall.posts.clear();
  Run("WY", {"q"});
  EXPECT_NE(caller->Received().find("The Wall is now Blank."),
            std::string::npos);
  EXPECT_TRUE(changed);
  ExpectFilesMatchLists({});
}

TEST_F(SysopMenuTest, WipeAnsweredOtherwiseChangesNothing) {
  for (const std::string answer : {"n", " ", "\r"}) {
    SCOPED_TRACE(int(answer[0]));
    Run("W" + answer, {"q"}, {0.5});
    EXPECT_EQ(wall.postCount(), 4);
    EXPECT_EQ(caller->Received().find("The Wall is now Blank."),
              std::string::npos);
    EXPECT_EQ(SeenFrom(19), "");
    EXPECT_FALSE(changed);
    EXPECT_EQ(FileBytes(), filesBefore);
  }
}

// Q compacts when an editor changed the lists, and only then.
TEST_F(SysopMenuTest, QuitCompactsAfterTheEditorsChangedTheLists) {
  // Bob (user 3) goes with his post; Ann's posts are 2 and 3 afterwards.
  edit = [this] { wall.RemoveUser("Bob"); };
  listsChanged = true;
  Run("Eq");
  EXPECT_TRUE(changed);
  ASSERT_EQ(wall.postCount(), 3);
  ExpectFilesMatchLists(
      {"p1 1", "p1 2", "p2 1", "p2 2", "p2 3", "p4 1", "p4 2"});
  EXPECT_EQ(Read<store::UserRecord>(kUsers).size(), 2U);

  // C reports a change in the same way.
  edit = [this] { wall.RemovePost(wall.RefOf(1)); };
  Run("Cq");
  EXPECT_TRUE(changed);
  ExpectFilesMatchLists({"p2 1", "p2 2", "p2 3", "p4 1", "p4 2"});
}

TEST_F(SysopMenuTest, QuitLeavesTheFilesWhenNothingChanged) {
  // The editor changes the lists but reports no change, and B is no list
  // change at all.
  edit = [this] { wall.DeletePost(1); };
  listsChanged = false;
  Run("ECBq");
  EXPECT_EQ(calls, "ECB");
  EXPECT_FALSE(changed);
  EXPECT_EQ(FileBytes(), filesBefore);
}

}  // namespace
}  // namespace murivane::wall

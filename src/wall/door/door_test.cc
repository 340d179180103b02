// The door through the test caller: what a caller sees from the opening
// screen to the way out, and what reaches the data files.
#include "wall/door/door.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/io_result.h"
#include "base/program_info.h"
#include "doorkit/day_time.h"
#include "doorkit/testing/test_caller.h"
#include "store/testing/wall_fixture.h"
#include "wall/testing/door_directory.h"

namespace murivane::wall {
namespace {

using doorkit::testing::CallerOptions;
using doorkit::testing::CallKind;
using doorkit::testing::TestCaller;
using store::names::kUsers;

const store::StoredDate kCallDay{2024, 5, 1};

class DoorTest : public store::WallFixture {
 protected:
  void SetUp() override { testing::WriteOpeningScreen(tmp.path()); }

  void MakeWall(std::vector<store::UserRecord> users,
                std::vector<PostSpec> posts,
                store::SystemSettings settings = store::NewSettings(kCallDay)) {
    WriteWall(users, posts, settings);
  }

  // A caller `name` on a fresh line, the door's session started and the
  // caller's record found, as the door has them when the menu begins.
  void Enter(const std::string& name) {
    Call(name);
    door->SetUpSession();
    door->StartWall();
  }
  // A caller `name` on a fresh line and a door for him, nothing started.
  void Call(const std::string& name) {
    caller = std::make_unique<TestCaller>();
    caller->session().callerName = name;
    door = std::make_unique<Door>(caller->door(), tmp.path());
  }

  // Runs the door for `name` with the keys typed ahead; returns the exit code.
  int Run(const std::string& name, std::string keys,
          CallerOptions options = {}) {
    caller = std::make_unique<TestCaller>(options);
    caller->session().callerName = name;
    door = std::make_unique<Door>(caller->door(), tmp.path());
    caller->TypeSlowly(keys);
    door->SeedRandom(1);
    return door->Run([] {});
  }

  std::string Screen() {
    std::string all;
    for (int row = 1; row <= 24; ++row) all += caller->Row(row) + "\n";
    return all;
  }

  static std::vector<store::UserRecord> Users(int count) {
    return NumberedUsers(count, kCallDay);
  }

  std::unique_ptr<TestCaller> caller;
  std::unique_ptr<Door> door;
};

TEST_F(DoorTest, OpeningScreenWallAndQuit) {
  MakeWall(Users(2), {{2, 2, kCallDay}});
  // Any key after the opening screen, any key to leave the wall, Q.
  EXPECT_EQ(Run("User 2", "x xq"), 0);
  std::string seen = caller->Received();
  EXPECT_NE(seen.find("HI!"), std::string::npos);
  EXPECT_NE(seen.find("\x1B[23;33HPress Any Key."), std::string::npos);
  EXPECT_NE(seen.find("Murivane Main Menu"), std::string::npos);
  EXPECT_EQ(caller->Row(1), "Returning to BBS, hold on a sec...");
  EXPECT_EQ(Read<store::UserRecord>(kUsers)[1].lastRead, 1);
  EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"), 0u);
  EXPECT_EQ(Read<store::SystemSettings>(store::names::kSysInfo).size(), 1u);
}

TEST_F(DoorTest, FirstViewStartsAtTheFirstNewPost) {
  // 30 posts of 3 lines: a page holds 5.
  std::vector<PostSpec> posts(30, PostSpec{1, 3, kCallDay});
  struct Case {
    int lastRead;
    std::string firstShown;
  };
  for (const Case& c : {Case{0, "p1 1"}, Case{12, "p13 1"}, Case{29, "p26 1"},
                        Case{30, "p26 1"}}) {
    std::vector<store::UserRecord> users = Users(1);
    users[0].lastRead = static_cast<std::int16_t>(c.lastRead);
    MakeWall(users, posts);
    std::filesystem::remove(tmp / "Inuse.Dat");
    Enter("User 1");
    std::string firstShown;
    caller->waiter().OnWait([&] {
      if (firstShown.empty() && caller->Row(1) == base::ReleaseTitle())
        firstShown = caller->Row(3);
    });
    caller->TypeSlowly("x\x1B");
    try {
      door->MainMenu();
    } catch (const base::ProgramExit&) {  // nobody chose from the menu
    }
    EXPECT_EQ(firstShown, "  " + c.firstShown) << c.lastRead;
  }
}

TEST_F(DoorTest, MenuAccessRules) {
  std::vector<store::UserRecord> users = Users(3);
  users[1].access = store::kAsstSysop;
  users[2].access = store::kReadOnly;
  MakeWall(users, {});
  // The Asst-Sysop's S is not accepted; W opens the editor and saves.
  EXPECT_EQ(Run("User 2", "x xswhi\x1An\rq"), 0);
  EXPECT_EQ(caller->Received().find("ysop options"), std::string::npos);
  EXPECT_NE(caller->Received().find("you may use up to 10 line(s)"),
            std::string::npos);
  std::vector<store::PostHeader> posts =
      Read<store::PostHeader>(store::names::kMsgs);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].author, 2);
  EXPECT_EQ(Run("User 3", "x xwq"), 0);
  EXPECT_NE(caller->Received().find("ACCESS DENIED!\r\n"), std::string::npos);
  EXPECT_NE(caller->Received().find("Perhaps you should talk to the SYSOP."),
            std::string::npos);
  EXPECT_EQ(Run("User 1", "x xsqq"), 0);
  EXPECT_NE(caller->Received().find("ysop options"), std::string::npos);
}

// U changes the caller's record, which reaches Users.Dat at the end.
TEST_F(DoorTest, PreferencesReachUsersDat) {
  MakeWall(Users(2), {});
  // Default foreground B (Blue), foreground key "e", back to the menu, Q.
  EXPECT_EQ(Run("User 2", "x xu4b1eqq"), 0);
  EXPECT_NE(caller->Received().find("Choose a Default Foreground - "),
            std::string::npos);
  store::UserRecord me = Read<store::UserRecord>(kUsers)[1];
  EXPECT_EQ(me.defaultFore, 1);
  EXPECT_EQ(me.foreKey, 'e');
}

// The sysop's changes to posts and users are written when he leaves the
// sysop menu: a post's text changed with the graffiti editor, another post
// deleted and its author made a Twit.
TEST_F(DoorTest, SysopChangesReachTheFilesOnLeaving) {
  MakeWall(Users(2), {{2, 2, kCallDay}, {2, 1, kCallDay}});
  // S, C; Enter edits post 1: Ctrl-Y drops its first line, Ctrl-Z, save.
  // "." to post 2, T and yes; ESC; E and ESC; Q leaves the sysop menu.
  EXPECT_EQ(Run("User 1",
                "x xsc\r\x19\x1A\r.ty\x1B"
                "e\x1Bqq"),
            0);
  EXPECT_NE(caller->Received().find("Message Editor/Killer"),
            std::string::npos);
  EXPECT_NE(caller->Received().find("User Editor"), std::string::npos);
  std::vector<store::PostHeader> posts =
      Read<store::PostHeader>(store::names::kMsgs);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(PostTexts(posts[0]), std::vector<std::string>{"p1 2"});
  EXPECT_EQ(Read<store::PostLine>(store::names::kMsgTxt).size(), 1u);
  EXPECT_EQ(Read<store::UserRecord>(kUsers)[1].access, store::kTwit);
}

// The signature designed from the menu is written back with the session.
TEST_F(DoorTest, NewSignatureReachesUsersDatAtTheEnd) {
  MakeWall({User("Sysop", kCallDay, store::kSysop), User("Me", kCallDay)}, {});
  // Past the opening screen and the wall to the menu, C, a new name, Q.
  EXPECT_EQ(Run("Me", "x xc\x19Neo\ryq"), 0);
  EXPECT_EQ(Read<store::UserRecord>(kUsers)[1].signature, "Neo");
}

// The sysop designs a caller's alias in the user editor: the caller's own
// name (in any case), a free alias and his old alias in new colours are
// his; another user's name is not.
TEST_F(DoorTest, TheSysopDesignsACallersAliasInTheUserEditor) {
  struct Case {
    std::string typed;
    bool refused;
    std::string signature;
  } cases[] = {
      {"mary JONES", false, "mary JONES"},
      {"Neo", false, "Neo"},
      {"JOHNNY", false, "JOHNNY"},  // in the editor's colours, not his old
      {"sysop", true, "JOHNNY"},
  };
  for (const Case& c : cases) {
    store::UserRecord mary = User("Mary Jones", kCallDay);
    mary.signature = "JOHNNY";
    mary.signatureColours = "\x0C\x0D\x0E\xFF\xFF\xFF";
    MakeWall({User("Sysop", kCallDay, store::kSysop), mary}, {});
    std::filesystem::remove(tmp / "Inuse.Dat");
    // To the user editor, user 2, his signature; a new one; a refused one
    // is thrown away; out of the field editor, the user editor, the sysop
    // menu and the door.
    const std::string design =
        "\x19" + c.typed + "\r" + (c.refused ? "\x1By" : "y");
    EXPECT_EQ(Run("Sysop", "x xse.\r.\r" + design + "\x1B\x1Bqq"), 0)
        << c.typed;
    EXPECT_EQ(
        caller->Received().find("That alias is in use.") != std::string::npos,
        c.refused)
        << c.typed;
    const store::UserRecord stored = Read<store::UserRecord>(kUsers)[1];
    EXPECT_EQ(stored.name, "Mary Jones");
    EXPECT_EQ(stored.signature, c.signature) << c.typed;
    if (!c.refused) {
      EXPECT_NE(stored.signatureColours, mary.signatureColours) << c.typed;
    }
  }
}

TEST_F(DoorTest, TwitIsRefusedButHisVisitIsRecorded) {
  std::vector<store::UserRecord> users = Users(2);
  users[1].access = store::kTwit;
  users[1].lastOn = {2020, 1, 1};
  MakeWall(users, {});
  EXPECT_EQ(Run("User 2", "xy"), doorkit::kExitTwit);
  std::string seen = caller->Received();
  EXPECT_NE(seen.find("Press Any Key."), std::string::npos);
  EXPECT_NE(seen.find("Your ACCESS to Murivane has been denied!"),
            std::string::npos);
  EXPECT_EQ(caller->Row(1), "Returning to BBS, hold on a sec...");
  EXPECT_EQ(Read<store::UserRecord>(kUsers)[1].lastOn, kCallDay);
}

TEST_F(DoorTest, ExitReasonsAndTheirTexts) {
  MakeWall(Users(1), {{1, 1, kCallDay}});
  // Nobody types: the idle limit ends the call.
  EXPECT_EQ(Run("User 1", ""), doorkit::kExitIdle);
  EXPECT_EQ(caller->Row(1), "Keyboard Timeout...Returning to BBS");

  // The line drops in the middle of the wall: the record is still written.
  Call("User 1");
  caller->TypeSlowly("x");
  caller->HangUpAt(5);
  EXPECT_EQ(door->Run([] {}), doorkit::kExitCarrier);
  EXPECT_EQ(Read<store::UserRecord>(kUsers)[0].lastRead, 1);
  EXPECT_NE(caller->LocalRow(caller->door().screen().cursorY() - 1)
                .find("Lost Carrier...Returning to BBS"),
            std::string::npos);

  // The sysop's F8.
  Call("User 1");
  caller->PressAt(1, std::string("\0\x42", 2));
  EXPECT_EQ(door->Run([] {}), doorkit::kExitSysopKill);
  EXPECT_EQ(caller->Row(1), "Returning to BBS, hold on a sec...");
}

// Why the call ended is left where the sysop looks: on his view of a
// caller's call and on his console in a LOCAL session, also once the view
// has closed.
TEST_F(DoorTest, TheSysopReadsWhyTheCallEnded) {
  MakeWall(Users(1), {{1, 1, kCallDay}});
  struct Case {
    std::string what;
    CallKind kind;
    std::function<void(TestCaller&)> happens;
    int code;
    std::vector<std::string> lines;
    std::string exitLine;  // for standard error
  } cases[] = {
      {"quit",
       CallKind::kAnsi,
       [](TestCaller& c) { c.TypeSlowly("x xq"); },
       0,
       {"Returning to BBS, hold on a sec..."},
       ""},
      {"quit at the console",
       CallKind::kLocal,
       [](TestCaller& c) { c.TypeSlowly("x xq"); },
       0,
       {"Returning to BBS, hold on a sec..."},
       ""},
      {"idle",
       CallKind::kAnsi,
       [](TestCaller&) {},
       doorkit::kExitIdle,
       {"Keyboard Timeout...Returning to BBS"},
       "muriv: node 1: Keyboard Timeout (exit 22)\n"},
      {"idle at the console",
       CallKind::kLocal,
       [](TestCaller&) {},
       doorkit::kExitIdle,
       {"Keyboard Timeout...Returning to BBS"},
       "muriv: node 1: Keyboard Timeout (exit 22)\n"},
      {"hung up",
       CallKind::kAnsi,
       [](TestCaller& c) { c.HangUpAt(5); },
       doorkit::kExitCarrier,
       {"Lost Carrier...Returning to BBS"},
       "muriv: node 1: Lost Carrier (exit 24)\n"},
      {"F8",
       CallKind::kAnsi,
       [](TestCaller& c) { c.PressAt(1, std::string("\0\x42", 2)); },
       doorkit::kExitSysopKill,
       {"Sysop Axed Caller", "Returning to BBS, hold on a sec..."},
       "muriv: node 1: Sysop Axed Caller (exit 26)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    caller = std::make_unique<TestCaller>(CallerOptions{.kind = c.kind});
    caller->session().callerName = "User 1";
    door = std::make_unique<Door>(caller->door(), tmp.path());
    // A caller's call shown to the sysop, as MURIV_VIEW does.
    caller->door().AttachView(&caller->view());
    c.happens(*caller);
    EXPECT_EQ(door->Run([] {}), c.code);
    EXPECT_TRUE(caller->view().closed);
    EXPECT_EQ(caller->view().closingLines, c.lines);
    EXPECT_EQ(door->exitLine(), c.exitLine);
    if (c.kind == CallKind::kAnsi && c.code != doorkit::kExitCarrier) {
      // On the sysop's screen as it was when the view closed.
      for (std::size_t i = 0; i < c.lines.size(); ++i)
        EXPECT_EQ(caller->LocalRow(static_cast<int>(i) + 1), c.lines[i]);
    }
  }
}

// Without the opening screen the door crashes before it writes a thing:
// in a new directory the first caller does not become the Sysop of a wall
// nobody set up, and an existing wall is left as it is.
TEST_F(DoorTest, MissingOpeningScreenIsACrashBeforeAnythingIsWritten) {
  std::filesystem::remove(tmp / "OPENSCR.DAT");
  EXPECT_EQ(Run("Newcomer", ""), 2);
  EXPECT_EQ(caller->Row(1),
            "The program has CRASHED!!! Please inform the Sysop");
  EXPECT_EQ(caller->Row(3), "Date : 5/1/24 At 12:0:0");
  EXPECT_EQ(caller->Row(4), "DOS ERROR        :File not found");
  EXPECT_EQ(caller->Row(5).substr(0, 18), "Address of error :");
  auto log = murivane::testing::ReadBytes(tmp / "ERROR.LOG");
  std::string text(log.begin(), log.end());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_EQ(
      text.rfind(
          "Date : 5/1/24 At 12:0:0\r\nDOS ERROR        :File not found\r\n", 0),
      0u);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"ERROR.LOG"});

  std::vector<store::UserRecord> users = Users(1);
  users[0].lastOn = {2020, 1, 1};
  MakeWall(users, {});
  const std::vector<std::uint8_t> before =
      murivane::testing::ReadBytes(tmp / "Users.Dat");
  EXPECT_EQ(Run("User 1", ""), 2);
  EXPECT_EQ(Run("Newcomer", ""), 2);
  EXPECT_EQ(murivane::testing::ReadBytes(tmp / "Users.Dat"), before);
  EXPECT_FALSE(std::filesystem::exists(tmp / "Inuse.Dat"));
}

TEST_F(DoorTest, BusyFileEndsWithItsResultAndNoText) {
  MakeWall(Users(1), {});
  store::WallLock held(dir, {.write = store::Bit(store::kUsers)});
  EXPECT_EQ(Run("User 1", ""), base::kIoAccessDenied);
  EXPECT_EQ(caller->Row(1), "");
  // The log learns which files stayed busy.
  EXPECT_EQ(door->exitLine(), "muriv: node 1: the data files stayed busy in " +
                                  tmp.path().string() + " (exit 5)\n");
}

// A node whose door still runs: the new caller is told on his line at
// once (no ten seconds of waiting), the door ends with 5, and neither he
// nor anything else reaches the wall.
TEST_F(DoorTest, ANodeInUseIsToldToTheCallerAtOnce) {
  MakeWall(Users(1), {});
  std::optional<store::Presence> running = store::Presence::TryHold(dir, 1);
  ASSERT_TRUE(running.has_value());
  Call("Newcomer");
  const std::int64_t start = doorkit::Millis(caller->clock().Now());
  EXPECT_EQ(door->Run([] {}), base::kIoAccessDenied);
  EXPECT_EQ(caller->Row(1), "Node 1 is still in use...Returning to BBS");
  EXPECT_LT(doorkit::Millis(caller->clock().Now()) - start, 1000);
  EXPECT_EQ(Read<store::UserRecord>(kUsers).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(tmp / "Inuse.Dat"));
  // The sysop at the console is node 0.
  std::optional<store::Presence> console = store::Presence::TryHold(dir, 0);
  ASSERT_TRUE(console.has_value());
  EXPECT_EQ(Run("SYSOP", "", {.kind = CallKind::kLocal}),
            base::kIoAccessDenied);
  EXPECT_EQ(caller->LocalRow(1),
            "The local node is still in use...Returning to BBS");
}

// A data file the door cannot open ends it with the I/O result, and the
// node leaves Inuse.Dat on the way out all the same.
TEST_F(DoorTest, AFileThatCannotBeOpenedLeavesNoNodeBehind) {
  MakeWall(Users(1), {});
  std::filesystem::remove(tmp / "Users.Dat");
  std::filesystem::create_directory(tmp / "Users.Dat");
  // A directory in its place cannot be opened as a file: the door ends with
  // that I/O result.
  EXPECT_EQ(Run("User 1", ""), base::kIoGeneralFailure);
  EXPECT_TRUE(murivane::testing::ReadBytes(tmp / "Inuse.Dat").empty());
}

}  // namespace
}  // namespace murivane::wall

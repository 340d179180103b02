// The door through the test caller: what a caller sees from the opening
// screen to the way out, and what reaches the data files.
#include "wall/door/door.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/io_result.h"
#include "base/program_info.h"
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

TEST_F(DoorTest, MissingOpeningScreenIsACrash) {
  MakeWall(Users(1), {});
  std::filesystem::remove(tmp / "OPENSCR.DAT");
  EXPECT_EQ(Run("User 1", ""), 2);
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
  EXPECT_EQ(Read<store::UserRecord>(kUsers)[0].lastOn,
            kCallDay);  // written back
}

TEST_F(DoorTest, BusyFileEndsWithItsResultAndNoText) {
  MakeWall(Users(1), {});
  store::WallLock held(dir, {.write = store::Bit(store::kUsers)});
  EXPECT_EQ(Run("User 1", ""), base::kIoAccessDenied);
  EXPECT_EQ(caller->Row(1), "");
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

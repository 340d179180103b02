#include <optional>

#include "store/testing/wall_fixture.h"

namespace murivane::store {
namespace {

class SessionTest : public WallFixture {
 protected:
  WallData wall{dir};
};

TEST_F(SessionTest, FirstStartInAnEmptyDirectory) {
  wall.StartSession(0);
  EXPECT_EQ(std::filesystem::file_size(tmp / "SysInfo.Dat"), 0u);
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"),
            std::vector<std::uint8_t>{0});
  wall.FindOrAddUser("Ann Smith");
  EXPECT_EQ(wall.CurrentUserNumber(), 1);
  EXPECT_EQ(wall.CurrentUser()->access, kSysop);
  EXPECT_EQ(wall.CurrentUser()->signatureColours,
            "\x0E\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
  EXPECT_EQ(wall.settings, NewSettings(today()));
  wall.EndSession();

  EXPECT_EQ(Read<SystemSettings>(names::kSysInfo),
            std::vector<SystemSettings>{NewSettings(today())});
  ASSERT_EQ(Read<UserRecord>(names::kUsers).size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"), 0u);
  // Nothing of a change in progress is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name == "Wall.Jnl" || name.ends_with(".new")) << name;
  }

  // The next caller is a Normal user; the one after that comes back.
  WallData second(dir);
  second.StartSession(0);
  second.FindOrAddUser("Bob");
  EXPECT_EQ(second.CurrentUser()->access, kNormal);
  second.EndSession();
  clock.AdvanceSeconds(86400 * 3);
  WallData third(dir);
  third.StartSession(0);
  third.FindOrAddUser("Ann Smith");
  EXPECT_EQ(third.CurrentUserNumber(), 1);
  third.EndSession();
  std::vector<UserRecord> users = Read<UserRecord>(names::kUsers);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].lastOn, today());
}

// A new caller's signature starts as his handle where the BBS gave one; his
// record is found by his name, so a handle changes no record that is there.
TEST_F(SessionTest, ANewCallersSignatureIsHisHandle) {
  WriteWall({User("Sysop", today(), kSysop), User("Old Timer", today())}, {},
            NewSettings(today()));
  struct Case {
    std::string name, handle;
    int number;
    std::string signature, colours;
  } cases[] = {
      {"Ann Smith", "Nightowl", 3, "Nightowl", "\x0E" + std::string(7, '\xFF')},
      {"Ann Smith", "Owl", 3, "Nightowl", "\x0E" + std::string(7, '\xFF')},
      {"Old Timer", "Oldie", 2, "Old Timer", ""},
      {"Bob", "", 4, "Bob", "\x0E\xFF\xFF"},
      {"Cy Long", std::string(40, 'h'), 5, std::string(30, 'h'),
       "\x0E" + std::string(29, '\xFF')},
  };
  for (const Case& c : cases) {
    WallData w(dir);
    ASSERT_TRUE(w.StartSession(0));
    w.FindOrAddUser(c.name, c.handle);
    EXPECT_EQ(w.CurrentUserNumber(), c.number) << c.name;
    EXPECT_EQ(w.CurrentUser()->name, c.name);
    EXPECT_EQ(w.CurrentUser()->signature, c.signature) << c.name;
    if (!c.colours.empty()) {
      EXPECT_EQ(w.CurrentUser()->signatureColours, c.colours) << c.name;
    }
    w.EndSession();
  }
  std::vector<UserRecord> users = Read<UserRecord>(names::kUsers);
  ASSERT_EQ(users.size(), 5u);
  EXPECT_EQ(users[1].signature, "Old Timer");
  EXPECT_EQ(users[2].name, "Ann Smith");
  EXPECT_EQ(users[2].signature, "Nightowl");
}

TEST_F(SessionTest, MissingSettingsMeanANewInstallation) {
  WriteWall({User("A", today())}, {{1, 2, today()}}, SystemSettings{});
  Write<DupeEntry>(names::kDupe, {1, 2});
  Write<BbsSignature>(names::kSig, {BbsSignature{}});
  std::filesystem::remove(tmp / "SysInfo.Dat");
  wall.StartSession(0);
  for (const char* name :
       {"Users.Dat", "Msgs.Dat", "MsgTxt.Dat", "Dupe.Dat", "Sig.Dat"})
    EXPECT_FALSE(std::filesystem::exists(tmp / name)) << name;
  EXPECT_EQ(wall.userCount(), 0);
}

TEST_F(SessionTest, EmptySettingsFileGivesDefaultsAndKeepsTheWall) {
  WriteWall({User("A", today())}, {{1, 2, today()}}, SystemSettings{});
  testing::WriteBytes(tmp / "SysInfo.Dat", {});
  wall.StartSession(0);
  EXPECT_EQ(wall.settings, NewSettings(today()));
  EXPECT_EQ(wall.userCount(), 1);
  EXPECT_EQ(wall.postCount(), 1);
}

TEST_F(SessionTest, CallerNamesAreMatchedExactlyWithoutTheNlnMark) {
  WriteWall(
      {User("Ann Smith", DaysBefore(today(), 3)), User("ann smith", today())},
      {}, NewSettings(today()));
  struct Case {
    std::string caller;
    int number;
  };
  for (const Case& c : {Case{"Ann Smith", 1}, Case{"ann smith nln", 2},
                        Case{"Ann Smith NlN", 1}, Case{"Ann Smithy", 3},
                        Case{std::string(30, 'x') + "and more", 4},
                        Case{std::string(30, 'x') + "further", 4}}) {
    WallData w(dir);
    w.StartSession(0);
    w.FindOrAddUser(c.caller);
    EXPECT_EQ(w.CurrentUserNumber(), c.number) << c.caller;
    w.EndSession();
  }
  std::vector<UserRecord> users = Read<UserRecord>(names::kUsers);
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(users[0].lastOn, today());
  EXPECT_EQ(users[3].name, std::string(30, 'x'));
}

TEST_F(SessionTest, TwoNodesShareInuseDat) {
  std::optional<WallData> other(std::in_place, dir);
  wall.StartSession(3);
  other->StartSession(5);
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"),
            (std::vector<std::uint8_t>{3, 5}));
  wall.EndSession();
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"),
            std::vector<std::uint8_t>{5});
  // Node 5 crashed (its presence lock is gone with it) and starts again:
  // no second entry.
  other.reset();
  WallData restarted(dir);
  restarted.StartSession(5);
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"),
            std::vector<std::uint8_t>{5});
  restarted.EndSession();
  EXPECT_EQ(std::filesystem::file_size(tmp / "Inuse.Dat"), 0u);
}

// A node whose door still runs (its process holds the node's presence) is
// not started again: the start says so at once, reading and writing
// nothing, and the node that runs keeps its entry.
TEST_F(SessionTest, ANodeInUseIsRefusedAtOnce) {
  WallData running(dir);
  ASSERT_TRUE(running.StartSession(4));
  const std::vector<std::uint8_t> inuse = testing::ReadBytes(tmp / "Inuse.Dat");
  WallData second(dir);
  EXPECT_FALSE(second.StartSession(4));
  EXPECT_EQ(clock.pauses(), 0);
  EXPECT_FALSE(second.SessionStarted());
  EXPECT_FALSE(second.SessionLoaded());
  second.EndSession();  // the exit path: nothing to write back
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"), inuse);
  // In a fresh directory the refused start creates no wall either.
  testing::TempDir fresh;
  DataDir freshDir(fresh.path(), clock);
  std::optional<Presence> holder = Presence::TryHold(freshDir, 4);
  ASSERT_TRUE(holder.has_value());
  WallData refused(freshDir);
  EXPECT_FALSE(refused.StartSession(4));
  EXPECT_FALSE(std::filesystem::exists(fresh.path() / "SysInfo.Dat"));
  EXPECT_FALSE(std::filesystem::exists(fresh.path() / "Inuse.Dat"));
  // Another node starts beside the running one.
  WallData other(dir);
  EXPECT_TRUE(other.StartSession(5));
}

class Notices final : public SessionNotice {
 public:
  int shown = 0;
  void ShowMaintenanceNotice() override { ++shown; }
};

TEST_F(SessionTest, LeftoverMaintenanceMarkIsErasedSilently) {
  testing::WriteBytes(tmp / "MAINT.DAT", {});
  Notices notices;
  WallData w(dir, &notices);
  w.StartSession(0);
  EXPECT_FALSE(std::filesystem::exists(tmp / "MAINT.DAT"));
  EXPECT_EQ(notices.shown, 0);
}

TEST_F(SessionTest, RunningMaintenanceMakesOthersWaitWithANotice) {
  WallLock maintenance(dir, {.write = Bit(kMaintenance)});
  Notices notices;
  WallData w(dir, &notices);
  EXPECT_EQ(ExitCodeOf([&] { w.StartSession(2); }), base::kIoAccessDenied);
  EXPECT_EQ(notices.shown, 1);
  EXPECT_EQ(clock.pauses(), kLockTries - 1);
  EXPECT_FALSE(w.SessionLoaded());
  EXPECT_FALSE(std::filesystem::exists(tmp / "Inuse.Dat"));
}

// The session goes on with its caller's record out of the list.
TEST_F(SessionTest, DeletingTheCallersOwnRecordWritesNoRecordBack) {
  WriteWall(
      {User("Sysop", today(), kSysop), User("B", today()), User("C", today())},
      {}, NewSettings(today()));
  wall.StartSession(0);
  wall.FindOrAddUser("C");
  wall.DeleteUser(1);  // C moves into slot 1, and the caller with him
  EXPECT_EQ(wall.CurrentUserNumber(), 1);
  EXPECT_EQ(wall.CurrentUser()->name, "C");
  wall.DeleteUser(1);
  EXPECT_EQ(wall.CurrentUserNumber(), 0);
  EXPECT_EQ(wall.CurrentUser()->name, "C");
  wall.CompactPosts();
  wall.EndSession();
  std::vector<UserRecord> users = Read<UserRecord>(names::kUsers);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].name, "B");
}

TEST_F(SessionTest, NewUserNumberIsWhereTheRecordLands) {
  WriteWall({User("A", today())}, {}, NewSettings(today()));
  WallData first(dir), second(dir);
  first.StartSession(1);
  second.StartSession(2);
  first.FindOrAddUser("New One");
  second.FindOrAddUser("New Two");  // its list did not know "New One"
  EXPECT_EQ(first.CurrentUserNumber(), 2);
  EXPECT_EQ(second.CurrentUserNumber(), 3);
  first.CurrentUser()->lastRead = 11;
  second.CurrentUser()->lastRead = 22;
  first.EndSession();
  second.EndSession();
  std::vector<UserRecord> users = Read<UserRecord>(names::kUsers);
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[1].name, "New One");
  EXPECT_EQ(users[1].lastRead, 11);
  EXPECT_EQ(users[2].name, "New Two");
  EXPECT_EQ(users[2].lastRead, 22);
}

// The sysop's session read the lists; then another node adds a caller who
// posts, and a third writes back its caller's record. The sysop's deletion,
// his change to that caller and the compaction land on the files as they
// are then: nothing of the others is lost or put back.
TEST_F(SessionTest, TheSysopsChangesLandOnTheFilesAsTheyAre) {
  WriteWall({User("Sysop", today(), kSysop), User("Ann", today()),
             User("Bob", today())},
            {{2, 2, today()}, {3, 1, today()}, {2, 1, today()}},
            NewSettings(today()));
  WallData sysop(dir), newcomer(dir), ann(dir);
  sysop.StartSession(1);
  sysop.FindOrAddUser("Sysop");
  const UserRecord annBefore = sysop.users[1];
  const PostRef bobsPost = sysop.RefOf(2);

  newcomer.StartSession(2);
  newcomer.FindOrAddUser("Newcomer");
  newcomer.SavePost(Lines("new", 1), false, false);
  newcomer.EndSession();
  ann.StartSession(3);
  ann.FindOrAddUser("Ann");
  ann.CurrentUser()->defaultFore = 9;  // her own preference
  ann.EndSession();

  UserRecord annAfter = annBefore;
  annAfter.access = kReadOnly;
  EXPECT_TRUE(sysop.ChangeUser(annBefore, annAfter));
  EXPECT_TRUE(sysop.RemovePost(bobsPost));
  sysop.CompactPosts();
  sysop.EndSession();

  std::vector<UserRecord> users = Read<UserRecord>(names::kUsers);
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(users[1].access, kReadOnly);
  EXPECT_EQ(users[1].defaultFore, 9);
  EXPECT_EQ(users[3].name, "Newcomer");
  std::vector<PostHeader> posts = Read<PostHeader>(names::kMsgs);
  ASSERT_EQ(posts.size(), 3u);
  std::vector<std::string> firsts;
  for (const PostHeader& h : posts) firsts.push_back(PostTexts(h).at(0));
  EXPECT_EQ(firsts, (std::vector<std::string>{"p1 1", "p3 1", "new 1"}));
  EXPECT_EQ(posts[2].author, 4);
  EXPECT_EQ(Read<PostLine>(names::kMsgTxt).size(), 4u);  // compacted
}

TEST_F(SessionTest, ShrunkUserFileIsNotExtended) {
  WriteWall({User("A", today()), User("B", today())}, {}, NewSettings(today()));
  wall.StartSession(1);
  wall.FindOrAddUser("B");
  Write<UserRecord>(names::kUsers,
                    {User("A", today())});  // compacted elsewhere
  wall.EndSession();
  EXPECT_EQ(Read<UserRecord>(names::kUsers).size(), 1u);
}

}  // namespace
}  // namespace murivane::store

#include "store/edited_posts.h"
#include "store/presence.h"
#include "store/testing/wall_fixture.h"

namespace murivane::store {
namespace {

class CountingNotice final : public SessionNotice {
 public:
  int shown = 0;
  void ShowMaintenanceNotice() override { ++shown; }
};

class MaintenanceTest : public WallFixture {
 protected:
  CountingNotice notice;
  WallData wall{dir, &notice};

  SystemSettings Settings(std::uint8_t keepUserDays, std::uint8_t keepPostDays,
                          std::int16_t maxPosts = 100) {
    SystemSettings s = NewSettings(DaysBefore(today(), 1));
    s.keepUserDays = keepUserDays;
    s.keepPostDays = keepPostDays;
    s.maxPosts = maxPosts;
    return s;
  }
  void Start() { wall.StartSession(1); }
  std::vector<std::string> Authors() {
    std::vector<std::string> out;
    std::vector<UserRecord> users = Read<UserRecord>(names::kUsers);
    for (const PostHeader& h : Read<PostHeader>(names::kMsgs))
      out.push_back(users.at(static_cast<std::size_t>(h.author - 1)).name);
    return out;
  }
};

TEST_F(MaintenanceTest, InactiveUsersGoWithTheirPostsButNotTheSysop) {
  StoredDate now = today();
  WriteWall(
      {User("Sysop", DaysBefore(now, 365), kSysop),
       User("Gone", DaysBefore(now, 31)), User("Kept", DaysBefore(now, 30)),
       User("Also gone", DaysBefore(now, 40))},
      {{2, 1, now}, {1, 1, now}, {2, 2, now}, {3, 1, now}, {4, 1, now}},
      Settings(30, 0));
  Start();
  EXPECT_EQ(notice.shown, 1);
  EXPECT_EQ(wall.settings.maintDate, now);
  std::vector<UserRecord> users = Read<UserRecord>(names::kUsers);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].name, "Sysop");
  EXPECT_EQ(users[1].name, "Kept");
  EXPECT_EQ(Authors(), (std::vector<std::string>{"Sysop", "Kept"}));
  EXPECT_EQ(Read<PostLine>(names::kMsgTxt).size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(tmp / "Maint.Dat"));
}

TEST_F(MaintenanceTest, OldPostsGoByDate) {
  StoredDate now = today();
  WriteWall(
      {User("A", now)},
      {{1, 1, DaysBefore(now, 8)}, {1, 1, DaysBefore(now, 7)}, {1, 1, now}},
      Settings(0, 7));
  Start();
  std::vector<PostHeader> posts = Read<PostHeader>(names::kMsgs);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(PostTexts(posts[0]), std::vector<std::string>{"p2 1"});
}

// The notes of changed posts go with their posts: one is kept while a post
// of its date and origin is on the wall.
TEST_F(MaintenanceTest, EditNotesGoWithTheirPosts) {
  StoredDate now = today();
  WriteWall({User("A", now)}, {{1, 1, DaysBefore(now, 8)}, {1, 1, now}},
            Settings(0, 7));
  const NetAddress none;
  Write(names::kEdits, std::vector<EditEntry>{{11, DaysBefore(now, 8), none},
                                              {22, now, none},
                                              {33, DaysBefore(now, 3), none},
                                              {44, now, {1, 2, 3}}});
  Start();
  ASSERT_EQ(Read<PostHeader>(names::kMsgs).size(), 1u);
  EXPECT_EQ(Read<EditEntry>(names::kEdits),
            (std::vector<EditEntry>{{22, now, none}}));
}

TEST_F(MaintenanceTest, SurplusPostsGoOldestFirst) {
  StoredDate old = DaysBefore(today(), 3000);
  std::vector<UserRecord> users = {User("A", old), User("B", old)};
  users[0].lastRead = 2;
  users[1].lastRead = 103;
  std::vector<PostSpec> posts(103, PostSpec{2, 1, old});
  WriteWall(users, posts, Settings(0, 0));
  Start();
  std::vector<PostHeader> kept = Read<PostHeader>(names::kMsgs);
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(PostTexts(kept[0]), std::vector<std::string>{"p4 1"});
  EXPECT_EQ(Read<UserRecord>(names::kUsers)[0].lastRead, 0);
  EXPECT_EQ(Read<UserRecord>(names::kUsers)[1].lastRead, 100);
}

TEST_F(MaintenanceTest, DupeFileKeepsTheNewest1001) {
  for (std::uint32_t count : {1000u, 1200u}) {
    std::vector<DupeEntry> dupes;
    for (std::uint32_t i = 1; i <= count; ++i) dupes.push_back(i);
    Write(names::kDupe, dupes);
    Write<SystemSettings>(names::kSysInfo, {Settings(0, 0)});
    std::filesystem::remove(tmp / "Inuse.Dat");
    WallData fresh(dir);
    fresh.StartSession(0);
    std::vector<DupeEntry> now = Read<DupeEntry>(names::kDupe);
    if (count == 1000) {
      EXPECT_EQ(now, dupes);
    } else {
      ASSERT_EQ(now.size(), 1001u);
      EXPECT_EQ(now.front(), 200u);
      EXPECT_EQ(now.back(), 1200u);
    }
  }
}

TEST_F(MaintenanceTest, SignatureIsQueuedAgainEveryTenDays) {
  std::filesystem::create_directory(tmp / "Outfiles");
  for (int age : {9, 10}) {
    SystemSettings s = Settings(0, 0);
    s.echoOn = 1;
    s.ownSignature.date = DaysBefore(today(), age);
    s.ownSignature.bbsName = "The Wall";
    Write<SystemSettings>(names::kSysInfo, {s});
    std::filesystem::remove(tmp / "Inuse.Dat");
    WallData fresh(dir);
    fresh.StartSession(0);
    std::vector<BbsSignature> queued = Read<BbsSignature>(names::kOutSig);
    if (age == 9) {
      EXPECT_TRUE(queued.empty());
      EXPECT_EQ(fresh.settings.ownSignature.date, s.ownSignature.date);
    } else {
      ASSERT_EQ(queued.size(), 1u);
      EXPECT_EQ(queued[0].bbsName, "The Wall");
      EXPECT_EQ(queued[0].date, today());
      EXPECT_EQ(fresh.settings.ownSignature.date, today());
    }
  }
}

TEST_F(MaintenanceTest, NodeThatIsNotAloneSkipsIt) {
  StoredDate now = today();
  SystemSettings s = Settings(30, 0);
  WriteWall({User("A", now), User("Gone", DaysBefore(now, 90))}, {{2, 1, now}},
            s);
  testing::WriteBytes(tmp / "Inuse.Dat", {2});
  Presence node2(dir, NodeId{2});  // a live process
  Start();
  EXPECT_EQ(notice.shown, 0);
  EXPECT_EQ(wall.settings.maintDate, s.maintDate);  // tried again next start
  EXPECT_EQ(wall.userCount(), 2);
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"),
            (std::vector<std::uint8_t>{2, 1}));
}

// Node 2 was killed (or its machine went down): its entry stays in
// Inuse.Dat, but no live process holds its presence, so it holds nothing
// back.
TEST_F(MaintenanceTest, ANodeThatIsGoneDoesNotHoldItBack) {
  StoredDate now = today();
  WriteWall({User("A", now), User("Gone", DaysBefore(now, 90))}, {{2, 1, now}},
            Settings(30, 0));
  testing::WriteBytes(tmp / "Inuse.Dat", {2});
  Start();
  EXPECT_EQ(notice.shown, 1);
  EXPECT_EQ(wall.settings.maintDate, today());
  EXPECT_EQ(wall.userCount(), 1);
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"),
            std::vector<std::uint8_t>{1});
}

TEST_F(MaintenanceTest, PostsOfUnknownAuthorsAreJudgedByDateOnly) {
  StoredDate now = today();
  WriteWall({User("A", now)},
            {{7, 1, now}, {-2, 1, DaysBefore(now, 9)}, {1, 1, now}},
            Settings(30, 5));
  Start();
  EXPECT_EQ(Read<PostHeader>(names::kMsgs).size(), 2u);
}

TEST_F(MaintenanceTest, RunsOnceADay) {
  WriteWall({User("A", today())}, {}, Settings(30, 0));
  Start();
  wall.EndSession();
  EXPECT_EQ(notice.shown, 1);
  WallData again(dir, &notice);
  again.StartSession(1);
  EXPECT_EQ(notice.shown, 1);
}

}  // namespace
}  // namespace murivane::store

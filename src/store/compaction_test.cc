#include "store/testing/wall_fixture.h"

namespace murivane::store {
namespace {

class CompactionTest : public WallFixture {
 protected:
  WallData wall{dir};

  void Load() { wall.Refresh(); }
  std::vector<std::pair<int, int>> Ranges() {
    std::vector<std::pair<int, int>> out;
    for (const PostHeader& h : Read<PostHeader>(names::kMsgs))
      out.push_back({h.firstLine, h.lastLine});
    return out;
  }
};

TEST_F(CompactionTest, RemovesTheLinesOfDeletedPostsAndRenumbers) {
  WriteWall({User("A", today())},
            {{1, 3, today()}, {1, 2, today()}, {1, 4, today()}},
            SystemSettings{});
  Load();
  wall.DeletePost(2);
  wall.CompactPosts();
  EXPECT_EQ(Read<PostLine>(names::kMsgTxt).size(), 7u);
  EXPECT_EQ(Ranges(), (std::vector<std::pair<int, int>>{{1, 3}, {4, 7}}));
  EXPECT_EQ(PostTexts(Read<PostHeader>(names::kMsgs)[1]),
            (std::vector<std::string>{"p3 1", "p3 2", "p3 3", "p3 4"}));
  EXPECT_EQ(wall.posts[1].firstLine, 4);  // the lists agree with the files

  // A second run changes nothing.
  auto before = testing::ReadBytes(tmp / "MsgTxt.Dat");
  auto headers = testing::ReadBytes(tmp / "Msgs.Dat");
  wall.CompactPosts();
  EXPECT_EQ(testing::ReadBytes(tmp / "MsgTxt.Dat"), before);
  EXPECT_EQ(testing::ReadBytes(tmp / "Msgs.Dat"), headers);
}

TEST_F(CompactionTest, KeepsPostOrderWhenLinesAreOutOfOrder) {
  // An edited post's lines sit at the end of the file.
  WriteWall({User("A", today())}, {{1, 2, today()}, {1, 2, today()}},
            SystemSettings{});
  Write<PostLine>(names::kMsgTxt, [&] {
    auto lines = Lines("p1", 2);
    for (auto& l : Lines("p2", 2)) lines.push_back(l);
    for (auto& l : Lines("p1new", 1)) lines.push_back(l);
    return lines;
  }());
  Load();
  wall.posts[0].firstLine = wall.posts[0].lastLine = 5;
  wall.CompactPosts();
  EXPECT_EQ(Ranges(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 3}}));
  EXPECT_EQ(PostTexts(wall.posts[0]), std::vector<std::string>{"p1new 1"});
  EXPECT_EQ(PostTexts(wall.posts[1]),
            (std::vector<std::string>{"p2 1", "p2 2"}));
}

TEST_F(CompactionTest, EmptyListsGiveEmptyFiles) {
  WriteWall({User("A", today())}, {{1, 3, today()}}, SystemSettings{});
  Load();
  wall.DeleteUser(1);  // the only user: his post goes too
  EXPECT_EQ(wall.postCount(), 0);
  wall.CompactPosts();
  EXPECT_EQ(std::filesystem::file_size(tmp / "Users.Dat"), 0u);
  EXPECT_EQ(std::filesystem::file_size(tmp / "MsgTxt.Dat"), 0u);
  EXPECT_EQ(std::filesystem::file_size(tmp / "Msgs.Dat"), 0u);
}

TEST_F(CompactionTest, MissingLineFileLeavesHeadersAlone) {
  WriteWall({User("A", today())}, {{1, 3, today()}}, SystemSettings{});
  std::filesystem::remove(tmp / "MsgTxt.Dat");
  auto headers = testing::ReadBytes(tmp / "Msgs.Dat");
  Load();
  wall.users[0].name = "Renamed";
  wall.CompactPosts();
  EXPECT_EQ(Read<UserRecord>(names::kUsers)[0].name, "Renamed");
  EXPECT_EQ(testing::ReadBytes(tmp / "Msgs.Dat"), headers);
  EXPECT_FALSE(std::filesystem::exists(tmp / "MsgTxt.Dat"));
}

TEST_F(CompactionTest, DamagedRangesDoNotHarmOtherPosts) {
  WriteWall(
      {User("A", today())},
      {{1, 2, today()}, {1, 2, today()}, {1, 2, today()}, {1, 2, today()}},
      SystemSettings{});
  Load();
  wall.users[0].lastRead = 4;
  wall.posts[0].firstLine = -3;                             // before the file
  wall.posts[1].firstLine = 4, wall.posts[1].lastLine = 3;  // reversed
  wall.posts[3].lastLine = 30000;                           // runs past the end
  wall.CompactPosts();
  ASSERT_EQ(wall.postCount(), 2);
  EXPECT_EQ(PostTexts(Read<PostHeader>(names::kMsgs)[0]),
            (std::vector<std::string>{"p3 1", "p3 2"}));
  EXPECT_EQ(PostTexts(Read<PostHeader>(names::kMsgs)[1]),
            (std::vector<std::string>{"p4 1", "p4 2"}));
  EXPECT_EQ(Read<UserRecord>(names::kUsers)[0].lastRead, 2);
}

class DeletionTest : public CompactionTest {};

TEST_F(DeletionTest, DeletePostMovesLastReadAndNewStart) {
  WriteWall({User("A", today()), User("B", today()), User("C", today())},
            {{1, 1, today()}, {2, 1, today()}, {3, 1, today()}},
            SystemSettings{});
  Load();
  wall.users[0].lastRead = 1;
  wall.users[1].lastRead = 2;
  wall.users[2].lastRead = 3;
  wall.newStart = 2;
  wall.DeletePost(2);
  EXPECT_EQ(wall.users[0].lastRead, 1);
  EXPECT_EQ(wall.users[1].lastRead, 1);
  EXPECT_EQ(wall.users[2].lastRead, 2);
  EXPECT_EQ(wall.newStart, 1);
  EXPECT_EQ(wall.PostAt(2)->author, 3);
  EXPECT_EQ(wall.PostAt(0), wall.PostAt(1));
  EXPECT_EQ(wall.PostAt(3), nullptr);
}

TEST_F(DeletionTest, FindSignatureTakesTheFirstSameAddress) {
  wall.signatures = {{{}, {1, 218, 101}, "First", ""},
                     {{}, {2, 5, 7}, "Second", ""},
                     {{}, {2, 5, 7}, "Later copy", ""}};
  EXPECT_EQ(wall.FindSignature({2, 5, 7})->bbsName, "Second");
  EXPECT_EQ(wall.FindSignature({-1, 0, 0})->bbsName, "First");  // no address
  EXPECT_EQ(wall.FindSignature({3, 1, 1}), nullptr);
}

TEST_F(DeletionTest, DeleteUserMovesTheLastUserAndHisPosts) {
  WriteWall({User("A", today()), User("B", today()), User("C", today()),
             User("D", today())},
            {{2, 1, today()},
             {2, 1, today()},
             {4, 1, today()},
             {1, 1, today()},
             {2, 1, today()}},
            SystemSettings{});
  Load();
  wall.DeleteUser(2);  // two consecutive posts and a later one
  ASSERT_EQ(wall.userCount(), 3);
  EXPECT_EQ(wall.UserAt(2)->name, "D");
  ASSERT_EQ(wall.postCount(), 2);
  EXPECT_EQ(wall.posts[0].author, 2);  // D's post follows him
  EXPECT_EQ(wall.posts[1].author, 1);
  wall.DeleteUser(3);  // the last user
  EXPECT_EQ(wall.userCount(), 2);
  EXPECT_EQ(wall.UserAt(2)->name, "D");
}

}  // namespace
}  // namespace murivane::store

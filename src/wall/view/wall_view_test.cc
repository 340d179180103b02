// The wall through the test caller: its pages in their colours, paging
// forward and back, and reading from a chosen post.
#include "wall/view/wall_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/program_info.h"
#include "wall/testing/entered_wall.h"

namespace murivane::wall {
namespace {

const store::StoredDate kCallDay{2024, 5, 1};

class WallViewTest : public testing::EnteredWallFixture {
 protected:
  void WriteWall(std::vector<store::UserRecord> users,
                 std::vector<PostSpec> posts) {
    store::WallFixture::WriteWall(users, posts, store::NewSettings(kCallDay));
  }

  static std::vector<store::UserRecord> Users(int count) {
    return NumberedUsers(count, kCallDay);
  }

  WallView& View() {
    view.emplace(caller->door(), *wall, random);
    return *view;
  }

  std::mt19937 random{1};
  std::optional<WallView> view;
};

TEST_F(WallViewTest, WallPageShowsPostsAndFootersInTheirColours) {
  store::UserRecord ann = User("Ann", kCallDay);
  ann.signature = "Annie";
  ann.signatureColours = "\x0C\x0E";
  WriteWall({ann}, {{1, 2, kCallDay}});
  Write<store::PostLine>(store::names::kMsgTxt,
                         {{"Hello wall", "\x1A"}, {"bye", "\x0B"}});
  Enter("Ann");
  caller->Type("x");
  View().ViewWall(1);
  EXPECT_EQ(caller->Row(1), base::ReleaseTitle());
  EXPECT_EQ(caller->Cell(1, 1).fore, 11);
  EXPECT_EQ(caller->Row(3), "  Hello wall");
  EXPECT_EQ(caller->Cell(3, 3).fore, 10);
  EXPECT_EQ(caller->Cell(3, 3).back, 1);
  EXPECT_EQ(caller->Row(4), "  bye");
  EXPECT_EQ(caller->Cell(3, 4).fore, 11);
  std::string footer = caller->Row(5);
  EXPECT_TRUE(footer.ends_with("─» Annie «──")) << footer;
  EXPECT_EQ(caller->Cell(1, 5).fore, 15);
  EXPECT_EQ(caller->Cell(71, 5).fore,
            12);  // "A" of Annie, in the author's colours
  EXPECT_EQ(caller->Cell(72, 5).fore, 14);
  EXPECT_EQ(caller->Cell(77, 5).fore,
            15);  // the closing bracket is white again
  EXPECT_NE(caller->Row(6).find("Press any Key."), std::string::npos);
}

TEST_F(WallViewTest, PagingForwardAndBack) {
  std::vector<PostSpec> posts(12, PostSpec{1, 3, kCallDay});
  WriteWall(Users(1), posts);
  Enter("User 1");
  auto firstPost = [&] { return caller->Row(3); };
  auto prompt = [&] { return caller->Row(23); };
  std::vector<std::string> firsts, prompts;
  caller->waiter().OnWait([&] {
    if (firsts.empty() || firsts.back() != firstPost()) {
      firsts.push_back(firstPost());
      prompts.push_back(prompt());
    }
  });
  caller->TypeSlowly(" rf  ");  // next, back, forward again to the end
  View().ViewWall(1);
  EXPECT_EQ(firsts, (std::vector<std::string>{"  p1 1", "  p6 1", "  p1 1",
                                              "  p6 1", "  p11 1"}));
  EXPECT_EQ(prompts[0], "Press any Key, or Esc. to Quit.");
  EXPECT_EQ(prompts[1],
            "Press any Key, press R for Reverse viewing, or Esc. to Quit.");
  EXPECT_EQ(wall->CurrentUser()->lastRead, 12);
}

TEST_F(WallViewTest, CursorKeysPageOneWholePageEach) {
  std::vector<PostSpec> posts(12, PostSpec{1, 3, kCallDay});
  WriteWall(Users(1), posts);
  Enter("User 1");
  std::vector<std::string> firsts;
  caller->waiter().OnWait([&] {
    if (firsts.empty() || firsts.back() != caller->Row(3))
      firsts.push_back(caller->Row(3));
  });
  // Down and PgDn page on, Up pages back, Left has no use here.
  caller->TypeAt(1, "\x1b[B");
  caller->TypeAt(2, "\x1b[6");  // PgDn's bytes arriving apart
  caller->TypeAt(2.1, "~");
  caller->TypeAt(3, "\x1b[A");
  caller->TypeAt(4, "\x1b[D");
  caller->TypeAt(5, "\x1b");
  View().ViewWall(1);
  EXPECT_EQ(firsts, (std::vector<std::string>{"  p1 1", "  p6 1", "  p11 1",
                                              "  p6 1"}));
  EXPECT_EQ(wall->CurrentUser()->lastRead, 12);
  EXPECT_EQ(caller->bells(), 1);
}

TEST_F(WallViewTest, ReadFromANumberAndTheEmptyWall) {
  std::vector<PostSpec> posts(8, PostSpec{1, 1, kCallDay});
  WriteWall(Users(1), posts);
  Enter("User 1");
  caller->Type("7\r\x1B");
  View().ReadFromNumber();
  std::string seen = caller->Received();
  EXPECT_NE(seen.find("Message to start from(1 - 8)"), std::string::npos);
  EXPECT_EQ(caller->Row(3), "  p7 1");

  WriteWall(Users(1), {});
  std::filesystem::remove(tmp / "Inuse.Dat");
  Enter("User 1");
  caller->Type("r");
  View().ReadFromNumber();  // no question on a wall of at most one post
  std::string text = caller->Row(3).substr(2);
  EXPECT_NE(std::find(kEmptyWallTexts.begin(), kEmptyWallTexts.end(), text),
            kEmptyWallTexts.end());
  EXPECT_NE(caller->Row(4).find("» The System «"), std::string::npos);
  EXPECT_EQ(caller->Row(5), "Press any Key.");
}

}  // namespace
}  // namespace murivane::wall

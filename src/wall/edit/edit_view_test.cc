#include "wall/edit/edit_view.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/day_time.h"
#include "doorkit/testing/test_caller.h"

namespace murivane::wall {
namespace {

using doorkit::testing::TestCaller;

TEST(EditView, CallerSeesTypingAndTheWrap) {
  TestCaller caller;
  store::UserRecord user;  // Yellow on Black, the new user's colours
  EditBuffer buffer(kGraffitiWidth, 2, 0x0E);
  caller.Type(std::string(70, 'a') + " cd\x1A");
  EXPECT_FALSE(EditLines(caller.door(), buffer, user).Run());
  // Line r is on screen row top + r, text column n on screen column n + 3.
  EXPECT_EQ(caller.Row(6), "   " + std::string(70, 'a'));
  EXPECT_EQ(caller.Row(7), "   cd");
  EXPECT_EQ(caller.Cell(4, 6).fore, 14);
  EXPECT_EQ(caller.Cell(4, 7).fore, 14);
  EXPECT_EQ(caller.terminal().cursorColumn(), 6);
  EXPECT_EQ(caller.terminal().cursorRow(), 7);
}

TEST(EditView, DeletionErasesTheOldEnd) {
  TestCaller caller;
  store::UserRecord user;
  user.defaultFore = 12;
  EditBuffer buffer(kGraffitiWidth, 12, 0x0C);
  caller.Type("abcd\x13\x13\x07\x1A");  // two lefts, Del on "c"
  EXPECT_FALSE(EditLines(caller.door(), buffer, user).Run());
  EXPECT_EQ(buffer.Text(1), "abd");
  EXPECT_EQ(caller.Row(3), "   abd");
  EXPECT_EQ(caller.Cell(6, 3).fore, 12);
}

TEST(EditView, EscapeAsksInABoxAndYesThrowsAway) {
  TestCaller caller;
  store::UserRecord user;
  EditBuffer buffer(kGraffitiWidth, 4, 0x0E);
  std::string boxRow;
  std::string middle;
  const std::int64_t now = doorkit::Millis(caller.clock().Now());
  caller.waiter().Schedule(now + 500, [&] {
    boxRow = caller.Row(12);
    middle = caller.Row(13);
  });
  caller.Type("ab\x1B");
  caller.TypeAt(1, "y");
  EXPECT_TRUE(EditLines(caller.door(), buffer, user).Run());
  EXPECT_EQ(buffer.Text(1), "ab");
  EXPECT_NE(middle.find("Throw this away(Y/n)? "), std::string::npos);
  EXPECT_NE(boxRow.find("█▀▀"), std::string::npos);
  // The box is gone again.
  EXPECT_EQ(caller.Row(13).find("Throw"), std::string::npos);
}

}  // namespace
}  // namespace murivane::wall

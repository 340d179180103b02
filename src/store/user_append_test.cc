#include "store/user_append.h"

#include "store/wall_fixture.h"

namespace murivane::store {
namespace {

class UserAppendTest : public WallFixture {};

TEST_F(UserAppendTest, NumberIsTheRecordEvenAfterAnotherNodeAddedOne) {
  Write<UserRecord>(names::kUsers, {User("Ann", today())});
  UserList mine = LoadRecords<UserRecord>(dir, names::kUsers);
  // Another node adds Bob after this list was read.
  WallData door(dir);
  door.AddUser("Bob");

  UserRecord remote = User("Cy", today(), kFavored);
  EXPECT_EQ(AppendUserRecord(dir, mine, remote), 3);
  ASSERT_EQ(mine.size(), 3u);
  EXPECT_EQ(mine[2], remote);
  EXPECT_EQ(Read<UserRecord>(names::kUsers), mine);
  // A name that is there by now is found, not added twice.
  EXPECT_EQ(AppendUserRecord(dir, mine, User("Bob", today())), 2);
  EXPECT_EQ(Read<UserRecord>(names::kUsers).size(), 3u);
}

}  // namespace
}  // namespace murivane::store

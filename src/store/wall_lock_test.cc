// The locks of the door directory: all or none, shared and exclusive, the
// retry rule, change counters and presence.
#include "store/wall_lock.h"

#include "store/presence.h"
#include "store/testing/wall_fixture.h"

namespace murivane::store {
namespace {

class WallLockTest : public WallFixture {
 protected:
  HookClock hooks;
  DataDir hooked{tmp.path(), hooks};
};

TEST_F(WallLockTest, ReadersShareAndAWriterWaitsForThemAll) {
  WallLock reader(dir, {.read = Bit(kUsers) | Bit(kPosts)});
  WallLock second(dir, {.read = Bit(kPosts)});
  int notices = 0;
  // A writer of one of them gives up after ten seconds of tries, a tenth
  // apart, with its notice after the first.
  EXPECT_EQ(ExitCodeOf([&] {
              WallLock writer(hooked, {.write = Bit(kPosts)},
                              [&] { ++notices; });
            }),
            base::kIoAccessDenied);
  EXPECT_EQ(hooks.pauses, kLockTries - 1);
  EXPECT_EQ(notices, 1);
  // Resources nobody holds are free.
  WallLock other(dir, {.write = Bit(kDupes) | Bit(kQueue)});
  EXPECT_TRUE(other.HoldsForWriting(kQueue));
}

TEST_F(WallLockTest, AllOrNoneAndRetriedUntilTheHolderLetsGo) {
  std::optional<WallLock> holder(std::in_place, dir,
                                 LockRequest{.write = Bit(kSignatures)});
  hooks.onPause = [&](int n) {
    // While it waits, the first resource of its request is not kept: a
    // third program gets it.
    if (n == 1) WallLock third(dir, {.write = Bit(kUsers)});
    if (n == 3) holder.reset();
  };
  WallLock lock(hooked, {.write = Bit(kUsers) | Bit(kSignatures)});
  EXPECT_EQ(hooks.pauses, 3);
  EXPECT_TRUE(lock.HoldsForWriting(kUsers));
  EXPECT_TRUE(lock.HoldsForWriting(kSignatures));
}

TEST_F(WallLockTest, CountersTellWhatChanged) {
  std::uint64_t users, posts;
  {
    WallLock lock(dir, {.read = kListResources});
    users = lock.Counter(kUsers);
    posts = lock.Counter(kPosts);
  }
  {
    WallLock lock(dir, {.write = Bit(kUsers)});
    lock.Touch(Bit(kUsers));
  }
  WallLock lock(dir, {.read = kListResources});
  EXPECT_EQ(lock.Counter(kUsers), users + 1);
  EXPECT_EQ(lock.Counter(kPosts), posts);
}

TEST_F(WallLockTest, PresenceGoesWithItsHolderAndDropsLeftEntries) {
  std::optional<Presence> seven(std::in_place, dir, NodeId{7});
  EXPECT_TRUE(IsPresent(dir, 7));
  EXPECT_FALSE(IsPresent(dir, 8));
  EXPECT_FALSE(Presence::TryHold(dir, 7).has_value());
  // Entries 3 and 9 were left by processes that are gone.
  testing::WriteBytes(tmp / "Inuse.Dat", {3, 7, 9});
  {
    WallLock lock(dir, {.write = Bit(kInuse)});
    Presence mine(dir, NodeId{1});
    EXPECT_FALSE(AloneInInuse(lock, 1));  // 7 is alive
    EnterInuse(lock, 1);
  }
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"),
            (std::vector<std::uint8_t>{7, 1}));
  seven.reset();
  WallLock lock(dir, {.write = Bit(kInuse)});
  EXPECT_TRUE(AloneInInuse(lock, 1));
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"),
            (std::vector<std::uint8_t>{1}));
  LeaveInuse(lock, 1);
  EXPECT_TRUE(testing::ReadBytes(tmp / "Inuse.Dat").empty());
}

}  // namespace
}  // namespace murivane::store

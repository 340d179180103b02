#include "store/testing/wall_fixture.h"

namespace murivane::store {
namespace {

class SharedFileTest : public WallFixture {
 protected:
  HookClock hooks;
  DataDir hooked{tmp.path(), hooks};
};

TEST_F(SharedFileTest, MissingFileByKind) {
  EXPECT_EQ(hooked.OpenShared("Users.Dat", 109, OpenKind::kOpen).result,
            base::kIoFileNotFound);
  EXPECT_EQ(hooks.pauses, 0);
  // Must-exist and erase retry a missing file 20 times, half a second apart.
  EXPECT_EQ(ExitCodeOf([&] {
              hooked.OpenShared("Inuse.Dat", 1, OpenKind::kMustExist);
            }),
            base::kIoFileNotFound);
  EXPECT_EQ(hooks.pauses, kOpenTries - 1);
  EXPECT_EQ(
      ExitCodeOf([&] { hooked.OpenShared("Msgs.Dat", 19, OpenKind::kErase); }),
      base::kIoFileNotFound);
  // The creating kinds make the file, with its canonical spelling.
  EXPECT_TRUE(
      hooked.OpenShared("Dupe.Dat", 4, OpenKind::kOpenOrCreate).file.isOpen());
  EXPECT_TRUE(std::filesystem::exists(tmp / "Dupe.Dat"));
  std::filesystem::create_directory(tmp / "OUTFILES");
  EXPECT_TRUE(
      hooked
          .OpenShared("Outfiles/SIG.DAT", 74, OpenKind::kOpenElseCreateEachTry)
          .file.isOpen());
  EXPECT_TRUE(std::filesystem::exists(tmp / "OUTFILES" / "SIG.DAT"));
}

TEST_F(SharedFileTest, PartialRecordsAreIgnored) {
  testing::WriteBytes(tmp / "Dupe.Dat", {1, 0, 0, 0, 2, 0, 0, 0, 9, 9});
  EXPECT_EQ(LoadRecords<DupeEntry>(dir, names::kDupe),
            (std::vector<DupeEntry>{1, 2}));
}

}  // namespace
}  // namespace murivane::store

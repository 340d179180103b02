#include <fcntl.h>

#include <functional>

#include "store/wall_fixture.h"

namespace murivane::store {
namespace {

using base::File;

// A clock that runs a hook at every pause, to change the world between
// two tries of an open.
class HookClock final : public base::Clock {
 public:
  std::function<void(int)> onPause;
  int pauses = 0;
  base::LocalTime Now() override { return kFixtureNow; }
  void PauseTenths(int) override {
    ++pauses;
    if (onPause) onPause(pauses);
  }
};

int ExitCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::ProgramExit& e) {
    return e.code();
  }
  return -1;
}

File Hold(const std::filesystem::path& path) {
  auto [f, r] = File::Open(path, O_RDWR | O_CREAT);
  EXPECT_EQ(r, base::kIoOk);
  EXPECT_EQ(f.TryLock(), base::kIoOk);
  return std::move(f);
}

class SharedFileTest : public WallFixture {
 protected:
  HookClock hooks;
  DataDir hooked{tmp.path(), hooks};
};

TEST_F(SharedFileTest, MissingFileByKind) {
  DenyAllScope deny(hooked);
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

TEST_F(SharedFileTest, BusyFileEndsWithFiveAndKeepsItsContents) {
  testing::WriteBytes(tmp / "SysInfo.Dat", {1, 2, 3});
  File other = Hold(tmp / "SysInfo.Dat");
  {
    DenyAllScope deny(hooked);
    for (OpenKind kind :
         {OpenKind::kOpen, OpenKind::kCreate, OpenKind::kErase}) {
      hooks.pauses = 0;
      EXPECT_EQ(ExitCodeOf([&] { hooked.OpenShared("sysinfo.dat", 94, kind); }),
                base::kIoAccessDenied);
      EXPECT_EQ(hooks.pauses, kOpenTries - 1);
    }
  }
  EXPECT_EQ(testing::ReadBytes(tmp / "SysInfo.Dat"),
            (std::vector<std::uint8_t>{1, 2, 3}));
  // The compatibility mode takes no lock.
  EXPECT_EQ(hooked.shareMode(), ShareMode::kCompatibility);
  EXPECT_TRUE(
      hooked.OpenShared("SysInfo.Dat", 94, OpenKind::kOpen).file.isOpen());
}

TEST_F(SharedFileTest, RetriesUntilTheHolderLetsGo) {
  testing::WriteBytes(tmp / "Maint.Dat", {});
  File other = Hold(tmp / "Maint.Dat");
  hooks.onPause = [&](int n) {
    if (n == 3) other.Close();
  };
  int notices = 0;
  DenyAllScope deny(hooked);
  OpenResult r =
      hooked.OpenShared("Maint.Dat", 1, OpenKind::kErase, [&] { ++notices; });
  EXPECT_EQ(r.result, base::kIoOk);
  EXPECT_EQ(hooks.pauses, 3);
  EXPECT_EQ(notices, 1);  // shown on the first failure only
  EXPECT_FALSE(std::filesystem::exists(tmp / "Maint.Dat"));
}

TEST_F(SharedFileTest, ReplacementIsSeenByTheNextOpenAndTempIsGone) {
  Write<UserRecord>(names::kUsers, {User("Old", today())});
  DenyAllScope deny(dir);
  dir.ReplaceFile<UserRecord>(names::kUsers,
                              {User("New", today()), User("Two", today())});
  std::vector<UserRecord> now = LoadRecords<UserRecord>(dir, names::kUsers);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].name, "New");
  EXPECT_FALSE(dir.Exists(names::kTemp));
}

TEST_F(SharedFileTest, FileReplacedBeforeItsLockIsOpenedAgain) {
  Write<DupeEntry>(names::kDupe, {1});
  Write<DupeEntry>("Temp.Dat", {2});
  bool replaced = false;
  dir.SetBetweenOpenAndLock([&] {
    if (!std::exchange(replaced, true))
      std::filesystem::rename(tmp / "Temp.Dat", tmp / "Dupe.Dat");
  });
  DenyAllScope deny(dir);
  OpenResult r = dir.OpenShared(names::kDupe, 4, OpenKind::kMustExist);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(r.file.ReadAll<DupeEntry>(), std::vector<DupeEntry>{2});
}

TEST_F(SharedFileTest, ReplacingWaitsForTheHolderOfTheOldFile) {
  testing::WriteBytes(tmp / "Inuse.Dat", {1});
  File other = Hold(tmp / "Inuse.Dat");
  DenyAllScope deny(hooked);
  std::vector<std::uint8_t> two = {2};
  EXPECT_EQ(ExitCodeOf([&] { hooked.ReplaceFileBytes("Inuse.Dat", two); }),
            base::kIoAccessDenied);
  EXPECT_EQ(testing::ReadBytes(tmp / "Inuse.Dat"),
            std::vector<std::uint8_t>{1});
}

TEST_F(SharedFileTest, PartialRecordsAreIgnored) {
  testing::WriteBytes(tmp / "Dupe.Dat", {1, 0, 0, 0, 2, 0, 0, 0, 9, 9});
  EXPECT_EQ(LoadRecords<DupeEntry>(dir, names::kDupe),
            (std::vector<DupeEntry>{1, 2}));
}

}  // namespace
}  // namespace murivane::store

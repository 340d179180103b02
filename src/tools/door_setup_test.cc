#include "door_setup.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "title_screen.h"

namespace murivane::tools {
namespace {

using murivane::testing::ReadBytes;
using murivane::testing::TempDir;
using murivane::testing::WriteBytes;
using Names = std::vector<std::string>;

Names Entries(const std::filesystem::path& dir) {
  Names names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A new directory, with its missing parents, gets the opening screen and
// the two work directories, and nothing else: no data file, no scratch.
TEST(DoorSetupTest, MakesANewDoorDirectory) {
  TempDir tmp;
  const std::filesystem::path dir = tmp / "bbs" / "doors" / "murivane";
  SetUpResult r = SetUpDoorDirectory(dir);
  ASSERT_FALSE(r.error.has_value()) << *r.error;
  EXPECT_EQ(r.made,
            (Names{dir.string(), "Infiles", "Outfiles", "OPENSCR.DAT"}));
  EXPECT_TRUE(r.kept.empty());
  EXPECT_EQ(Entries(dir), (Names{"Infiles", "OPENSCR.DAT", "Outfiles"}));
  EXPECT_EQ(ReadBytes(dir / "OPENSCR.DAT"), TitleScreen());
  EXPECT_TRUE(Entries(dir / "Infiles").empty());
}

// What a door directory has already (in any case) is kept as it is: the
// sysop's own opening screen, the work directories and the wall.
TEST(DoorSetupTest, KeepsWhatIsThere) {
  TempDir tmp;
  const std::vector<std::uint8_t> own = {1, 1, 1, 1, 'X', 0x1F};
  WriteBytes(tmp / "openscr.dat", own);
  std::filesystem::create_directory(tmp / "OUTFILES");
  WriteBytes(tmp / "Users.Dat", {1, 2, 3});
  SetUpResult r = SetUpDoorDirectory(tmp.path());
  ASSERT_FALSE(r.error.has_value()) << *r.error;
  EXPECT_EQ(r.made, Names{"Infiles"});
  EXPECT_EQ(r.kept, (Names{tmp.path().string(), "Outfiles", "openscr.dat"}));
  EXPECT_EQ(Entries(tmp.path()),
            (Names{"Infiles", "OUTFILES", "Users.Dat", "openscr.dat"}));
  EXPECT_EQ(ReadBytes(tmp / "openscr.dat"), own);
  // Twice is the same as once.
  SetUpResult again = SetUpDoorDirectory(tmp.path());
  EXPECT_FALSE(again.error.has_value());
  EXPECT_TRUE(again.made.empty());
}

// A place that cannot be a directory is named in the error, and what
// follows it is not made.
TEST(DoorSetupTest, SaysWhatCouldNotBeMade) {
  TempDir tmp;
  WriteBytes(tmp / "taken", {0});
  SetUpResult r = SetUpDoorDirectory(tmp / "taken");
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->rfind((tmp / "taken").string() + ": ", 0), 0u) << *r.error;
  std::filesystem::create_directory(tmp / "door");
  WriteBytes(tmp / "door" / "Infiles", {0});
  SetUpResult infiles = SetUpDoorDirectory(tmp / "door");
  ASSERT_TRUE(infiles.error.has_value());
  EXPECT_NE(infiles.error->find("Infiles: "), std::string::npos)
      << *infiles.error;
  EXPECT_FALSE(std::filesystem::exists(tmp / "door" / "OPENSCR.DAT"));
}

// --title replaces the file it names; a directory in its place is an error
// and leaves no scratch file behind.
TEST(DoorSetupTest, OpeningScreenAsAFile) {
  TempDir tmp;
  WriteBytes(tmp / "TITLE.DAT", {9});
  EXPECT_FALSE(WriteOpeningScreen(tmp / "TITLE.DAT").has_value());
  EXPECT_EQ(ReadBytes(tmp / "TITLE.DAT"), TitleScreen());
  std::filesystem::create_directories(tmp / "dir" / "sub");
  EXPECT_TRUE(WriteOpeningScreen(tmp / "dir").has_value());
  EXPECT_EQ(Entries(tmp.path()), (Names{"TITLE.DAT", "dir"}));
}

}  // namespace
}  // namespace murivane::tools

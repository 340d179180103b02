#include "base/directories.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace murivane::base {
namespace {

namespace fs = std::filesystem;

TEST(DirectoriesTest, ASubdirectoryIsFoundInAnyCaseOrMade) {
  murivane::testing::TempDir tmp;
  fs::create_directory(tmp.path() / "OUTFILES");
  EXPECT_EQ(MakeSubdirectory(tmp.path(), "Outfiles"), tmp.path() / "OUTFILES");
  EXPECT_FALSE(fs::exists(tmp.path() / "Outfiles"));

  EXPECT_EQ(MakeSubdirectory(tmp.path(), "Infiles"), tmp.path() / "Infiles");
  EXPECT_TRUE(IsDirectory(tmp.path() / "Infiles"));
}

TEST(DirectoriesTest, EveryLevelIsMadeAndAFileInTheWayIsLeftAlone) {
  murivane::testing::TempDir tmp;
  MakeDirectories(tmp.path() / "a" / "b" / "c");
  EXPECT_TRUE(IsDirectory(tmp.path() / "a" / "b" / "c"));

  std::ofstream(tmp.path() / "file") << "x";
  MakeDirectories(tmp.path() / "file" / "below");  // quietly not made
  EXPECT_FALSE(IsDirectory(tmp.path() / "file"));
  EXPECT_EQ(MakeSubdirectory(tmp.path(), "FILE"), tmp.path() / "file");
  EXPECT_FALSE(IsDirectory(tmp.path() / "file"));
  EXPECT_FALSE(IsDirectory(tmp.path() / "missing"));
}

}  // namespace
}  // namespace murivane::base

// The whole loop on the safe way to replace a file: written beside it,
// flushed, renamed over it, the directory flushed, and only then the user
// told. Every cut leaves the old or the new file, and the new one once the
// user was told; with a flush planted away, a cut shows the loss.
#include "testing/power_cut/power_cut.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "testing/power_cut/scripted_run.h"

namespace murivane::testing::power_cut {
namespace {

const std::vector<std::string> kSaveThenTell = {
    "open f wall.tmp wct",      "write f new", "fsync f", "close f",
    "rename wall.tmp wall.dat", "open d . d",  "fsync d", "say saved"};

class PowerCutTest : public ScriptedRunTest {
 protected:
  void SetUp() override { Put("wall.dat", "old"); }

  std::string Wall() const {
    Tree tree = ReadTree(root());
    auto wall = tree.find("wall.dat");
    return wall == tree.end() ? "(missing)" : wall->second;
  }
  bool Told(const DiskModel& model, const Cut& cut) const {
    return model.OutputBefore(cut.point).find("saved") != std::string::npos;
  }
};

TEST_F(PowerCutTest, EveryCutLeavesTheOldOrTheNewAndTheNewOnceTold) {
  DiskModel model = Run(kSaveThenTell);
  std::set<std::pair<std::size_t, Variant>> visited;
  ForEachCut(model, kEveryCutVariant, [&](const Cut& cut) {
    SCOPED_TRACE(cut.description);
    visited.insert({cut.point, cut.variant});
    std::string wall = Wall();
    EXPECT_TRUE(wall == "old" || wall == "new") << wall;
    if (Told(model, cut)) {
      EXPECT_EQ(wall, "new");
    }
  });
  EXPECT_EQ(visited.size(), (model.size() + 1) * kEveryCutVariant.size());
}

TEST_F(PowerCutTest, WithoutTheDirectoryFlushACutAfterTellingLosesIt) {
  // The door directory is ROOT, named "root".
  DiskModel model = Run(kSaveThenTell, "/root");
  std::vector<std::string> lost;
  ForEachCut(model, std::array{Variant::kStrict}, [&](const Cut& cut) {
    if (Told(model, cut) && Wall() != "new") lost.push_back(cut.description);
  });
  EXPECT_EQ(lost.size(), 1u) << ::testing::PrintToString(lost);
}

TEST_F(PowerCutTest, WithoutTheFileFlushACutLeavesNeither) {
  DiskModel model = Run(kSaveThenTell, "wall.tmp");
  std::vector<std::string> broken;
  ForEachCut(model, std::array{Variant::kStrict, Variant::kTorn},
             [&](const Cut& cut) {
               std::string wall = Wall();
               if (wall != "old" && wall != "new")
                 broken.push_back(cut.description + ": " + wall);
             });
  // The renamed file's bytes were never flushed: empty, or torn.
  EXPECT_FALSE(broken.empty());
}

}  // namespace
}  // namespace murivane::testing::power_cut

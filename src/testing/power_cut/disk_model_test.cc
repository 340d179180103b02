// What each cut point and variant leaves, for scripted runs whose every
// call is known.
#include "testing/power_cut/disk_model.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/power_cut/scripted_run.h"

namespace murivane::testing::power_cut {
namespace {

using Dir = std::string;

struct Expected {
  Variant variant;
  std::size_t cut;
  Tree tree;
};

class DiskModelTest : public ScriptedRunTest {
 protected:
  void ExpectTrees(const DiskModel& model, const std::vector<Expected>& rows) {
    for (const Expected& row : rows) {
      SCOPED_TRACE(model.Describe(row.cut) + ", " +
                   std::string(VariantName(row.variant)));
      EXPECT_EQ(At(model, row.cut, row.variant), row.tree);
    }
  }
};

// The safe way to replace a file, step by step.
const std::vector<std::string> kSafeWrite = {
    "open f a.tmp wct",   "write f new", "fsync f", "close f",
    "rename a.tmp a.txt", "open d . d",  "fsync d"};

TEST_F(DiskModelTest, ANewFileIsLostUntilItsDirectoryIsFlushed) {
  DiskModel model = Run({"open f new.txt wc", "write f data", "fsync f"});
  ASSERT_EQ(model.size(), 3u);  // the open that made it, the write, fsync
  for (std::size_t cut = 0; cut <= model.size(); ++cut)
    for (Variant variant :
         {Variant::kStrict, Variant::kTorn, Variant::kContentsAhead}) {
      SCOPED_TRACE(model.Describe(cut));
      EXPECT_EQ(At(model, cut, variant, cut), Tree{});
    }
  // With the entries ahead it is there from its open, with the bytes
  // flushed so far.
  ExpectTrees(model, {{Variant::kEntriesAhead, 0, {}},
                      {Variant::kEntriesAhead, 1, {{"new.txt", ""}}},
                      {Variant::kEntriesAhead, 2, {{"new.txt", ""}}},
                      {Variant::kEntriesAhead, 3, {{"new.txt", "data"}}}});
}

TEST_F(DiskModelTest, ARenameSurvivesOnlyOnceItsDirectoryIsFlushed) {
  Put("a.txt", "old");
  DiskModel model = Run(kSafeWrite);
  // Cuts: open, write, fsync, rename, directory fsync, after.
  ASSERT_EQ(model.size(), 5u);
  const Tree old = {{"a.txt", "old"}}, renewed = {{"a.txt", "new"}};
  std::vector<Expected> rows;
  for (std::size_t cut = 0; cut < 5; ++cut) {
    rows.push_back({Variant::kStrict, cut, old});
    rows.push_back({Variant::kContentsAhead, cut, old});
  }
  rows.push_back({Variant::kStrict, 5, renewed});
  rows.push_back({Variant::kContentsAhead, 5, renewed});
  rows.push_back(
      {Variant::kEntriesAhead, 1, {{"a.txt", "old"}, {"a.tmp", ""}}});
  rows.push_back(
      {Variant::kEntriesAhead, 2, {{"a.txt", "old"}, {"a.tmp", ""}}});
  rows.push_back(
      {Variant::kEntriesAhead, 3, {{"a.txt", "old"}, {"a.tmp", "new"}}});
  rows.push_back({Variant::kEntriesAhead, 4, renewed});
  ExpectTrees(model, rows);
}

TEST_F(DiskModelTest, AFlushedAppendSurvivesWholeAnUnflushedOneNotAtAll) {
  Put("log.dat", std::string(218, 'r'));
  DiskModel model =
      Run({"open f log.dat wa", "write f n*327", "fsync f", "write f m*109"});
  const std::string flushed = std::string(218, 'r') + std::string(327, 'n');
  ExpectTrees(model,
              {{Variant::kStrict, 0, {{"log.dat", std::string(218, 'r')}}},
               {Variant::kStrict, 1, {{"log.dat", std::string(218, 'r')}}},
               {Variant::kStrict, 2, {{"log.dat", flushed}}},
               {Variant::kStrict, 3, {{"log.dat", flushed}}},
               {Variant::kContentsAhead, 1, {{"log.dat", flushed}}},
               {Variant::kEntriesAhead, 3, {{"log.dat", flushed}}},
               {Variant::kContentsAhead,
                3,
                {{"log.dat", flushed + std::string(109, 'm')}}}});
}

// Unflushed appends of whole 109-byte records, torn: the file ends inside
// a record, and what is kept is what was written.
TEST_F(DiskModelTest, AnUnflushedAppendIsTornInsideARecord) {
  Put("users.dat", std::string(218, 'r'));
  DiskModel model = Run({"open f users.dat wa", "write f n*327"});
  const std::string whole = std::string(218, 'r') + std::string(327, 'n');
  std::set<std::size_t> sizes;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    std::string torn = At(model, 1, Variant::kTorn, seed)["users.dat"];
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " +
                 std::to_string(torn.size()) + " bytes");
    EXPECT_GT(torn.size(), 218u);
    EXPECT_LT(torn.size(), whole.size());
    EXPECT_NE(torn.size() % 109, 0u);
    EXPECT_NE(torn.size() % 512, 0u);
    EXPECT_EQ(torn, whole.substr(0, torn.size()));
    sizes.insert(torn.size());
  }
  EXPECT_GT(sizes.size(), 5u) << "the seed does not choose the point";
}

TEST_F(DiskModelTest, InPlaceWritesSurviveOldOrNewBySector) {
  Put("big.dat", std::string(2048, 'o'));
  // Sector 0 and 1 each change in part; 2 and 3 not at all.
  DiskModel model = Run({"open f big.dat w", "pwrite f 100 n*700"});
  const std::string old(2048, 'o');
  const std::string written =
      std::string(100, 'o') + std::string(700, 'n') + std::string(1248, 'o');
  ExpectTrees(model, {{Variant::kStrict, 1, {{"big.dat", old}}},
                      {Variant::kContentsAhead, 1, {{"big.dat", written}}}});
  std::set<std::string> seen;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    std::string torn = At(model, 1, Variant::kTorn, seed)["big.dat"];
    ASSERT_EQ(torn.size(), 2048u);
    for (std::size_t at = 0; at < 2048; at += 512) {
      std::string sector = torn.substr(at, 512);
      EXPECT_TRUE(sector == old.substr(at, 512) ||
                  sector == written.substr(at, 512))
          << "seed " << seed << ", sector " << at / 512;
    }
    seen.insert(torn);
  }
  // Old, new, and each sector alone new.
  EXPECT_EQ(seen.size(), 4u);
}

// An unflushed O_TRUNC and rewrite: each sector old or new, and the
// truncation kept or not.
TEST_F(DiskModelTest, AnUnflushedTruncationIsKeptOrNot) {
  Put("a.txt", "old contents");
  DiskModel model = Run({"open f a.txt wt", "write f new"});
  ExpectTrees(model, {{Variant::kStrict, 2, {{"a.txt", "old contents"}}},
                      {Variant::kEntriesAhead, 2, {{"a.txt", "old contents"}}},
                      {Variant::kContentsAhead, 2, {{"a.txt", "new"}}},
                      {Variant::kContentsAhead, 1, {{"a.txt", ""}}}});
  std::set<std::string> seen;
  for (std::uint64_t seed = 1; seed <= 40; ++seed)
    seen.insert(At(model, 2, Variant::kTorn, seed)["a.txt"]);
  EXPECT_EQ(seen, (std::set<std::string>{"old contents", "new contents", "old",
                                         "new"}));
}

TEST_F(DiskModelTest, RemovalsNeedTheirDirectoryFlushed) {
  Put("gone.txt", "x");
  PutDirectory("d");
  DiskModel model =
      Run({"unlink gone.txt", "rmdir d", "open r . d", "fsync r"});
  const Tree before = {{"gone.txt", "x"}, {"d", kDirectory}};
  ExpectTrees(model, {{Variant::kStrict, 2, before},
                      {Variant::kTorn, 2, before},
                      {Variant::kStrict, 3, {}},
                      {Variant::kEntriesAhead, 1, {{"d", kDirectory}}},
                      {Variant::kEntriesAhead, 2, {}}});
}

// A rename from one directory to another changes both; each change is
// durable on its directory's own flush.
TEST_F(DiskModelTest, ARenameAcrossDirectoriesIsDurableInEachOnItsOwn) {
  struct Case {
    std::vector<std::string> flushes;
    Tree tree;
  };
  const Tree dirs = {{"in", kDirectory}, {"out", kDirectory}};
  for (const Case& c : std::vector<Case>{
           {{}, {{"in/p.dat", "post"}}},
           {{"open o out d", "fsync o"},
            {{"in/p.dat", "post"}, {"out/p.dat", "post"}}},
           {{"open i in d", "fsync i"}, {}},
           {{"open i in d", "fsync i", "open o out d", "fsync o"},
            {{"out/p.dat", "post"}}},
           {{"sync"}, {{"out/p.dat", "post"}}},
       }) {
    std::filesystem::remove_all(root());
    std::filesystem::create_directory(root());
    PutDirectory("in");
    PutDirectory("out");
    Put("in/p.dat", "post");
    std::vector<std::string> steps = {"rename in/p.dat out/p.dat"};
    steps.insert(steps.end(), c.flushes.begin(), c.flushes.end());
    DiskModel model = Run(steps);
    Tree expected = dirs;
    expected.insert(c.tree.begin(), c.tree.end());
    SCOPED_TRACE(::testing::PrintToString(c.flushes));
    EXPECT_EQ(At(model, model.size(), Variant::kStrict), expected);
  }
}

TEST_F(DiskModelTest, AFileKeepsItsInodeThroughRenameAndRemoval) {
  // Written before and after its rename through one descriptor: one file.
  DiskModel renamed =
      Run({"open f a.txt wc", "write f one", "rename a.txt b.txt",
           "write f two", "fsync f", "open d . d", "fsync d"});
  EXPECT_EQ(At(renamed, renamed.size(), Variant::kStrict),
            (Tree{{"b.txt", "onetwo"}}));
  // A file removed while open and a new one under its name are two
  // inodes: flushing the old one makes nothing of the new one durable.
  std::filesystem::remove_all(root());
  std::filesystem::create_directory(root());
  DiskModel removed =
      Run({"open f a.txt wc", "write f old", "unlink a.txt", "open g a.txt wc",
           "write g new", "fsync f", "open d . d", "fsync d"});
  ExpectTrees(removed,
              {{Variant::kStrict, removed.size(), {{"a.txt", ""}}},
               {Variant::kContentsAhead, removed.size(), {{"a.txt", "new"}}}});
}

TEST_F(DiskModelTest, AFlushThroughAnyDescriptorOfTheFileCounts) {
  Put("a.txt", "");
  DiskModel model = Run({"open f a.txt w", "dup f g", "write g data",
                         "open r a.txt r", "fdatasync r"});
  ExpectTrees(model, {{Variant::kStrict, 1, {{"a.txt", ""}}},
                      {Variant::kStrict, 2, {{"a.txt", "data"}}}});
}

TEST_F(DiskModelTest, SyncAndSyncWritesMakeEverythingDurable) {
  DiskModel synced =
      Run({"mkdir d", "open f d/a.txt wc", "write f one", "sync"});
  EXPECT_EQ(At(synced, synced.size(), Variant::kStrict), asRun());
  std::filesystem::remove_all(root());
  std::filesystem::create_directory(root());
  // O_SYNC makes each write's bytes durable, not the file's name.
  Put("s.txt", "");
  DiskModel written = Run({"open f s.txt ws", "write f flushed"});
  EXPECT_EQ(At(written, written.size(), Variant::kStrict),
            (Tree{{"s.txt", "flushed"}}));
}

TEST_F(DiskModelTest, AWholeFileSyncFileRangeFlushesAPartOneDoesNot) {
  Put("a.txt", "");
  DiskModel whole =
      Run({"open f a.txt w", "write f data", "sync_file_range f 0 0"});
  EXPECT_EQ(At(whole, whole.size(), Variant::kStrict),
            (Tree{{"a.txt", "data"}}));
  Put("b.txt", "");
  DiskModel part =
      Run({"open f b.txt w", "write f more", "sync_file_range f 0 2"});
  EXPECT_EQ(At(part, part.size(), Variant::kStrict),
            (Tree{{"a.txt", "data"}, {"b.txt", ""}}));
}

TEST_F(DiskModelTest, APlantedSkippedFlushLeavesTheBytesUnflushed) {
  Put("a.txt", "old");
  DiskModel model = Run(kSafeWrite, "a.tmp");
  const std::string log = LogText();
  EXPECT_EQ(log.find("fsync pid="), log.rfind("fsync pid="))
      << "only the directory's flush is recorded:\n"
      << log;
  EXPECT_NE(log.find("fsync pid="), std::string::npos) << log;
  // The rename is durable, the bytes it names are not.
  EXPECT_EQ(At(model, model.size(), Variant::kStrict), (Tree{{"a.txt", ""}}));
  EXPECT_EQ(asRun(), (Tree{{"a.txt", "new"}}));
}

TEST_F(DiskModelTest, WhatWasToldIsFoundInOrderWithTheCalls) {
  const std::string told = this->told().string();
  DiskModel model = Run({"say first", "open f a.txt wc", "write f x",
                         "tell " + told + " told-1", "fsync f", "print second",
                         "tell " + told + " told-2"});
  ASSERT_EQ(model.size(), 3u);
  EXPECT_EQ(model.OutputBefore(0), "first\n");
  EXPECT_EQ(model.OutputBefore(2), "first\n");
  EXPECT_EQ(model.OutputBefore(3), "first\nsecond\n");
  EXPECT_EQ(model.ToldBefore(1, this->told()), "");
  EXPECT_EQ(model.ToldBefore(2, this->told()), "told-1");
  EXPECT_EQ(model.ToldBefore(3, this->told()), "told-1told-2");
  EXPECT_EQ(model.ToldBefore(3, root() / "a.txt"), "");
}

TEST_F(DiskModelTest, ACutIsDescribedByItsCallAndPath) {
  DiskModel model = Run({"open f a.txt wc", "pwrite f 4 data"});
  const std::string first = WithPlainCallNames(model.Describe(0));
  const std::string second = WithPlainCallNames(model.Describe(1));
  EXPECT_EQ(first.find("cut 0 of 2: before open a.txt (made)"), 0u) << first;
  EXPECT_NE(second.find("pwrite 4 bytes at 4 of a.txt"), std::string::npos)
      << second;
  EXPECT_EQ(model.Describe(2), "cut 2 of 2: after the last call");
  EXPECT_THROW(model.Describe(3), std::out_of_range);
}

// A log whose calls do not fit the snapshot is refused when it is loaded,
// not met at some cut.
TEST_F(DiskModelTest, ALogThatDoesNotFitTheSnapshotIsRefused) {
  DiskModel model = DiskModel::Snapshot(root());
  const std::string r = root().string();
  for (const std::string& log : std::vector<std::string>{
           "write pid=1 call=write path=" + r +
               "/none dev=1 ino=2 off=0 "
               "data=00\n",
           "open pid=1 call=open path=" + r +
               "/a dev=1 ino=2 fd=3 mode=420 "
               "dir=0 created=1\nopen pid=1 call=open path=" +
               r + "/a dev=1 ino=3 fd=4 mode=420 dir=0 created=1\n",
           "rename pid=1 call=rename path=" + r + "/none to=" + r + "/b\n",
           std::string("unlink pid=1 call=unlink path=/elsewhere/a\n"),
           "explode pid=1 call=explode path=" + r + "\n",
       }) {
    SCOPED_TRACE(log);
    EXPECT_THROW(model.LoadText(log), std::runtime_error);
  }
}

// Two processes opening one name with O_CREAT at once may both find it
// missing: the second open is of the file the first made.
TEST_F(DiskModelTest, AFileTwoProcessesMadeAtOnceIsOneFile) {
  DiskModel model = DiskModel::Snapshot(root());
  const std::string file =
      " call=open path=" + root().string() + "/a dev=1 ino=2 fd=3";
  model.LoadText("open pid=1" + file + " mode=420 dir=0 created=1\n" +
                 "open pid=2" + file + " mode=420 dir=0 created=1\n" +
                 "write pid=2" + file + " off=0 data=6f6e65\n");
  EXPECT_EQ(At(model, model.size(), Variant::kAsRun), (Tree{{"a", "one"}}));
}

}  // namespace
}  // namespace murivane::testing::power_cut

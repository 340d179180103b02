// The power goes at every file call of the real programs. Each program is
// run once under the recorder; then, for every call it made and every way a
// power cut can leave the disk (only flushed bytes and flushed directory
// entries; unflushed changes torn in part; the bytes or the directory
// entries ahead of the rest), the disk is rebuilt as the cut leaves it, the
// next program runs on it, and an independent check looks at the files:
// the wall whole, the queue and Dupe.Dat in step, and everything a caller
// or the mailer was told still there.
#include "testing/power_cut/power_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "integration/wall_world.h"
#include "store/records.h"
#include "store/testing/record_files.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace murivane {
namespace {

namespace fs = std::filesystem;
namespace pc = testing::power_cut;
using testing::WallWorld;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tree under `root`, names and bytes, as one number.
std::uint64_t Digest(const fs::path& root) {
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(root))
    paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  std::uint64_t h = 14695981039346656037ull;
  auto mix = [&h](std::string_view bytes) {
    for (char c : bytes) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
  };
  for (const fs::path& p : paths) {
    mix(p.string());
    mix(fs::is_directory(p) ? "/" : "\n" + FileText(p));
  }
  return h;
}

// Every cut of `model` in every variant, as ForEachCut, but a disk that is
// the same as one visited before (most cuts between two flushes leave the
// same disk) with the same told is not visited again: the next program
// would find the same.
void ForEachDifferentCut(const pc::DiskModel& model, const fs::path& told,
                         const std::function<void(const pc::Cut&)>& visit) {
  std::set<std::pair<std::uint64_t, std::string>> seen;
  pc::ForEachCut(model, pc::kEveryCutVariant, [&](const pc::Cut& cut) {
    if (seen.insert({Digest(model.root()), model.ToldBefore(cut.point, told)})
            .second)
      visit(cut);
  });
}

class PowerCutTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  fs::path root = tmp / "root";        // what a power cut can touch
  fs::path scratch = tmp / "scratch";  // what it cannot: callers, logs
  fs::path told = scratch / "told";    // the posts callers were told of
  std::optional<WallWorld> world;

  void Make(WallWorld::Mailer mailer = WallWorld::Mailer::kNetmail) {
    world.emplace(root, scratch, mailer);
  }

  // A program of the build with its arguments, run in the door directory.
  pc::RecordedProgram Program(const std::string& program,
                              std::vector<std::string> args) {
    return {.program = program, .args = std::move(args), .dir = world->home};
  }
  pc::RecordedProgram Poster(const std::string& name, int posts) {
    return Program(WALL_ACTOR_PROGRAM,
                   {"node", world->home.string(), "1", name,
                    std::to_string(posts), "1", told.string()});
  }
  pc::RecordedProgram Murlink(const std::string& word) {
    return Program(MURLINK_PROGRAM, {word});
  }
  pc::RecordedProgram Exporter() {
    return Program(MURIVSCR_PROGRAM, {"-L40", "-Wwall.html", "-Jwall.json"});
  }

  // Runs a program as it is, unrecorded; its exit code.
  int Run(const pc::RecordedProgram& p) {
    testing::ChildProcess child({.dir = p.dir,
                                 .program = p.program,
                                 .args = p.args,
                                 .descriptors = {},
                                 .environment = {}});
    int code = child.Wait(60);
    EXPECT_EQ(code, 0) << p.program << ": " << child.standardError();
    return code;
  }

  // Records `runs`, one after another, from the disk as it is now.
  pc::DiskModel Record(const std::vector<pc::RecordedProgram>& runs,
                       const std::string& skipSync = "") {
    pc::DiskModel model = pc::DiskModel::Snapshot(root);
    const fs::path log = scratch / "power.log";
    fs::remove(log);
    for (pc::RecordedProgram run : runs) {
      run.root = root;
      run.log = log;
      run.skipSync = skipSync;
      pc::RecordedRun done = pc::RecordRun(run);
      EXPECT_EQ(done.exitCode, 0) << run.program << ": " << done.standardError;
    }
    model.Load(log);
    return model;
  }

  // The posts a caller had been told were saved before the cut.
  std::vector<std::string> ToldBefore(const pc::DiskModel& model,
                                      const pc::Cut& cut) {
    return Lines(model.ToldBefore(cut.point, told));
  }

  // The first lines of the posts the mailer has packets of, by
  // destination; every packet it was told of must be whole.
  std::map<int, std::set<std::string>> Announced() {
    WallWorld::Announcements got = world->Announced(scratch / "unpacked");
    for (const std::string& packet : got.broken)
      ADD_FAILURE() << "the mailer was told of " << packet
                    << ", which is not whole";
    return got.posts;
  }

  void ExpectEveryDestinationHas(const std::vector<std::string>& posts) {
    std::map<int, std::set<std::string>> announced = Announced();
    for (int node : {2, 3})
      for (const std::string& text : posts)
        EXPECT_TRUE(announced[node].contains(text)) << node << " " << text;
  }

  // The posts a caller was told were saved and that are not on the wall
  // once, after the next program ran.
  std::vector<std::string> Lost(const std::vector<std::string>& saved) {
    std::map<std::string, int> posts = world->Posts();
    std::vector<std::string> lost;
    for (const std::string& text : saved)
      if (posts[text] != 1) lost.push_back(text);
    return lost;
  }

  // After any cut of murlink OUT: what the mailer was told of is whole,
  // the queue is whole, and the next OUT gets every post of `queued` to
  // both destinations and leaves no packet that nothing names.
  void ExpectOutFinishedByTheNext(const std::vector<std::string>& queued) {
    Announced();
    world->ExpectWholeWall(true);
    Run(Murlink("OUT"));
    ExpectEveryDestinationHas(queued);
    for (const std::string& packet : world->Unannounced())
      ADD_FAILURE() << packet << " is in Outfiles, and the mailer was not "
                    << "told of it";
  }
};

// A new caller posts three graffiti, each sent out, and leaves. Every post
// he was told was saved is there after any cut, with its fingerprint and
// its queued copy, and his record is whole.
TEST_F(PowerCutTest, ACallersPost) {
  Make();
  pc::DiskModel model = Record({Poster("new caller", 3)});
  ForEachDifferentCut(model, told, [&](const pc::Cut& cut) {
    SCOPED_TRACE(cut.description);
    Run(Exporter());
    world->ExpectWholeWall();
    world->ExpectSavedPostsThere(ToldBefore(model, cut));
  });
}

// Daily maintenance pushes the oldest posts out and compacts: the wall
// after any cut is the old one or the new one, whole.
TEST_F(PowerCutTest, DailyMaintenanceWithCompaction) {
  Make();
  Run(Poster("poster", 7));
  store::SystemSettings settings =
      store::ReadRecordFile<store::SystemSettings>(world->home / "SysInfo.Dat")
          .at(0);
  settings.maxPosts = 4;
  store::WriteRecordFile<store::SystemSettings>(world->home / "SysInfo.Dat",
                                                {settings});
  const std::map<std::string, int> before = world->Posts();
  ASSERT_EQ(before.size(), 7u);
  pc::DiskModel model =
      Record({Program(WALL_ACTOR_PROGRAM, {"maint", world->home.string()})});
  const std::map<std::string, int> after = world->Posts();
  ASSERT_EQ(after.size(), 4u);
  ForEachDifferentCut(model, told, [&](const pc::Cut& cut) {
    SCOPED_TRACE(cut.description);
    Run(Exporter());
    world->ExpectWholeWall();
    std::map<std::string, int> posts = world->Posts();
    EXPECT_TRUE(posts == before || posts == after);
  });
}

// The sysop deletes, makes anonymous and changes posts, then leaves the
// sysop menu with Q (compaction): after any cut each post is there once,
// as it was or as he left it, and the ones he left alone are unchanged.
TEST_F(PowerCutTest, TheSysopsEditsAndQ) {
  Make();
  for (const char* name : {"keep", "del", "anon", "edit"})
    Run(Program(WALL_ACTOR_PROGRAM, {"node", world->home.string(), "2", name,
                                     "2", "0", (scratch / "made").string()}));
  pc::DiskModel model =
      Record({Program(WALL_ACTOR_PROGRAM, {"sysop", world->home.string(), "1",
                                           (scratch / "deleted").string()})});
  EXPECT_EQ(world->Posts().count("del 1"), 0u);
  EXPECT_EQ(world->Posts().count("edited 1"), 1u);
  ForEachDifferentCut(model, told, [&](const pc::Cut& cut) {
    SCOPED_TRACE(cut.description);
    Run(Exporter());
    world->ExpectWholeWall();
    std::map<std::string, int> posts = world->Posts();
    for (const char* n : {"1", "2"}) {
      EXPECT_EQ(posts[std::string("keep ") + n], 1);
      EXPECT_EQ(posts[std::string("anon ") + n], 1);
      EXPECT_LE(posts[std::string("del ") + n], 1);
      EXPECT_EQ(
          posts[std::string("edit ") + n] + posts[std::string("edited ") + n],
          1);
    }
  });
}

// murlink IN merges two packets: a packet gone from the inbound gave the
// wall each of its posts once; and the next IN merges every post of every
// packet exactly once, passing them on as a hub.
TEST_F(PowerCutTest, MurlinkIn) {
  Make();
  world->MakePackets(2, 3);
  world->DeliverPackets();
  pc::DiskModel model = Record({Murlink("IN")});
  world->ExpectPacketPostsThereOnce(2, 3);
  ForEachDifferentCut(model, told, [&](const pc::Cut& cut) {
    SCOPED_TRACE(cut.description);
    world->ExpectNothingHalfDone();
    std::map<std::string, int> posts = world->Posts();
    for (int p = 1; p <= 2; ++p) {
      const bool gone = !fs::exists(world->inbound /
                                    ("MR00000" + std::to_string(p) + ".MRV"));
      for (int i = 1; i <= 3; ++i) {
        const int count =
            posts["far " + std::to_string(p) + " " + std::to_string(i)];
        EXPECT_TRUE(gone ? count == 1 : count <= 1) << p << " " << i;
      }
    }
    Run(Murlink("IN"));
    world->ExpectWholeWall();
    world->ExpectPacketPostsThereOnce(2, 3);
    EXPECT_TRUE(fs::is_empty(world->inbound));
  });
}

class PowerCutOutTest
    : public PowerCutTest,
      public ::testing::WithParamInterface<WallWorld::Mailer> {};

// murlink OUT packs the queue and sends it to two destinations, told by
// netmail or by binkd's flow files.
TEST_P(PowerCutOutTest, MurlinkOut) {
  Make(GetParam());
  Run(Poster("caller", 3));
  const std::vector<std::string> queued = Lines(FileText(told));
  pc::DiskModel model = Record({Murlink("OUT")});
  ExpectEveryDestinationHas(queued);
  ForEachDifferentCut(model, told, [&](const pc::Cut& cut) {
    SCOPED_TRACE(cut.description);
    ExpectOutFinishedByTheNext(queued);
  });
}

// OUT, then a caller posts (which flushes Outfiles at some point): nothing
// OUT sent is lost to a later flush, nor anything the caller was told.
TEST_P(PowerCutOutTest, MurlinkOutThenACallersPost) {
  Make(GetParam());
  Run(Poster("first", 2));
  const std::vector<std::string> queued = Lines(FileText(told));
  pc::DiskModel model = Record({Murlink("OUT"), Poster("second", 2)});
  ForEachDifferentCut(model, told, [&](const pc::Cut& cut) {
    SCOPED_TRACE(cut.description);
    const std::vector<std::string> saved = ToldBefore(model, cut);
    std::vector<std::string> sent = queued;
    sent.insert(sent.end(), saved.begin(), saved.end());
    ExpectOutFinishedByTheNext(sent);
    world->ExpectSavedPostsThere(saved);
  });
}

INSTANTIATE_TEST_SUITE_P(BothMailerKinds, PowerCutOutTest,
                         ::testing::Values(WallWorld::Mailer::kNetmail,
                                           WallWorld::Mailer::kBinkd));

// The exporter replaces its four outputs: each is its old self or its new
// one, whole, after any cut; and once the exporter said it was done, the
// new one, whatever the cut leaves.
TEST_F(PowerCutTest, TheExportersOutputs) {
  Make();
  Run(Poster("early", 2));
  Run(Exporter());
  Run(Poster("late", 2));
  const char* outputs[] = {"MURIV.ANS", "MURIV.ASC", "wall.html", "wall.json"};
  std::map<std::string, std::string> old, now;
  for (const char* o : outputs) old[o] = FileText(world->home / o);
  pc::DiskModel model = Record({Exporter()});
  for (const char* o : outputs) {
    now[o] = FileText(world->home / o);
    ASSERT_NE(old[o], now[o]) << o;
  }
  ForEachDifferentCut(model, told, [&](const pc::Cut& cut) {
    SCOPED_TRACE(cut.description);
    for (const char* o : outputs) {
      const std::string found = FileText(world->home / o);
      EXPECT_TRUE(found == old[o] || found == now[o]) << o;
    }
  });
  // Every cut once the message was out, in every way it can leave the disk
  // (the cuts above skip disks already visited, and with them these).
  const std::string kDone = "Text and ANSI screens created.";
  std::size_t said = model.size() + 1;
  for (std::size_t point = 0; point <= model.size() && said > model.size();
       ++point)
    if (model.OutputBefore(point).find(kDone) != std::string::npos)
      said = point;
  ASSERT_LE(said, model.size()) << "the exporter never said it was done";
  for (std::size_t point = said; point <= model.size(); ++point) {
    for (pc::Variant variant : pc::kEveryCutVariant) {
      model.Materialize(point, variant, 1, root);
      for (const char* o : outputs) {
        const std::string found = FileText(world->home / o);
        EXPECT_TRUE(found == now[o])
            << o << " is " << (found == old[o] ? "the old one" : "neither")
            << " after " << model.Describe(point) << ", "
            << pc::VariantName(variant);
      }
    }
  }
}

// The checks catch a missing flush. With the write-ahead log never
// flushed, a cut loses a post its caller was told was saved; with the
// packets never flushed, the mailer is told of a packet that is not whole.
TEST_F(PowerCutTest, AFlushPlantedAwayIsCaught) {
  Make();
  pc::DiskModel post = Record({Poster("caller", 2)}, "Wall.Wal");
  bool postLost = false;
  for (std::size_t point = 0; point <= post.size() && !postLost; ++point) {
    post.Materialize(point, pc::Variant::kStrict, 1, root);
    Run(Exporter());
    postLost = !Lost(Lines(post.ToldBefore(point, told))).empty();
  }
  EXPECT_TRUE(postLost);

  post.Materialize(post.size(), pc::Variant::kAsRun, 1, root);
  ASSERT_FALSE(world->Posts().empty());
  pc::DiskModel out = Record({Murlink("OUT")}, ".MRV");
  bool packetBroken = false;
  for (std::size_t point = 0; point <= out.size() && !packetBroken; ++point) {
    out.Materialize(point, pc::Variant::kStrict, 1, root);
    packetBroken = !world->Announced(scratch / "unpacked").broken.empty();
  }
  EXPECT_TRUE(packetBroken);
}

}  // namespace
}  // namespace murivane

// The recorder in real processes: every call it follows, replayed by the
// model, gives the disk the program left; what the model cannot follow
// makes it refuse the log; processes share one log.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/power_cut/power_log.h"
#include "testing/power_cut/scripted_run.h"

namespace murivane::testing::power_cut {
namespace {

namespace fs = std::filesystem;

class PowerShimTest : public ScriptedRunTest {
 protected:
  void Reset() {
    fs::remove_all(root());
    fs::create_directory(root());
  }

  std::set<std::string> CallsInLog() const {
    std::set<std::string> calls;
    for (const PowerRecord& record : ParsePowerLog(LogText()))
      calls.insert(WithPlainCallNames(record.call));
    return calls;
  }

  // What the model says when it refuses the run of `steps`; empty when it
  // takes it.
  std::string Refusal(const std::vector<std::string>& steps) {
    try {
      Run(steps);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
};

struct Script {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> steps;
  std::set<std::string> calls;  // each must be in the log
};

const std::vector<Script> kScripts = {
    {"descriptors duplicated",
     {},
     {"open f a wc", "dup f g", "write g one", "fcntl_dup f h", "write h two",
      "open k b wc", "dup2 f k", "write k three"},
     {"dup", "dup2", "fcntl", "write"}},
    {"gathered and positioned writes",
     {},
     {"open f a wc", "writev f ab cd", "pwritev f 1 XY", "pwrite f 10 z"},
     {"writev", "pwritev", "pwrite"}},
    // Linux writes at the end of a file open for appending, even pwrite.
    {"appends",
     {{"a", "12345"}},
     {"open f a wa", "write f 678", "pwrite f 0 9"},
     {"write", "pwrite"}},
    {"truncation and allocation",
     {{"a", "0123456789"}, {"b", "abc"}, {"d", "creat empties it"}},
     {"truncate a 4", "open f b w", "ftruncate f 10", "open g c wc",
      "fallocate g 0 100", "creat h d", "write h new"},
     {"truncate", "ftruncate", "fallocate", "creat"}},
    {"an existing file emptied on open",
     {{"a", "long text"}},
     {"open f a wt", "write f x"},
     {"open", "write"}},
    {"copies in the kernel",
     {{"src", "copied bytes"}},
     {"copy src dst", "open i src r", "open o out wc", "copy_file_range i o 6",
      "open j src r", "open p out2 wc", "sendfile p j 6"},
     {"sendfile", "copy_file_range"}},
    {"names",
     {{"a", "x"}},
     {"mkdir d", "open f d/b wc", "write f y", "move a d/c", "link d/c e",
      "remove e", "mkstemp t d/tmp.XXXXXX", "write t temporary", "mkdir d/sub",
      "rmdir d/sub"},
     {"mkdir", "rename", "link", "remove", "mkstemp", "rmdir"}},
    {"paths relative to a directory",
     {},
     {"mkdir d", "open dd d d", "openat f dd x wc", "write f in-d",
      "renameat dd x y"},
     {"openat", "renameat"}},
    // The kernel may give a new file the inode number of a removed one.
    {"inode numbers reused",
     {},
     {"open f a wc", "write f one", "close f", "unlink a", "open g b wc",
      "write g two", "close g", "unlink b", "open h a wc", "write h three"},
     {"unlink", "close"}},
};

TEST_F(PowerShimTest, EveryCallReplayedGivesTheDiskTheProgramLeft) {
  for (const Script& script : kScripts) {
    SCOPED_TRACE(script.name);
    Reset();
    for (const auto& [name, bytes] : script.files) Put(name, bytes);
    DiskModel model = Run(script.steps);
    std::set<std::string> calls = CallsInLog();
    for (const std::string& call : script.calls)
      EXPECT_EQ(calls.count(call), 1u) << call << " missing:\n" << LogText();
    EXPECT_EQ(At(model, model.size(), Variant::kAsRun), asRun());
  }
}

TEST_F(PowerShimTest, PathsAreRecordedWholeWhateverTheProgramGave) {
  Run({"mkdir d", "mkdir d/x", "open dd d d", "openat f dd ./x/../y wc"});
  const std::string log = LogText();
  EXPECT_NE(log.find(" path=" + (root() / "d" / "y").string() + " "),
            std::string::npos)
      << log;
}

TEST_F(PowerShimTest, WhatTheModelCannotFollowIsRefused) {
  struct Case {
    std::vector<std::string> steps;
    std::string refusal;  // a part of the model's message
  };
  for (const Case& c : std::vector<Case>{
           {{"fopen a.txt w"}, "fopen"},
           {{"open f a.txt bc", "ftruncate f 4096", "mmap f 4096"}, "mmap"},
           {{"symlink elsewhere link"}, "symlink"},
           {{"mkdir d", "rename d e"}, "a directory renamed"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.steps));
    Reset();
    std::string refusal = Refusal(c.steps);
    EXPECT_NE(refusal.find("refuses"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
  }
  // Reading through a stream is no change.
  Reset();
  Put("a.txt", "read");
  EXPECT_EQ(Refusal({"fopen a.txt r"}), "");
}

// A test program and the programs it starts append to one log, each
// record whole; the shell between them is recorded too, and changes
// nothing.
TEST_F(PowerShimTest, SeveralProcessesShareOneLog) {
#ifdef MURIV_EMULATED_TESTS
  GTEST_SKIP() << "the host's shell cannot start the guest's programs with "
                  "the guest's recorder preloaded";
#endif
  DiskModel model = DiskModel::Snapshot(root());
  const std::string script = std::string("'") + POWER_SCRIPT + "'";
  RecordedRun run = RecordRun(
      {.program = "/bin/sh",
       .args = {"-c", script + " 'open f a wc' 'write f one' && " + script +
                          " 'open f a w' 'pwrite f 3 two' 'fsync f'"},
       .dir = root(),
       .root = root(),
       .log = log()});
  ASSERT_EQ(run.exitCode, 0) << run.standardError;
  model.Load(run.log);
  std::vector<std::int64_t> writers;
  for (const PowerRecord& record : ParsePowerLog(LogText()))
    if (record.op == "write") writers.push_back(record.pid);
  ASSERT_EQ(writers.size(), 2u) << LogText();
  EXPECT_NE(writers[0], writers[1]);
  model.Materialize(model.size(), Variant::kAsRun, 1, scratch() / "replay");
  EXPECT_EQ(ReadTree(scratch() / "replay"), (Tree{{"a", "onetwo"}}));
  EXPECT_EQ(ReadTree(root()), (Tree{{"a", "onetwo"}}));
}

}  // namespace
}  // namespace murivane::testing::power_cut

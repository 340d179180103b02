#include "testing/power_cut/scripted_run.h"

#include <regex>

#include "base/text_file.h"

namespace murivane::testing::power_cut {

namespace fs = std::filesystem;

Tree ReadTree(const fs::path& top) {
  Tree tree;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(top)) {
    std::string name = entry.path().lexically_relative(top).string();
    if (entry.is_directory()) {
      tree[name] = kDirectory;
    } else {
      int result;
      tree[name] = base::ReadWholeText(entry.path(), result).value_or("?");
    }
  }
  return tree;
}

std::string WithPlainCallNames(std::string text) {
  static const std::regex kTimeName("__([a-z]+?)(_time)?64\\b");
  static const std::regex kLargeFileName("([a-z])64\\b");
  return std::regex_replace(std::regex_replace(text, kTimeName, "$1"),
                            kLargeFileName, "$1");
}

ScriptedRunTest::ScriptedRunTest() { fs::create_directory(root()); }

void ScriptedRunTest::Put(const std::string& name, const std::string& bytes) {
  WriteText(root() / name, bytes);
}

void ScriptedRunTest::PutDirectory(const std::string& name) {
  fs::create_directory(root() / name);
}

DiskModel ScriptedRunTest::Run(const std::vector<std::string>& steps,
                               const std::string& skipSync) {
  fs::remove(log());
  DiskModel model = DiskModel::Snapshot(root());
  RecordedRun run = RecordRun({.program = POWER_SCRIPT,
                               .args = steps,
                               .dir = root(),
                               .root = root(),
                               .log = log(),
                               .skipSync = skipSync});
  EXPECT_EQ(run.exitCode, 0) << run.standardError;
  asRun_ = ReadTree(root());
  model.Load(run.log);
  return model;
}

std::string ScriptedRunTest::LogText() const {
  int result;
  return base::ReadWholeText(log(), result).value_or("");
}

Tree ScriptedRunTest::At(const DiskModel& model, std::size_t cut,
                         Variant variant, std::uint64_t seed) {
  model.Materialize(cut, variant, seed, root());
  return ReadTree(root());
}

}  // namespace murivane::testing::power_cut

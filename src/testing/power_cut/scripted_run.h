// The power-cut room's own test fixture: a scratch ROOT, files put there
// before a run, power_script run in it under the recorder, and trees read
// back as maps for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/power_cut/power_cut.h"
#include "testing/temp_dir.h"

namespace murivane::testing::power_cut {

// Path relative to the tree's top to contents; a directory is "<dir>".
using Tree = std::map<std::string, std::string>;

inline constexpr char kDirectory[] = "<dir>";

Tree ReadTree(const std::filesystem::path& top);

// `text` with the large-file and 64-bit-time names of calls ("open64",
// "pwrite64", "__fcntl_time64", "__sendmsg64") as their plain names: a
// 32-bit build with 64-bit file offsets and time calls those.
std::string WithPlainCallNames(std::string text);

class ScriptedRunTest : public ::testing::Test {
 protected:
  ScriptedRunTest();

  const std::filesystem::path& scratch() const { return scratch_.path(); }
  std::filesystem::path root() const { return scratch_ / "root"; }
  std::filesystem::path log() const { return scratch_ / "power.log"; }
  // A file outside ROOT that steps may tell things to.
  std::filesystem::path told() const { return scratch_ / "told.txt"; }

  // A file in ROOT before the run, durable.
  void Put(const std::string& name, const std::string& bytes);
  void PutDirectory(const std::string& name);

  // Runs power_script with `steps` in ROOT under the recorder, expecting it
  // to succeed, and returns the model of the run. The tree it left is kept
  // in asRun().
  DiskModel Run(const std::vector<std::string>& steps,
                const std::string& skipSync = "");
  std::string LogText() const;

  // The tree cut `cut` leaves in ROOT.
  Tree At(const DiskModel& model, std::size_t cut, Variant variant,
          std::uint64_t seed = 1);
  const Tree& asRun() const { return asRun_; }

 private:
  TempDir scratch_;
  Tree asRun_;
};

}  // namespace murivane::testing::power_cut

// Power-cut tests: a program run under the recorder, and every cut of its
// run visited.
//
//   DiskModel model = DiskModel::Snapshot(root);
//   RecordedRun run = RecordRun({.program = ..., .args = ..., .dir = root,
//                                .root = root, .log = scratch / "log"});
//   model.Load(run.log);
//   ForEachCut(model, kEveryCutVariant, [&](const Cut& cut) {
//     SCOPED_TRACE(cut.description);
//     ... run the next program on root, check what it finds ...
//   });
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "testing/power_cut/disk_model.h"

namespace murivane::testing::power_cut {

// Every member has a default, so that designated initializers may leave
// any out.
struct RecordedProgram {
  std::string program = {};
  std::vector<std::string> args = {};
  std::filesystem::path dir = {};  // the working directory
  // What is recorded, and the log the records are appended to (outside
  // ROOT; several runs may share one).
  std::filesystem::path root = {};
  std::filesystem::path log = {};
  // "NAME=value", over the test's own environment.
  std::vector<std::string> environment = {};
  // A planted fault: every flush of a path ending so is skipped.
  std::string skipSync = {};
  // {descriptor in the program, descriptor of the test}, as ChildProcess
  // takes them: standard input and output are /dev/null unless named.
  std::vector<std::pair<int, int>> descriptors = {};
  int timeoutSeconds = 60;
};

struct RecordedRun {
  int exitCode;  // as ChildProcess::Wait gives it; -1 when it timed out
  std::filesystem::path log;
  std::string standardError;
};

// Starts the program with the recorder preloaded and waits for it.
RecordedRun RecordRun(const RecordedProgram& program);

struct Cut {
  std::size_t point;
  Variant variant;
  std::uint64_t seed;
  std::string description;  // the point, the call and the variant
};

// Materializes every cut point of `model` in each of `variants` into
// `target` (ROOT when not given) and calls `visit` with it, in order. Stops
// after the first cut at which the test has failed, so that a fault shows
// once rather than at every later cut.
void ForEachCut(const DiskModel& model, std::span<const Variant> variants,
                const std::function<void(const Cut&)>& visit);
void ForEachCut(const DiskModel& model, std::span<const Variant> variants,
                const std::filesystem::path& target,
                const std::function<void(const Cut&)>& visit);

}  // namespace murivane::testing::power_cut

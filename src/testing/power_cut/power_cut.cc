#include "testing/power_cut/power_cut.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "testing/child_process.h"

namespace murivane::testing::power_cut {

// The one place a recorded program is started. A run through an emulator
// would start it here, handing LD_PRELOAD to the guest.
RecordedRun RecordRun(const RecordedProgram& program) {
  std::string preload = POWER_CUT_SHIM;
  if (const char* others = ::getenv("LD_PRELOAD"); others != nullptr)
    preload += std::string(" ") + others;
  const std::filesystem::path log = std::filesystem::absolute(program.log);
  std::vector<std::string> environment = {
      "LD_PRELOAD=" + preload, "MURIV_POWER_LOG=" + log.string(),
      "MURIV_POWER_ROOT=" + std::filesystem::absolute(program.root).string(),
      "MURIV_POWER_SKIP_SYNC=" + program.skipSync};
  environment.insert(environment.end(), program.environment.begin(),
                     program.environment.end());
  ChildProcess child({.dir = program.dir,
                      .program = program.program,
                      .args = program.args,
                      .descriptors = program.descriptors,
                      .environment = environment});
  int code = child.Wait(program.timeoutSeconds);
  return {code, log, child.standardError()};
}

void ForEachCut(const DiskModel& model, std::span<const Variant> variants,
                const std::function<void(const Cut&)>& visit) {
  ForEachCut(model, variants, model.root(), visit);
}

void ForEachCut(const DiskModel& model, std::span<const Variant> variants,
                const std::filesystem::path& target,
                const std::function<void(const Cut&)>& visit) {
  for (std::size_t point = 0; point <= model.size(); ++point) {
    for (Variant variant : variants) {
      Cut cut{point, variant, point + 1, ""};
      cut.description = model.Describe(point) + ", " +
                        std::string(VariantName(variant)) + " (seed " +
                        std::to_string(cut.seed) + ")";
      model.Materialize(point, variant, cut.seed, target);
      bool failedBefore = ::testing::Test::HasFailure();
      visit(cut);
      if (!failedBefore && ::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace murivane::testing::power_cut

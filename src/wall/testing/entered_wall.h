// Test fixture for the rooms the door opens: a caller in the wall as the
// door has him when its main menu begins (the kit's session set up as the
// door sets it, Infiles and Outfiles made, the wall's session started and
// his record found), on the test caller's line and clock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "doorkit/kit_clock.h"
#include "doorkit/testing/test_caller.h"
#include "store/testing/wall_fixture.h"
#include "store/wall_data.h"

namespace murivane::wall::testing {

class EnteredWallFixture : public store::WallFixture {
 protected:
  // Starts a fresh line for `name` and enters the wall as it is on disk;
  // a caller entered before leaves first (his session is not written back).
  void Enter(const std::string& name,
             doorkit::testing::CallerOptions options = {});
  void Leave();

  std::unique_ptr<doorkit::testing::TestCaller> caller;
  std::optional<doorkit::KitClock> kitClock;
  std::optional<store::DataDir> data;
  std::optional<store::WallData> wall;
};

}  // namespace murivane::wall::testing

#include "wall/testing/entered_wall.h"

#include "wall/screen/session_setup.h"

namespace murivane::wall::testing {

void EnteredWallFixture::Enter(const std::string& name,
                               doorkit::testing::CallerOptions options) {
  Leave();
  caller = std::make_unique<doorkit::testing::TestCaller>(options);
  doorkit::DoorSession& s = caller->session();
  s.callerName = name;
  SetUpDoorSession(s);
  MakeWorkDirectories(tmp.path());
  kitClock.emplace(caller->door());
  data.emplace(tmp.path(), *kitClock);
  wall.emplace(*data);
  wall->StartSession(SessionNode(s));
  wall->FindOrAddUser(name);
}

void EnteredWallFixture::Leave() {
  wall.reset();
  data.reset();
  kitClock.reset();
  caller.reset();
}

}  // namespace murivane::wall::testing

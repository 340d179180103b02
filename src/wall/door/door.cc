#include "wall/door/door.h"

#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>

#include "wall/screen/session_setup.h"

namespace murivane::wall {
namespace {

// Unexpected failures that are none of the named run-time errors.
constexpr int kUnexpectedError = 217;

}  // namespace

Door::Door(doorkit::DoorKit& kit, const std::filesystem::path& dir)
    : kit_(kit),
      dir_(dir),
      clock_(kit),
      data_(dir, clock_),
      wall_(data_, this),
      random_(std::random_device{}()),
      view_(kit_, wall_, random_),
      writer_(kit_, wall_),
      names_(kit_, wall_) {}

void Door::SetUpSession() { SetUpDoorSession(kit_.session(), dir_); }

void Door::StartWall() {
  wall_.StartSession(SessionNode(kit_.session()));
  wall_.FindOrAddUser(kit_.session().callerName);
}

int Door::Run(const std::function<void()>& startKit) {
  int code = 0;
  std::optional<base::RunTimeError> error;
  try {
    SetUpSession();
    startKit();
    StartWall();
    MainMenu();
  } catch (const base::ProgramExit& e) {
    code = e.code();
    exitDetail_ = e.detail();
  } catch (const base::RunTimeError& e) {
    error = e;
  } catch (const std::bad_alloc&) {
    error = base::RunTimeError(203, "out of memory");
  } catch (const std::out_of_range& e) {
    error = base::RunTimeError(201, e.what());
  } catch (const std::length_error& e) {
    error = base::RunTimeError(201, e.what());
  } catch (const std::exception& e) {
    error = base::RunTimeError(kUnexpectedError, e.what());
  }
  if (error) code = error->number();
  return ExitHandler(code, error ? &*error : nullptr);
}

void Door::ShowMaintenanceNotice() {
  kit_.ClearScreen();
  kit_.SetFore(15);
  kit_.ShowText("-");
  kit_.SetFore(14);
  kit_.ShowText("=");
  kit_.SetFore(12);
  kit_.ShowText("> ");
  kit_.SetFore(11);
  kit_.ShowText("Performing Daily Maintenance, please wait.");
}

}  // namespace murivane::wall

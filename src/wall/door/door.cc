#include "wall/door/door.h"

#include <fcntl.h>

#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/file.h"
#include "base/io_result.h"
#include "store/file_names.h"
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

void Door::SetUpSession() { SetUpDoorSession(kit_.session()); }

// A directory without the opening screen is not a door directory (or the
// BBS started the door in the wrong one): the door ends before it writes a
// thing, so that no caller becomes the Sysop of a wall nobody set up.
void Door::CheckOpeningScreen() {
  auto [file, result] = base::File::Open(
      base::ResolveName(dir_, store::names::kOpeningScreen), O_RDONLY);
  if (result != base::kIoOk)
    throw base::RunTimeError(
        result, (dir_ / std::string(store::names::kOpeningScreen)).string());
}

void Door::StartWall() {
  MakeWorkDirectories(dir_);
  const store::NodeId node = SessionNode(kit_.session());
  if (!wall_.StartSession(node)) RefuseNodeInUse(node);
  wall_.FindOrAddUser(kit_.session().callerName, kit_.session().callerHandle);
}

// The BBS gave this node to a new caller while the door of the last one
// still runs on it. Waiting would not help (that door runs until its own
// call ends), and many BBS packages throw standard error away:
// the caller is told on his line at once, and the log learns why too.
void Door::RefuseNodeInUse(store::NodeId node) {
  const std::string number = std::to_string(node);
  exitText_ = (node == 0 ? std::string("The local node") : "Node " + number) +
              " is still in use...Returning to BBS";
  throw base::ProgramExit(base::kIoAccessDenied,
                          "another door still runs on this node");
}

int Door::Run(const std::function<void()>& startKit) {
  int code = 0;
  std::optional<base::RunTimeError> error;
  try {
    SetUpSession();
    startKit();
    CheckOpeningScreen();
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

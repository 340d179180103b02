// The door program's own flow: the session start after the kit is up, the
// opening screen and the main menu, which opens the wall view, the writer,
// the name designer, the preferences and the sysop's tools; and the one way
// out through ExitHandler.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/exit.h"
#include "doorkit/door_kit.h"
#include "doorkit/kit_clock.h"
#include "store/shared_file.h"
#include "store/wall_data.h"
#include "wall/edit/graffiti_writer.h"
#include "wall/settings/name_designer.h"
#include "wall/view/wall_view.h"

namespace murivane::wall {

class Door final : public store::SessionNotice {
 public:
  // `dir` is the door directory; the kit is set up by the caller.
  Door(doorkit::DoorKit& kit, const std::filesystem::path& dir);

  // Runs the door from the kit's start-up (`startKit`, which reads the
  // command line and opens the line) to the end, through ExitHandler.
  // Returns the exit code.
  int Run(const std::function<void()>& startKit);

  // The door's session values (title, time limit, status rows and the
  // InterBBS directories), set before the kit starts.
  void SetUpSession();
  // Ends the door with a run-time error (2 when it is missing) unless the
  // opening screen can be read: what follows the kit's start-up.
  void CheckOpeningScreen();
  // The work directories, the wall session and the caller's record.
  void StartWall();

  // The pieces, public for tests.
  void MainMenu();
  void OpeningScreen();

  // The way out: tells the caller and the sysop why, reports a crash,
  // writes the session back. Returns the program's exit code.
  int ExitHandler(int code, const base::RunTimeError* error);
  // Once the door has run: for a non-zero exit code the line for standard
  // error that names the node and the reason (exit_texts.h:
  // StandardErrorLine), which the program writes once its terminals are
  // given back; empty for 0.
  const std::string& exitLine() const { return exitLine_; }

  void ShowMaintenanceNotice() override;

  WallView& view() { return view_; }
  void SeedRandom(std::uint32_t seed) { random_.seed(seed); }

 private:
  void DrawMenu(bool sysop);
  void MenuItem(std::string_view key, std::string_view rest, int column);
  void AccessDenied();
  void SysopOptions();
  void RefuseTwit();
  void ShowCrash(const std::vector<std::string>& report);
  void ShowExitTexts(int code);
  [[noreturn]] void RefuseNodeInUse(store::NodeId node);
  // "node <n>", "LOCAL" or nothing, for the line on standard error.
  std::string WhereForLog() const;

  doorkit::DoorKit& kit_;
  std::filesystem::path dir_;
  doorkit::KitClock clock_;
  store::DataDir data_;
  store::WallData wall_;
  std::mt19937 random_;
  WallView view_;
  GraffitiWriter writer_;
  NameDesigner names_;
  std::string exitDetail_;  // why the program ended, for standard error
  // What the caller is told of an exit whose code has no text of its own.
  std::string exitText_;
  // What the exit path showed on the sysop's screen, left on his terminal
  // when the view closes.
  std::vector<std::string> shownToSysop_;
  std::string exitLine_;
};

}  // namespace murivane::wall

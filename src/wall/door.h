// The door program's own flow: the session start after the kit is up, the
// opening screen, the wall view and the main menu, and the one way out
// through ExitHandler.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/exit.h"
#include "doorkit/door_kit.h"
#include "store/shared_file.h"
#include "store/wall_data.h"
#include "wall/edit_buffer.h"
#include "wall/page/page_builder.h"

namespace murivane::wall {

inline constexpr std::string_view kDoorTitle = "Murivane V1.41";
inline constexpr int kDoorTimeLimit = 18000;

// The store's clock inside the door: pauses go through the kit, so that a
// wait for a busy file still watches the carrier and the time.
class KitClock final : public base::Clock {
 public:
  explicit KitClock(doorkit::DoorKit& kit) : kit_(kit) {}
  base::LocalTime Now() override { return kit_.clock().Now(); }
  void PauseTenths(int tenths) override { kit_.PauseTenths(tenths); }

 private:
  doorkit::DoorKit& kit_;
};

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
  // The wall session and the caller's record: what follows the kit's
  // start-up.
  void StartWall();

  // The pieces, public for tests.
  void MainMenu();
  void OpeningScreen();
  void ShowColouredLine(std::string_view text, std::string_view colours);
  // `start` (and `current`, another post number the caller keeps) follow
  // their posts when the lists are read again.
  PageLines BuildPage(int& start, int* current = nullptr);
  void ShowPage(int& start, int* current = nullptr);
  void ViewWall(int first);
  void ReadFromNumber();
  // Writing a new graffiti, or changing `post` when there is one: the
  // frame, the lines and the editor. Returns the text as it was finished,
  // or none when the caller threw it away.
  std::optional<EditBuffer> ComposeGraffiti(const store::PostRef* post);
  // The whole of writing or changing a graffiti: composing, the closing
  // questions and storing it.
  void EditGraffiti(bool editing, int postNumber);
  // Designing `user`'s signature (an entry of the user list), and this
  // BBS's name.
  void CustomizeSignature(store::UserRecord& user);
  void CustomizeBbsName();

  // The way out: tells the caller why, reports a crash, writes the session
  // back. Returns the program's exit code.
  int ExitHandler(int code, const base::RunTimeError* error);

  void ShowMaintenanceNotice() override;

  store::WallData& wall() { return wall_; }
  doorkit::DoorKit& kit() { return kit_; }
  store::DataDir& data() { return data_; }
  void SeedRandom(std::uint32_t seed) { random_.seed(seed); }

 private:
  store::NodeId SessionNode() const;
  void DrawMenu(bool sysop);
  void MenuItem(std::string_view key, std::string_view rest, int column);
  void AccessDenied();
  void SysopOptions();
  void RefuseTwit();
  void ViewPrompt(int current, int next, bool forward);
  void ShowCrash(const std::vector<std::string>& report);
  int GraffitiLines();
  void Piece(int fore, int back, std::string_view text);
  void ShowLegend(const store::UserRecord& me);
  void ShowEditHelp(const store::UserRecord& me, bool editing, int maxLines);
  void LoadPostLines(const store::PostRef& post, EditBuffer& buffer,
                     int maxLines);
  void NothingToSave();
  void ShowNameHelp(bool bbs, const store::UserRecord& keys);
  std::optional<store::PostLine> EditName(
      bool bbs, const store::UserRecord& keys, const store::PostLine& name,
      const std::function<bool(std::string_view)>& clashes);
  bool ConfirmName(bool bbs, const std::optional<store::PostLine>& name);
  void StoreChangedPost(const store::PostRef& post,
                        const std::vector<store::PostLine>& lines);
  void StoreNewPost(const std::vector<store::PostLine>& lines, bool anonymous);
  void ShowExitTexts(int code);
  void ReportOnStandardError(int code, const base::RunTimeError* error);

  doorkit::DoorKit& kit_;
  std::filesystem::path dir_;
  KitClock clock_;
  store::DataDir data_;
  store::WallData wall_;
  std::mt19937 random_;
  std::string exitDetail_;  // why the program ended, for standard error
};

}  // namespace murivane::wall

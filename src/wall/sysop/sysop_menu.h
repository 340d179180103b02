// The sysop's control panel: the limits that daily maintenance and posting
// obey, the display options, InterBBS echoing, this BBS's signature, the
// user and message editors and wiping the wall.
//
// Settings change in memory and reach SysInfo.Dat when the session ends.
// The editors and the wipe change the files at once; the lines of deleted
// or changed posts stay in MsgTxt.Dat until the compaction that runs when
// the sysop leaves the menu after such a change.
#pragma once

#include <filesystem>
#include <functional>

#include "doorkit/door_kit.h"
#include "store/wall_data.h"

namespace murivane::wall {

// The screens the menu opens for E, C and B.
struct SysopTools {
  std::function<bool()> editUsers;         // E: true when files changed
  std::function<bool()> editMessages;      // C: the same
  std::function<void()> customizeBbsName;  // B
};

class SysopMenu {
 public:
  // `doorDir` holds IBBS.CFG.
  SysopMenu(doorkit::DoorKit& kit, store::WallData& wall,
            std::filesystem::path doorDir, SysopTools tools);

  // Runs the menu until Q; then compacts the files when they changed.
  void Run();

  // The pieces, public for tests.
  void Draw();
  void LinesPerLevelScreen();
  // G: switches echoing; switching on reads this BBS's address (and, while
  // it has none, its name) from IBBS.CFG, and ends the door with
  // kExitNoIbbsConfig when that file is missing or holds no address.
  void ToggleEcho();
  bool needsCompaction() const { return needsCompaction_; }

 private:
  void ShowPrompt();
  bool Act(std::uint8_t key);
  void EditNumber(char key);
  void ShowNumber(int row, char key);
  void ToggleOption(std::uint8_t& option, int row);
  void Wipe();
  void TakeConfigName(const std::string& name);
  void EditLevelLines(int level);

  doorkit::DoorKit& kit_;
  store::WallData& wall_;
  std::filesystem::path doorDir_;
  SysopTools tools_;
  bool needsCompaction_ = false;
};

}  // namespace murivane::wall

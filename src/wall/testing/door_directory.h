// Door directories ready for the real door or a whole Door: drop files, a
// small opening screen, and a wall with the sysop and one post of two
// lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "store/testing/wall_fixture.h"
#include "testing/temp_dir.h"

namespace murivane::wall::testing {

// Drop-file lines as a BBS writes them, each ended by CR LF.
inline std::string DropText(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// DOOR.SYS for `name` on COM1, with ANSI and an hour.
inline std::string DoorSys(const std::string& name) {
  std::vector<std::string> lines(20, "x");
  lines[0] = "COM1:";
  lines[9] = name;
  lines[18] = "60";
  lines[19] = "GR";
  return DropText(lines);
}

// OPENSCR.DAT showing "HI!" in yellow on blue at the top left.
inline void WriteOpeningScreen(const std::filesystem::path& dir) {
  murivane::testing::WriteBytes(dir / "OPENSCR.DAT",
                                {1, 1, 3, 1, 'H', 0x1E, 'I', 0x1E, '!', 0x1E});
}

// The sysop, one post of two lines by him, new settings and the opening
// screen, all dated today.
class DoorDirectoryFixture : public store::WallFixture {
 protected:
  void SetUp() override {
    WriteWall({User("Sysop", today(), store::kSysop)}, {{1, 2, today()}},
              store::NewSettings(today()));
    WriteOpeningScreen(tmp.path());
  }
};

}  // namespace murivane::wall::testing

// The opening screen and the main menu.
#include <algorithm>

#include "store/file_names.h"
#include "wall/door/door.h"
#include "wall/settings/preferences.h"
#include "wall/sysop/message_editor.h"
#include "wall/sysop/sysop_menu.h"
#include "wall/sysop/user_editor.h"

namespace murivane::wall {
namespace {

constexpr int kMenuClearRow = 18;

}  // namespace

void Door::OpeningScreen() {
  kit_.SetColours(14, 0);
  kit_.ClearScreen();
  kit_.ShowFile((dir_ / std::string(store::names::kOpeningScreen)).string(),
                true);
  kit_.SetColours(14, 0);
  kit_.FlushInput();
  kit_.MoveCursor(33, 23);
  kit_.ShowText("Press Any Key.");
  kit_.GetKey();
  kit_.ShowLine("");
  const store::UserRecord* me = wall_.CurrentUser();
  if (me != nullptr && me->access == store::kTwit) RefuseTwit();
}

void Door::RefuseTwit() {
  kit_.ClearScreen();
  kit_.SetColours(12, 0);
  kit_.ShowLine("Your ACCESS to Murivane has been denied!");
  kit_.ShowLine("");
  kit_.SetFore(11);
  kit_.ShowLine(
      "For whatever reason you have offended the SYSOP of this system.  You "
      "will");
  kit_.ShowLine(
      "not be allowed back into Murivane until you can convince the SYSOP");
  kit_.ShowLine(
      "that you deserve that privledge once again.  If you believe that there");
  kit_.ShowLine("has been an error, please contact the SYSOP immediately.");
  kit_.ShowLine("");
  kit_.SetFore(14);
  kit_.ShowText("Press any Key to return to the BBS.");
  kit_.FlushInput();
  kit_.GetKey();
  base::EndProgram(doorkit::kExitTwit);
}

void Door::MenuItem(std::string_view key, std::string_view rest, int column) {
  if (column > 0) kit_.MoveCursor(column, kit_.CursorRow());
  kit_.SetFore(7);
  kit_.ShowText(column > 0 ? "\xAE" : "    \xAE");
  kit_.SetFore(14);
  kit_.ShowText(key);
  kit_.SetFore(7);
  kit_.ShowText("\xAF");
  kit_.SetFore(10);
  kit_.ShowText(rest);
}

void Door::DrawMenu(bool sysop) {
  const std::pair<int, std::string_view> title[] = {
      {15, "-"}, {14, "="}, {12, "> "}, {3, "Murivane Main Menu "},
      {12, "<"}, {14, "="}, {15, "-"}};
  for (auto [colour, text] : title) {
    kit_.SetFore(colour);
    kit_.ShowText(text);
  }
  kit_.ShowLine("");
  kit_.ShowLine("");
  MenuItem("N", "ew Postings", 0);
  MenuItem("R", "ead all the posts", 30);
  MenuItem("W", "rite something", 56);
  kit_.ShowLine("");
  MenuItem("U", "ser Preferences", 0);
  MenuItem("C", "ustomize your name", 30);
  MenuItem("Q", "uit Murivane", 56);
  kit_.ShowLine("");
  if (sysop) {
    MenuItem("S", "ysop options", 0);
    kit_.ShowLine("");
  }
  kit_.ShowLine("");
  kit_.SetFore(13);
  kit_.ShowText(">");
  kit_.SetFore(14);
  kit_.ShowText("\xAF ");
}

void Door::AccessDenied() {
  kit_.SetFore(12);
  kit_.ShowLine("");
  kit_.ShowLine("");
  kit_.ShowLine("ACCESS DENIED!");
  kit_.SetFore(11);
  kit_.ShowLine("Perhaps you should talk to the SYSOP.");
  kit_.PauseTenths(20);
}

// The sysop menu with the screens it opens: the user editor designs the
// edited user's signature, the message editor changes a post's text with
// the graffiti editor.
void Door::SysopOptions() {
  SysopTools tools{
      .editUsers =
          [this] {
            return RunUserEditor(kit_, wall_, [this](store::UserRecord& user) {
              names_.CustomizeSignature(user);
            });
          },
      .editMessages =
          [this] {
            return RunMessageEditor(
                kit_, wall_, [this](int post) { writer_.Write(true, post); });
          },
      .customizeBbsName = [this] { names_.CustomizeBbsName(); }};
  SysopMenu(kit_, wall_, dir_, std::move(tools)).Run();
}

void Door::MainMenu() {
  store::UserRecord& me = *wall_.CurrentUser();
  int& newStart = wall_.newStart;
  newStart = me.lastRead + 1;
  newStart = std::min(newStart, LastPageStart(wall_.posts, wall_.postCount()));
  newStart = std::max(newStart, 1);
  OpeningScreen();
  view_.ViewWall(newStart);
  for (;;) {
    wall_.Refresh();
    if (kit_.CursorRow() >= kMenuClearRow) kit_.ClearScreen();
    const bool sysop = wall_.CurrentUser()->access == store::kSysop;
    DrawMenu(sysop);
    switch (kit_.GetKeyFrom(sysop ? "QCUWRNS" : "QCUWRN", true)) {
      case 'N':
        view_.ViewWall(wall_.newStart);
        break;
      case 'R':
        view_.ReadFromNumber();
        break;
      case 'W':
        if (wall_.CurrentUser()->access >= store::kReadOnly)
          AccessDenied();
        else
          writer_.Write(false, 0);
        break;
      case 'C':
        names_.CustomizeSignature(*wall_.CurrentUser());
        break;
      case 'U':
        UserPreferences(kit_, *wall_.CurrentUser(), wall_.settings);
        break;
      case 'S':
        SysopOptions();
        break;
      case 'Q':
        return;
    }
  }
}

}  // namespace murivane::wall

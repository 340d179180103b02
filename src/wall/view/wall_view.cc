#include "wall/view/wall_view.h"

#include <optional>
#include <span>

#include "doorkit/scan_codes.h"
#include "store/post_lines.h"
#include "store/wall_lock.h"
#include "wall/screen/coloured_text.h"

namespace murivane::wall {

// Nothing resets the colour at the start of a row: one beginning with
// keep-colour goes on in the colour shown before it.
void WallView::ShowColouredLine(std::string_view text,
                                std::string_view colours) {
  ShowColouredText(kit_, text, colours);
  kit_.ShowLine("");
}

// The lists are brought up to date under the same lock the lines are read
// under, so that the line numbers are those of MsgTxt.Dat as it is.
PageLines WallView::BuildPage(int& start, int* current) {
  store::WallLock lock(wall_.dataDir(), {.read = store::kListResources});
  int* positions[] = {&start, current};
  wall_.RefreshLocked(lock, std::span(positions, current != nullptr ? 2 : 1));
  std::optional<store::PostLineReader> reader;
  if (!wall_.posts.empty())
    reader.emplace(wall_.dataDir(), store::OpenKind::kMustExist);
  WallLists lists{wall_.settings, wall_.users, wall_.posts, wall_.signatures};
  const store::UserRecord* viewer = wall_.CurrentUser();
  FooterRules rules = viewer ? RulesForViewer(wall_.settings, *viewer)
                             : RulesForExport(wall_.settings);
  auto choice = static_cast<unsigned>(random_() % kEmptyWallTexts.size());
  return wall::BuildPage(
      start, lists, rules, [&](int n) { return reader->Read(n); }, choice);
}

void WallView::ShowPage(int& start, int* current) {
  kit_.SetColours(11, 0);
  kit_.ShowLine("");
  kit_.ClearScreen();
  kit_.ShowLine(kit_.session().ProgramTitle);
  kit_.SetFore(15);
  kit_.ShowLine(std::string(79, '\xC4'));
  for (const PageRow& row : BuildPage(start, current)) {
    if (!row.footer) kit_.MoveCursor(3, kit_.CursorRow());
    ShowColouredLine(row.line.text, row.line.colours);
  }
  store::UserRecord* me = wall_.CurrentUser();
  if (me != nullptr && me->lastRead < start - 1)
    me->lastRead = static_cast<std::int16_t>(start - 1);
}

void WallView::ViewPrompt(int current, int next, bool forward) {
  const int count = wall_.postCount();
  kit_.SetColours(14, 0);
  kit_.ShowText("Press any Key");
  auto choice = [this](std::string_view key, std::string_view rest) {
    kit_.ShowText(", press ");
    kit_.SetFore(11);
    kit_.ShowText(key);
    kit_.SetFore(14);
    kit_.ShowText(rest);
  };
  if (current > 1 && forward) choice("R", " for Reverse viewing");
  if (count >= next && !forward) choice("F", " for Forward viewing");
  if ((current > 1 && !forward) || (count >= next && forward))
    kit_.ShowText(", or Esc. to Quit");
  kit_.ShowText(".");
}

// A key at the prompt, as a character: any character goes on in the
// direction of viewing; the cursor keys that page go down the wall as F
// does (so in the usual forward viewing Down and PgDn are Space) and up it
// as R does. Other extended keys are refused.
std::uint8_t WallView::PagingKey() {
  namespace scan = doorkit::scan;
  static constexpr char kPagingScans[] = {scan::kDown, scan::kPgDn, scan::kUp,
                                          scan::kPgUp};
  const doorkit::Key key = kit_.GetKeyOrExtended(
      "", true, std::string_view(kPagingScans, sizeof kPagingScans));
  if (!key.extended) return key.code;
  return key.IsScan(scan::kDown) || key.IsScan(scan::kPgDn) ? 'F' : 'R';
}

void WallView::ViewWall(int first) {
  int current = first, next = first;
  bool forward = true;
  for (;;) {
    ShowPage(next, &current);
    ViewPrompt(current, next, forward);
    const std::uint8_t key = PagingKey();
    if (key == 27) break;
    if (key == 'F') forward = true;
    if (key == 'R') forward = false;
    const int count = wall_.postCount();
    if ((current <= 1 && !forward) || (count < next && forward) || count == 0)
      break;
    if (forward) {
      current = next;
    } else {
      current = PreviousPageStart(wall_.posts, current);
      next = current;
    }
  }
  kit_.ShowLine("");
  kit_.ShowLine("");
}

void WallView::ReadFromNumber() {
  const int count = wall_.postCount();
  if (count <= 1) {
    ViewWall(1);
    return;
  }
  kit_.SetColours(13, 0);
  kit_.ShowLine("");
  kit_.ShowLine("");
  kit_.ShowLine("Message to start from(1 - " + doorkit::NumText(count) + ")");
  kit_.SetFore(12);
  kit_.ShowText(">");
  kit_.SetFore(2);
  kit_.ShowText("\xAF ");
  kit_.SetFore(6);
  const doorkit::DoorSession& s = kit_.session();
  if (s.FullScreen()) {
    kit_.ShowText("1");
    kit_.MoveCursor(kit_.CursorColumn() - 1, kit_.CursorRow());
  }
  ViewWall(kit_.InputNumber(1, count, 1));
}

}  // namespace murivane::wall

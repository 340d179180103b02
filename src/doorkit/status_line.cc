// The sysop's status line at the bottom of the local screen, its clock, the
// one-minute warning and the sysop's chat.
#include <algorithm>
#include <cstdio>

#include "base/terminal_text.h"
#include "doorkit/ansi.h"
#include "doorkit/door_kit.h"
#include "doorkit/multitasker.h"
#include "doorkit/scan_codes.h"

namespace murivane::doorkit {
namespace {

constexpr char kBar = '\xB3';

std::string PortText(const DoorSession& s, bool twoRows) {
  if (s.localMode) return twoRows ? " Local \xB3" : "\xB3 Local ";
  int n = s.portIndex + 1;
  if (n < 1 || n > 4) return "";
  std::string com = "COM" + std::to_string(n);
  if (!twoRows) return std::string(1, kBar) + " " + com + "  ";
  return (s.fossilMode ? " " + com + "  " : " *" + com + " ") + kBar;
}

std::string GraphicsText(const DoorSession& s, bool twoRows) {
  bool ascii = s.graphicsMode == kGraphicsAscii;
  if (twoRows) return ascii ? "\xB3 B&W" : "\xB3 ANSI";
  return ascii ? "\xB3 B&W  " : "\xB3 ANSI ";
}

// The time frames of the two layouts: a label, a blank part that the time
// is written into, and the reminder of the sysop's keys.
constexpr std::string_view kOneRowFrame =
    "\xB3 Time:        \xB3 F8 = Kill \xB3 F10 = Chat";
constexpr std::string_view kTwoRowFrame =
    "\xB3 Time Left:        \xB3 F8 = Kill \xB3 F10 = Chat";

// Where the time goes when the frame starts at `frameColumn`: one blank
// after the label, so that up to 9:59:59 fits the blank part. The frame
// moves with the texts in front of it (a session on no COM port has no
// port text), and the time moves with it.
int TimeColumn(int frameColumn, bool twoRows) {
  std::string_view frame = twoRows ? kTwoRowFrame : kOneRowFrame;
  return frameColumn + static_cast<int>(frame.find(':')) + 2;
}

// Remembered window, cursor and colours, put back after a warning or chat.
struct Remembered {
  Rect window;
  int column;
  int row;
  int fore;
  int back;
};

}  // namespace

// Writes text straight into the status rows, whatever the window.
static void PutText(CellScreen& screen, int column, int row,
                    std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    if (column > kScreenColumns) return;
    screen.Put(column++, row, Cell{static_cast<std::uint8_t>(c), attr});
  }
}

static void ClearRow(CellScreen& screen, int row, std::uint8_t attr) {
  for (int x = 1; x <= kScreenColumns; ++x) screen.Put(x, row, Cell{' ', attr});
}

void DoorKit::DrawStatusLine() {
  auto attr = static_cast<std::uint8_t>(((s_.statusBack & 7) << 4) |
                                        (s_.statusFore & 0x0F));
  std::string mt = MultitaskerText(s_.MultitaskerKind);
  if (s_.statusRows == 1) {
    ClearRow(screen_, 25, attr);
    std::string name = s_.callerName.size() >= 19 ? s_.callerName.substr(0, 18)
                                                  : s_.callerName;
    PutText(screen_, 1, 25, " " + name, attr);
    std::string before = std::string(1, kBar) + mt + PortText(s_, false) +
                         GraphicsText(s_, false);
    PutText(screen_, 20, 25, before + std::string(kOneRowFrame), attr);
    timeColumn_ = TimeColumn(20 + static_cast<int>(before.size()), false);
  } else {
    ClearRow(screen_, 24, attr);
    PutText(screen_, 1, 24, PortText(s_, true), attr);
    auto titleAttr = static_cast<std::uint8_t>(((s_.statusBack & 7) << 4) |
                                               (s_.titleColour & 0x0F));
    int titleColumn = 39 - static_cast<int>(s_.ProgramTitle.size() / 2);
    PutText(screen_, std::max(titleColumn, 1), 24, s_.ProgramTitle, titleAttr);
    PutText(screen_, 74, 24, GraphicsText(s_, true), attr);
    ClearRow(screen_, 25, attr);
    std::string name = s_.callerName.size() >= 29 ? s_.callerName.substr(0, 28)
                                                  : s_.callerName;
    PutText(screen_, 1, 25, " " + name, attr);
    std::string before = std::string(1, kBar) + mt;
    PutText(screen_, 30, 25, before + std::string(kTwoRowFrame), attr);
    timeColumn_ = TimeColumn(30 + static_cast<int>(before.size()), true);
  }
  NarrowConsole();
}

void DoorKit::ShowTimeLeft(std::int32_t now) {
  s_.lastShownSecond = now;
  std::int32_t left = s_.sessionStart + s_.timeLimit - now;
  if (left < 0) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", left / 3600,
                (left % 3600) / 60, left % 60);
  auto attr = static_cast<std::uint8_t>(((s_.statusBack & 7) << 4) |
                                        (s_.statusFore & 0x0F));
  PutText(screen_, timeColumn_, 25, text, attr);
}

static Remembered Remember(const DoorKit& kit) {
  const DoorSession& s = kit.session();
  int fore = std::max(ansi::ColourOfForeCode(s.ansiFore), 0);
  if (s.boldOn) fore += 8;
  return Remembered{s.logicalWindow, kit.CursorColumn(), kit.CursorRow(), fore,
                    std::max(ansi::ColourOfBackCode(s.ansiBack), 0)};
}

static void PutBack(DoorKit& kit, const Remembered& r) {
  kit.SetWindow(r.window.left, r.window.top, r.window.right, r.window.bottom);
  kit.MoveCursor(r.column, r.row);
  kit.SetFore(r.fore);
  kit.SetBack(r.back);
}

void DoorKit::WarnTimeLimit() {
  s_.timeWarned = true;
  Remembered saved = Remember(*this);
  SetWindow(1, 1, kScreenColumns, kScreenRows);
  MoveCursor(s_.warnColumn, s_.warnRow);
  SetFore(s_.warnFore);
  SetBack(s_.warnBack);
  ShowText("Approaching Time Limit");
  PutBack(*this, saved);
}

void DoorKit::SysopChat() {
  s_.timeWarned = true;
  std::int32_t chatStart = SecondOfDay();
  Remembered saved = Remember(*this);
  SetWindow(1, 1, kScreenColumns, kScreenRows);
  screen_.SetWindow(Rect{1, 1, kScreenColumns, 23});
  SaveRegion(1, 1, kScreenColumns, kScreenRows - s_.statusRows);
  SetColours(9, 0);
  ClearScreen();
  MoveCursor(1, 1);
  ShowText(s_.ProgramTitle + " chat mode activated.  ");
  screen_.Write("F10 = end chat");
  ShowLine("");

  int column = 1;
  std::array<std::uint8_t, 81> line{};  // positions 1..80
  int chatColour = 9;
  bool done = false;
  while (!done) {
    std::optional<std::uint8_t> key;
    const bool pressed = LocalKeyPressed();
    const bool typed = !pressed && KeyWaiting();
    if (pressed) {
      if (chatColour != 11) {
        SetFore(11);
        chatColour = 11;
      }
      // Extended keys other than F10 have no place in a chat.
      const Key k = ReadLocalKey();
      if (k.IsScan(scan::kF10))
        done = true;
      else if (!k.extended)
        key = k.code;
    } else if (typed) {
      // One key per pass, so that a caller's key never overwrites the
      // sysop's.
      if (chatColour != 10) {
        SetFore(10);
        chatColour = 10;
      }
      const Key k = GetKey();
      if (!k.extended) key = k.code;
    }
    if (!key) {
      // The sysop's terminal has gone: nobody is left to chat with.
      if (!keyboard_) done = true;
      if (!done && !pressed && !typed) WaitForSomething(view_ ? 1000 : -1);
      continue;
    }
    if (column == 80) {
      // The row is full: carry its last partial word to the next row.
      int lastBlank = 0;
      for (int p = 79; p >= 40; --p)
        if (line[static_cast<std::size_t>(p)] == ' ') {
          lastBlank = p;
          break;
        }
      if (lastBlank != 0) {
        SendText(std::string(static_cast<std::size_t>(80 - lastBlank), '\b'));
        screen_.MoveTo(lastBlank, screen_.CursorRow());
        s_.trackedColumn = lastBlank;
      }
      ClearToEnd();
      ShowLine("");
      if (lastBlank != 0) {
        for (int p = lastBlank + 1; p <= 79; ++p) {
          std::uint8_t c = line[static_cast<std::size_t>(p)];
          ShowText(std::string(1, static_cast<char>(c)));
          line[static_cast<std::size_t>(p - lastBlank)] = c;
        }
        column = 80 - lastBlank;
      } else {
        column = 1;
      }
    }
    if (*key == 13) {
      ShowLine("");
      column = 1;
    } else if (*key == 8) {
      // Back one column on both screens; what was there stays.
      if (column > 1) {
        SendText("\b");
        screen_.Write("\b");
        s_.trackedColumn = std::max(s_.trackedColumn - 1, 1);
        --column;
      }
    } else if (!base::IsTerminalControl(*key)) {
      // Other control keys (ESC, BEL, a line feed) would act on the other
      // side's terminal; they are not passed on.
      line[static_cast<std::size_t>(column)] = *key;
      ShowText(std::string(1, static_cast<char>(*key)));
      ++column;
    }
  }

  RestoreRegion();
  PutBack(*this, saved);
  std::int32_t now = SecondOfDay();
  s_.timeLimit = std::min(s_.timeLimit + (now - chatStart), 32767);
  waitStart_ = now;
  lastSecond_ = now;
}

}  // namespace murivane::doorkit

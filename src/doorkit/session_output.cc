// Output to the caller's terminal and the local screen.
#include <fcntl.h>

#include <algorithm>
#include <filesystem>

#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "base/terminal_text.h"
#include "doorkit/ansi.h"
#include "doorkit/ascii_fallback.h"
#include "doorkit/door_kit.h"

namespace murivane::doorkit {
namespace {

// The tracked cursor is a byte on the caller's side of the bookkeeping.
int ByteClamp(int v) { return std::clamp(v, 0, 255); }

}  // namespace

std::string Spaces(int n) {
  return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

std::string NumText(std::int32_t n) { return std::to_string(n); }

DoorKit::DoorKit(base::Clock& clock, Waiter& waiter)
    : clock_(clock), waiter_(waiter) {}

DoorKit::~DoorKit() = default;

void DoorKit::SendChar(std::uint8_t c) {
  if (!CarrierPresent()) LostCarrier();
  if (!Ansi()) c = AsciiFallback(c);
  if (!s_.utf8) {
    PushToLine(c);
    return;
  }
  for (char b : Utf8ForCaller(c)) PushToLine(static_cast<std::uint8_t>(b));
}

void DoorKit::PushToLine(std::uint8_t byte) {
  ByteRing& tx = line_->tx();
  while (!tx.Push(byte)) {
    // The ring is full: let the device take some and wait for room.
    line_->Pump();
    if (!tx.full()) continue;
    WaitForSomething(line_->carrierPollMs());
    if (!CarrierPresent()) LostCarrier();
  }
}

void DoorKit::SendRaw(std::string_view bytes) {
  for (char c : bytes) SendChar(static_cast<std::uint8_t>(c));
}

void DoorKit::FlushOutput() {
  if (line_ && Remote()) line_->Pump();
}

void DoorKit::SendText(std::string_view s) {
  if (!Remote()) return;
  SendRaw(s);
  FlushOutput();
}

void DoorKit::WriteLocal(std::string_view s, bool holdLastCell) {
  screen_.Write(s, holdLastCell);
}

void DoorKit::ShowText(std::string_view text) {
  // Text is shown, never acted on: a terminal control in it (a name from a
  // drop file, a post from another BBS) is a blank on both screens. The
  // kit's own controls go out through SendText and the cursor and colour
  // operations.
  const std::string s = base::WithoutTerminalControls(text);
  if (s_.localMode) {
    WriteLocal(s, true);
  } else {
    if (s_.trackedColumn == 1) MoveCursor(1, s_.trackedRow);
    for (std::size_t i = 0; i < s.size(); ++i) {
      SendChar(static_cast<std::uint8_t>(s[i]));
      if (s_.localEcho)
        WriteLocal(std::string_view(s).substr(i, 1), i + 1 == s.size());
      s_.trackedColumn = ByteClamp(s_.trackedColumn + 1);
    }
    FlushOutput();
  }
  ClockCheck(SecondOfDay());
}

void DoorKit::ShowLine(std::string_view s) {
  if (s_.localMode) {
    ShowText(s);
    WriteLocal("\r\n", false);
    return;
  }
  if (!s.empty()) ShowText(s);
  SendText("\r\n");
  if (s_.localEcho) WriteLocal("\r\n", false);
  s_.trackedColumn = 1;
  s_.trackedRow = ByteClamp(s_.trackedRow + 1);
}

void DoorKit::MoveCursor(int column, int row) {
  // Where the cursor was, for the plain-text form of a move to the right.
  int oldX = s_.localEcho ? screen_.cursorX()
                          : s_.logicalWindow.left + s_.trackedColumn - 1;
  int oldY = s_.localEcho ? screen_.cursorY()
                          : s_.logicalWindow.top + s_.trackedRow - 1;
  s_.trackedColumn = ByteClamp(column);
  s_.trackedRow = ByteClamp(row);
  int x = s_.logicalWindow.left + column - 1;
  int y = s_.logicalWindow.top + row - 1;
  if (LocalControls()) screen_.MoveTo(column, row);
  if (!Remote()) return;
  if (Ansi()) {
    SendRaw(ansi::CursorSequence(y, x));
    FlushOutput();
    return;
  }
  // A plain-text terminal can only be moved right along its row, with
  // blanks.
  if (oldY == y && oldX < x) {
    ShowText(Spaces(x - oldX));
    s_.trackedColumn = ByteClamp(column);
  }
}

void DoorKit::ClearScreen() {
  s_.trackedColumn = 1;
  s_.trackedRow = 1;
  if (s_.localMode) {
    screen_.ClearWindow();
    return;
  }
  if (!Ansi()) return;
  const Rect& w = s_.logicalWindow;
  if (w == Rect{}) {
    if (s_.localEcho) screen_.ClearWindow();
    SendText(ansi::kClearScreen);
    return;
  }
  // A part of the screen: blank it row by row.
  int width = w.right - w.left + 1;
  for (int row = w.top; row <= w.bottom; ++row) {
    MoveCursor(1, row - w.top + 1);
    if (w.right == kScreenColumns) {
      ClearToEnd();
    } else {
      SendText(Spaces(width));
      if (s_.localEcho) WriteLocal(Spaces(width), true);
    }
  }
  MoveCursor(1, 1);
}

void DoorKit::ClearToEnd() {
  if (LocalControls()) screen_.ClearToEndOfRow();
  if (Remote() && Ansi()) SendText(ansi::kClearToEnd);
}

void DoorKit::SendColours() {
  const ansi::Attribute chosen{s_.blinkOn, s_.boldOn, s_.ansiBack, s_.ansiFore};
  const std::string change = ansi::AttributeChange(s_.callerAttribute, chosen);
  if (change.empty()) return;
  SendText(change);
  s_.callerAttribute = chosen;
}

void DoorKit::SetFore(int c) {
  if (Remote() && !Ansi()) return;
  s_.blinkOn = c >= 128;
  if (s_.blinkOn) c -= 128;
  c &= 0x0F;
  s_.boldOn = c > 7;
  s_.ansiFore = ansi::ForeCode(c);
  int local = c + (s_.blinkOn ? 128 : 0);
  if (s_.localMode) {
    screen_.SetForeground(local);
    return;
  }
  if (s_.localEcho) screen_.SetForeground(local);
  SendColours();
}

void DoorKit::SetBack(int c) {
  if (s_.localMode) {
    screen_.SetBackground(c);
    return;
  }
  if (!Ansi()) return;
  if (s_.localEcho) screen_.SetBackground(c);
  s_.ansiBack = ansi::BackCode(c);
  SendColours();
}

void DoorKit::SetColours(int fore, int back) {
  if (Remote() && !Ansi()) return;
  s_.blinkOn = fore >= 128;
  if (s_.blinkOn) fore -= 128;
  fore &= 0x0F;
  s_.boldOn = fore > 7;
  s_.ansiFore = ansi::ForeCode(fore);
  s_.ansiBack = ansi::BackCode(back);
  if (LocalControls()) {
    screen_.SetForeground(fore + (s_.blinkOn ? 128 : 0));
    screen_.SetBackground(back);
  }
  if (Remote()) SendColours();
}

void DoorKit::SetWindow(int left, int top, int right, int bottom) {
  if (LocalControls()) screen_.SetWindow(Rect{left, top, right, bottom});
  s_.logicalWindow = Rect{left, top, right, bottom};
}

int DoorKit::CursorColumn() const {
  return LocalChars() ? screen_.CursorColumn() : s_.trackedColumn;
}

int DoorKit::CursorRow() const {
  return LocalChars() ? screen_.CursorRow() : s_.trackedRow;
}

void DoorKit::Beep() {
  if (Remote()) {
    SendText("\a");
    return;
  }
  if (view_) view_->Beep();
}

void DoorKit::NarrowConsole() {
  screen_.SetWindow(Rect{1, 1, kScreenColumns, kScreenRows - s_.statusRows});
}

void DoorKit::SaveRegion(int left, int top, int right, int bottom) {
  RegionEntry entry;
  entry.corners = Rect{
      std::clamp(left, 1, kScreenColumns), std::clamp(top, 1, kScreenRows),
      std::clamp(right, 1, kScreenColumns), std::clamp(bottom, 1, kScreenRows)};
  entry.cursorColumn = CursorColumn();
  entry.cursorRow = CursorRow();
  PaintRegion(entry, Paint::kSave, false);
  regions_.push_back(std::move(entry));
}

void DoorKit::RestoreRegion() {
  if (regions_.empty()) return;
  RegionEntry& top = regions_.back();
  PaintRegion(top, Paint::kRepaint, false);
  int column = top.cursorColumn;
  int row = top.cursorRow;
  regions_.pop_back();
  MoveCursor(column, row);
}

void DoorKit::PaintRegion(RegionEntry& entry, Paint direction, bool abortable) {
  const Rect& r = entry.corners;
  if (r.right < r.left || r.bottom < r.top) return;
  auto width = static_cast<std::size_t>(r.right - r.left + 1);
  if (direction == Paint::kSave) {
    entry.cells.clear();
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x)
        entry.cells.push_back(screen_.At(x, y));
    return;
  }
  if (abortable && KeyWaiting()) return;
  // Cells of one colour go out together; a key stops the painting at the
  // next change of colour or row.
  std::string run;
  auto flush = [&] {
    if (!run.empty()) ShowText(run);
    run.clear();
    if (!abortable || !KeyWaiting()) return true;
    PurgeOutput();
    return false;
  };
  std::size_t i = 0;
  for (int y = r.top; y <= r.bottom; ++y) {
    // Region corners are screen positions; the cursor moves are relative
    // to the window.
    if (Ansi())
      MoveCursor(r.left - s_.logicalWindow.left + 1,
                 y - s_.logicalWindow.top + 1);
    else
      ShowLine("");
    for (std::size_t x = 0; x < width; ++x, ++i) {
      if (i >= entry.cells.size()) {
        flush();
        return;
      }
      const Cell& cell = entry.cells[i];
      if ((x == 0 && y == r.top) || cell.attr != entry.cells[i - 1].attr) {
        if (!flush()) return;
        SetColours(cell.attr & 0x8F, (cell.attr >> 4) & 7);
      }
      run += static_cast<char>(cell.ch);
    }
    if (!flush()) return;
  }
}

void DoorKit::ShowFile(const std::string& name, bool abortable) {
  std::filesystem::path given(name);
  std::filesystem::path dir = given.has_parent_path()
                                  ? given.parent_path()
                                  : std::filesystem::path(".");
  auto [file, result] = base::File::Open(
      base::ResolveName(dir, given.filename().string()), O_RDONLY);
  if (result != base::kIoOk) throw base::RunTimeError(result, name);
  std::array<std::uint8_t, 4> corners{};
  if (file.ReadAt(0, corners) != base::kIoOk)
    throw base::RunTimeError(base::kIoDiskRead, name);
  RegionEntry entry;
  entry.corners = Rect{corners[0], corners[1], corners[2], corners[3]};
  const Rect& r = entry.corners;
  if (r.left < 1 || r.right > kScreenColumns || r.right < r.left || r.top < 1 ||
      r.bottom > kScreenRows || r.bottom < r.top)
    throw base::RunTimeError(base::kIoDiskRead, name + ": bad corners");
  auto cells =
      static_cast<std::size_t>((r.right - r.left + 1) * (r.bottom - r.top + 1));
  std::vector<std::uint8_t> bytes(cells * 2);
  if (file.ReadAt(4, bytes) != base::kIoOk)
    throw base::RunTimeError(base::kIoDiskRead, name);
  file.Close();
  entry.cursorColumn = CursorColumn();
  entry.cursorRow = CursorRow();
  for (std::size_t i = 0; i < cells; ++i)
    entry.cells.push_back(Cell{bytes[2 * i], bytes[2 * i + 1]});
  PaintRegion(entry, Paint::kRepaint, abortable);
}

}  // namespace murivane::doorkit

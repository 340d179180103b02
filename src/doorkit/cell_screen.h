// The local screen: 80 x 25 cells, each a CP437 character and a PC text
// attribute (bit 7 blink, bits 4-6 background, bits 0-3 foreground), with a
// text window, a cursor and the current attribute. It behaves as the PC
// console did: text is written at the cursor inside the window, a line that
// runs past the window's right edge continues on the next row, and moving
// below the window's bottom scrolls the window up.
//
// It is kept up to date in every mode; a local view, when there is one,
// paints it on the sysop's terminal. The kit's region saves and screen files
// read and write it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace murivane::doorkit {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

struct Rect {
  int left = 1;
  int top = 1;
  int right = 80;
  int bottom = 25;
  bool operator==(const Rect&) const = default;
};

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

class CellScreen {
 public:
  CellScreen();

  // Absolute coordinates, 1-based.
  const Cell& At(int column, int row) const;
  void Put(int column, int row, Cell cell);

  // The window; the cursor goes to its top left, as the console did.
  void SetWindow(Rect window);
  const Rect& window() const { return window_; }

  // Cursor relative to the window (1-based); moves outside it are ignored.
  void MoveTo(int column, int row);
  int CursorColumn() const;
  int CursorRow() const;
  // Absolute cursor position.
  int cursorX() const { return x_; }
  int cursorY() const { return y_; }

  std::uint8_t attribute() const { return attr_; }
  void SetAttribute(std::uint8_t attr) { attr_ = attr; }
  void SetForeground(int fore);  // 0..15, +128 blinks
  void SetBackground(int back);  // 0..7

  // Writes text at the cursor. CR, LF and BS move the cursor; BEL is not
  // shown. When `holdLastCell` is set and the last character lands in the
  // window's bottom-right cell, the window does not scroll: the cursor stays
  // on that cell until the next character, which scrolls first.
  void Write(std::string_view text, bool holdLastCell = false);
  void ClearWindow();
  void ClearToEndOfRow();

  // Bumped on every change, so a view can tell whether to repaint.
  std::uint64_t version() const { return version_; }

 private:
  void PutChar(std::uint8_t c);
  void NewLine();
  void ScrollUp();
  Cell& CellAt(int x, int y) {
    return cells_[static_cast<std::size_t>((y - 1) * kScreenColumns + x - 1)];
  }

  std::array<Cell, kScreenColumns * kScreenRows> cells_{};
  Rect window_{};
  int x_ = 1;
  int y_ = 1;
  bool wrapHeld_ = false;
  std::uint8_t attr_ = 7;
  std::uint64_t version_ = 0;
};

}  // namespace murivane::doorkit

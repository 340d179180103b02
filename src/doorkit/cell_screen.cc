#include "doorkit/cell_screen.h"

#include <algorithm>

namespace murivane::doorkit {

CellScreen::CellScreen() { cells_.fill(Cell{}); }

const Cell& CellScreen::At(int column, int row) const {
  static const Cell kOutside{};
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows)
    return kOutside;
  return cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + column -
                                         1)];
}

void CellScreen::Put(int column, int row, Cell cell) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows)
    return;
  CellAt(column, row) = cell;
  ++version_;
}

void CellScreen::SetWindow(Rect w) {
  w.left = std::clamp(w.left, 1, kScreenColumns);
  w.right = std::clamp(w.right, w.left, kScreenColumns);
  w.top = std::clamp(w.top, 1, kScreenRows);
  w.bottom = std::clamp(w.bottom, w.top, kScreenRows);
  window_ = w;
  x_ = w.left;
  y_ = w.top;
  wrapHeld_ = false;
  ++version_;
}

void CellScreen::MoveTo(int column, int row) {
  int x = window_.left + column - 1;
  int y = window_.top + row - 1;
  if (column < 1 || row < 1 || x > window_.right || y > window_.bottom) return;
  x_ = x;
  y_ = y;
  wrapHeld_ = false;
  ++version_;
}

int CellScreen::CursorColumn() const { return x_ - window_.left + 1; }
int CellScreen::CursorRow() const { return y_ - window_.top + 1; }

void CellScreen::SetForeground(int fore) {
  auto blink = static_cast<std::uint8_t>(fore >= 128 ? 0x80 : 0);
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | blink | (fore & 0x0F));
}

void CellScreen::SetBackground(int back) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((back & 7) << 4));
}

void CellScreen::Write(std::string_view text, bool holdLastCell) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<std::uint8_t>(text[i]);
    bool last = i + 1 == text.size();
    if (holdLastCell && last && x_ == window_.right && y_ == window_.bottom &&
        !wrapHeld_ && c >= 0x20) {
      CellAt(x_, y_) = Cell{c, attr_};
      wrapHeld_ = true;
      continue;
    }
    PutChar(c);
  }
  ++version_;
}

void CellScreen::PutChar(std::uint8_t c) {
  switch (c) {
    case 7:
      return;
    case 8:
      wrapHeld_ = false;
      if (x_ > window_.left) --x_;
      return;
    case 10:
      wrapHeld_ = false;
      NewLine();
      return;
    case 13:
      wrapHeld_ = false;
      x_ = window_.left;
      return;
    default:
      break;
  }
  if (wrapHeld_) {
    wrapHeld_ = false;
    x_ = window_.left;
    NewLine();
  }
  CellAt(x_, y_) = Cell{c, attr_};
  if (++x_ > window_.right) {
    x_ = window_.left;
    NewLine();
  }
}

void CellScreen::NewLine() {
  if (y_ < window_.bottom) {
    ++y_;
    return;
  }
  ScrollUp();
}

void CellScreen::ScrollUp() {
  for (int y = window_.top; y < window_.bottom; ++y)
    for (int x = window_.left; x <= window_.right; ++x)
      CellAt(x, y) = CellAt(x, y + 1);
  for (int x = window_.left; x <= window_.right; ++x)
    CellAt(x, window_.bottom) = Cell{' ', attr_};
}

void CellScreen::ClearWindow() {
  for (int y = window_.top; y <= window_.bottom; ++y)
    for (int x = window_.left; x <= window_.right; ++x)
      CellAt(x, y) = Cell{' ', attr_};
  x_ = window_.left;
  y_ = window_.top;
  wrapHeld_ = false;
  ++version_;
}

void CellScreen::ClearToEndOfRow() {
  for (int x = x_; x <= window_.right; ++x) CellAt(x, y_) = Cell{' ', attr_};
  ++version_;
}

}  // namespace murivane::doorkit

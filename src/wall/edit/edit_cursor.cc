// The editor's cursor moves: by character, word and line, to the ends of
// the text, and back inside the text after every action.
#include <algorithm>
#include <string>

#include "wall/edit/edit_buffer.h"
#include "wall/edit/line_bytes.h"

namespace murivane::wall {

// Moving onto an empty line below line 1 starts it in the colour in effect
// (the empty line rule).
void EditBuffer::GoToLine(int row, int col) {
  state_.row = row;
  state_.col = col;
  if (row != 1 && Text(row).empty())
    ColoursAt(row) = store::ColourString(1, kKeep);
}

void EditBuffer::PlaceCursor() {
  state_.col = std::clamp(state_.col, 1, Length(state_.row) + 1);
  if (state_.row == state_.maxLines)
    state_.col = std::min(state_.col, LineLimit());
}

void EditBuffer::Up() {
  if (state_.row > 1) GoToLine(state_.row - 1, state_.col);
  state_.col = std::min(state_.col, Length(state_.row) + 1);
}

void EditBuffer::Down() {
  if (state_.row < state_.maxLines) GoToLine(state_.row + 1, state_.col);
  state_.col = std::min(state_.col, Length(state_.row) + 1);
}

void EditBuffer::Left() {
  if (state_.col > 1)
    --state_.col;
  else if (state_.row > 1)
    GoToLine(state_.row - 1, Length(state_.row - 1) + 1);
}

void EditBuffer::Right() {
  if (state_.col <= Length(state_.row))
    ++state_.col;
  else if (state_.row < state_.maxLines)
    GoToLine(state_.row + 1, 1);
}

void EditBuffer::WordLeft() {
  int col = state_.col;
  if (col == 1) {
    if (state_.row > 1) GoToLine(state_.row - 1, Length(state_.row - 1) + 1);
    return;
  }
  if (col <= 3) {
    state_.col = 1;
    return;
  }
  std::size_t blank = Text(state_.row).rfind(' ', Z(col - 3));
  state_.col = blank == std::string::npos ? 1 : static_cast<int>(blank) + 2;
}

void EditBuffer::WordRight() {
  int len = Length(state_.row);
  if (state_.col == len + 1 && state_.row < state_.maxLines) {
    GoToLine(state_.row + 1, 1);
    return;
  }
  std::size_t blank = Text(state_.row).find(' ', Z(state_.col - 1));
  state_.col =
      blank == std::string::npos ? len + 1 : static_cast<int>(blank) + 2;
}

void EditBuffer::TopOfText() {
  state_.row = 1;
  state_.col = 1;
}

void EditBuffer::EndOfText() {
  int row = LastLineWithText();
  if (row != state_.row) GoToLine(row, 1);
  End();
}

}  // namespace murivane::wall

// The buffer's lines and typing and deleting in them; the cursor's moves,
// the colours and the word wrap have files of their own (edit_cursor.cc,
// edit_colours.cc, edit_wrap.cc).
#include "wall/edit/edit_buffer.h"

#include <algorithm>
#include <utility>

#include "wall/edit/line_bytes.h"

namespace murivane::wall {

EditBuffer::EditBuffer(int width, int maxLines, std::uint8_t defaultColour)
    : defaultColour_(defaultColour) {
  state_.width = width;
  state_.maxLines = std::clamp(maxLines, 1, kEditBufferLines - 1);
  state_.top = state_.maxLines > 10 ? 2 : 5;
}

void EditBuffer::SetLine(int row, std::string text,
                         store::ColourString colours) {
  // A colour line that does not fit its text is made to fit, so that every
  // action can rely on one colour byte per character.
  colours.resize(std::clamp(colours.size(), text.size(), text.size() + 1),
                 kKeep);
  TextAt(row) = std::move(text);
  ColoursAt(row) = std::move(colours);
}

void EditBuffer::Start() {
  if (Text(1).empty())
    ColoursAt(1) = store::ColourString(1, static_cast<char>(defaultColour_));
  state_.row = 1;
  state_.col = 1;
  state_.outcome = EditOutcome::kEditing;
}

int EditBuffer::LastLineWithText() const {
  for (int r = state_.maxLines; r > 1; --r)
    if (!Text(r).empty()) return r;
  return 1;
}

void EditBuffer::Enter() {
  const bool empty = Text(state_.row).empty();
  const bool lineOneEmpty = Text(1).empty();
  if ((empty && state_.row != 1) ||
      (state_.row == state_.maxLines && !lineOneEmpty))
    Finish();
  else if (!empty && state_.row < state_.maxLines)
    GoToLine(state_.row + 1, 1);
}

void EditBuffer::Type(std::uint8_t ch) {
  const int row = state_.row;
  const int typedAt = state_.col;
  if (state_.insertMode)
    TypeInsert(ch);
  else
    TypeOverwrite(ch);
  ++state_.col;
  if (row == state_.maxLines) {
    // The last line cannot wrap: it is cut, and typing goes on over its
    // last column.
    if (Length(row) > LineLimit()) TextAt(row).resize(Z(LineLimit()));
    if (static_cast<int>(Colours(row).size()) > LineLimit())
      ColoursAt(row).resize(Z(LineLimit()));
    state_.col = std::min(state_.col, LineLimit());
  } else if (WordWrap(row)) {
    damage_.Add(row, 1, state_.maxLines);
    return;
  }
  damage_.Add(row, typedAt, row);
}

void EditBuffer::TypeInsert(std::uint8_t ch) {
  std::string& text = TextAt(state_.row);
  store::ColourString& colours = ColoursAt(state_.row);
  const std::size_t at = Z(state_.col - 1);
  char byte = kKeep;
  if (at >= text.size()) {
    // At the end the new character takes the pending colour.
    if (colours.size() > text.size()) {
      byte = colours.back();
      colours.pop_back();
    }
  } else if (colours[at] != kKeep) {
    // A colour change stays where it is on the screen: it moves onto the
    // new character.
    byte = colours[at];
    colours[at] = kKeep;
  }
  text.insert(at, 1, static_cast<char>(ch));
  colours.insert(at, 1, byte);
}

void EditBuffer::TypeOverwrite(std::uint8_t ch) {
  std::string& text = TextAt(state_.row);
  store::ColourString& colours = ColoursAt(state_.row);
  const std::size_t at = Z(state_.col - 1);
  if (at < text.size()) {
    text[at] = static_cast<char>(ch);
    return;
  }
  // A pending byte becomes the new character's colour.
  if (colours.size() == text.size()) colours.push_back(kKeep);
  text.push_back(static_cast<char>(ch));
}

void EditBuffer::Erase(int first, int last, bool carry) {
  std::string& text = TextAt(state_.row);
  store::ColourString& colours = ColoursAt(state_.row);
  const std::size_t at = Z(first - 1);
  const std::size_t count = Z(last - first + 1);
  const char firstByte = colours[at];
  text.erase(at, count);
  colours.erase(at, std::min(count, colours.size() - at));
  // Line 1 always starts in a real colour; a carried colour change keeps
  // its place on the screen.
  const bool lineStart = state_.row == 1 && first == 1;
  if (!lineStart && !(carry && firstByte != kKeep)) return;
  if (at < colours.size())
    colours[at] = firstByte;
  else
    colours.push_back(firstByte);
}

void EditBuffer::AfterDeletion() {
  if (!PullUp(state_.row)) MarkFrom(state_.col, state_.row);
}

void EditBuffer::Backspace() {
  const int col = state_.col;
  if (col > Length(state_.row) + 1) return;
  if (col == 1) {
    if (state_.row > 1) GoToLine(state_.row - 1, Length(state_.row - 1) + 1);
    return;
  }
  Erase(col - 1, col - 1, true);
  state_.col = col - 1;
  AfterDeletion();
}

void EditBuffer::Delete() {
  if (state_.col > Length(state_.row)) {
    PullUp(state_.row);
    return;
  }
  Erase(state_.col, state_.col, false);
  AfterDeletion();
}

void EditBuffer::DeleteWord() {
  const std::string& text = Text(state_.row);
  if (state_.col > Length(state_.row)) return;
  int last = Length(state_.row);
  for (int n = state_.col; n <= Length(state_.row); ++n)
    if (static_cast<std::uint8_t>(text[Z(n - 1)]) < '-') {
      last = n;
      break;
    }
  Erase(state_.col, last, false);
  AfterDeletion();
}

void EditBuffer::DeleteLine() {
  const int row = state_.row;
  const int maxLines = state_.maxLines;
  // The line below goes on in the colour this line ended in.
  const char ending = static_cast<char>(ColourInEffect(Length(row) + 1, row));
  if (row < maxLines) {
    store::ColourString& below = ColoursAt(row + 1);
    if (below.empty())
      below.push_back(ending);
    else
      below[0] = ending;
  }
  for (int r = row; r < maxLines; ++r) {
    TextAt(r) = std::move(TextAt(r + 1));
    ColoursAt(r) = std::move(ColoursAt(r + 1));
  }
  TextAt(maxLines).clear();
  ColoursAt(maxLines).clear();
  if (Text(1).empty())
    ColoursAt(1) = store::ColourString(1, static_cast<char>(defaultColour_));
  state_.col = 1;
  damage_.Add(row, 1, std::clamp(LastLineWithText() + 1, row, maxLines));
}

Damage EditBuffer::TakeDamage() { return std::exchange(damage_, Damage{}); }

}  // namespace murivane::wall

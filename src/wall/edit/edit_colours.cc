// Colours in the editor: the colour a character is shown in, how far a
// colour change reaches down the lines, and the colour picks at the cursor.
#include <algorithm>

#include "wall/edit/edit_buffer.h"
#include "wall/edit/line_bytes.h"

namespace murivane::wall {

std::uint8_t EditBuffer::ColourInEffect(int col, int row) const {
  int c = col;
  for (int r = row; r >= 1; --r) {
    const store::ColourString& line = Colours(r);
    for (int n = std::min(c, static_cast<int>(line.size())); n >= 1; --n) {
      auto byte = static_cast<std::uint8_t>(line[Z(n - 1)]);
      if (byte != store::kKeepColour) return byte;
    }
    // An earlier line is scanned from its final byte, so its pending byte counts as the colour
    // carried down.
    if (r > 1) c = static_cast<int>(Colours(r - 1).size());
  }
  return defaultColour_;
}

int EditBuffer::RedrawEnd(int col, int row) const {
  if (col == 1) return state_.maxLines;
  for (int r = row + 1; r <= state_.maxLines; ++r)
    if (std::any_of(Colours(r).begin(), Colours(r).end(),
                    [](char b) { return b != kKeep; }))
      return r;
  return state_.maxLines;
}

void EditBuffer::PickForeground(int fore) {
  const int current = ColourAtCursor();
  // Keeps the background nibble in effect and replaces only the foreground. For example, 0x0E with
  // foreground 1 gives 0x01.
  WriteColour(static_cast<std::uint8_t>((current & 0xF0) | (fore & 0x0F)));
}

void EditBuffer::PickBackground(int back) {
  const int current = ColourAtCursor();
  // The background is masked to 0..7. For example, background 4 on 0x0E gives 0x4E.
  WriteColour(
      static_cast<std::uint8_t>(((back & 0x07) << 4) | (current & 0x0F)));
}

void EditBuffer::WriteColour(std::uint8_t colour) {
  store::ColourString& colours = ColoursAt(state_.row);
  // With the cursor one past the colour line's end, the byte is appended and becomes the pending
  // byte. Otherwise it replaces the cursor character's byte.
  if (static_cast<int>(colours.size()) < state_.col)
    colours.push_back(static_cast<char>(colour));
  else
    colours[Z(state_.col - 1)] = static_cast<char>(colour);
  MarkFrom(state_.col, state_.row);
}

}  // namespace murivane::wall

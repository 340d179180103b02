// Word wrap and pull-up: the two actions that move words between lines.
#include <algorithm>

#include "wall/edit/edit_buffer.h"
#include "wall/edit/line_bytes.h"

namespace murivane::wall {
namespace {

struct Coloured {
  std::string text;
  store::ColourString colours;
};

// Puts `b` behind `a`. A pending byte of `a` coloured whatever followed it,
// so it goes onto b's first character when that has no colour of its own.
Coloured Join(const Coloured& a, const Coloured& b) {
  Coloured out{a.text + b.text, a.colours.substr(0, a.text.size())};
  store::ColourString tail = b.colours;
  if (a.colours.size() > a.text.size()) {
    char pending = a.colours.back();
    if (tail.empty())
      tail.push_back(pending);
    else if (tail[0] == kKeep)
      tail[0] = pending;
  }
  out.colours += tail;
  return out;
}

// The last position p < width - 2 whose character may end a line: the
// blank and the signs 0x21..0x2E. Zero when there is none.
int WrapBreak(const std::string& text, int width) {
  for (int p = std::min(static_cast<int>(text.size()), width - 3); p >= 1; --p)
    if (static_cast<std::uint8_t>(text[Z(p - 1)]) < 0x2F) return p;
  return 0;
}

// A pull-up takes words up to the last character outside 0..z.
bool PullBoundary(char c) {
  auto code = static_cast<std::uint8_t>(c);
  return code < '0' || code > 'z';
}

}  // namespace

bool EditBuffer::WordWrap(int r) {
  const int width = state_.width;
  const int maxLines = state_.maxLines;
  const bool cursorAtEnd = state_.col >= Length(r);
  Coloured carry;
  bool moved = false;
  int i = r;
  while (i <= maxLines &&
         static_cast<int>(carry.text.size()) + Length(i) > width - 5) {
    if (cursorAtEnd && i == r + 1) {
      state_.row = i;
      state_.col = static_cast<int>(carry.text.size()) + 1;
    }
    Coloured joined = Join(carry, {Text(i), Colours(i)});
    const int p = WrapBreak(joined.text, width);
    const int length = static_cast<int>(joined.text.size());
    int keep = length;
    if (p > 0)
      keep = p;
    else if (length > width - 1)
      keep = width - 4;
    TextAt(i) = joined.text.substr(0, Z(keep));
    ColoursAt(i) = joined.colours.substr(0, Z(keep));
    carry.text = joined.text.substr(Z(keep));
    carry.colours = joined.colours.substr(Z(keep));
    if (carry.text.empty()) {
      // Nothing left over: a pending byte stays with its line.
      ColoursAt(i) = joined.colours;
      carry.colours.clear();
    } else {
      moved = true;
    }
    ++i;
  }
  if (!moved) return false;
  if (i <= maxLines) {
    if (cursorAtEnd && i == r + 1) {
      state_.row = i;
      state_.col = static_cast<int>(carry.text.size()) + 1;
    } else if (state_.row == r && state_.col > Length(r) + 1) {
      state_.col -= Length(r);
      state_.row = r + 1;
    }
    Coloured line = Join(carry, {Text(i), Colours(i)});
    TextAt(i) = line.text;
    ColoursAt(i) = line.colours;
  }
  // A cursor whose character went on further down follows it.
  while (state_.row < maxLines && state_.col > Length(state_.row) + 1) {
    state_.col -= Length(state_.row);
    ++state_.row;
  }
  // Text wrapped into the last line obeys the last line's limit; what is
  // pushed past it is lost.
  if (Length(maxLines) > LineLimit()) {
    TextAt(maxLines).resize(Z(LineLimit()));
    ColoursAt(maxLines).resize(Z(LineLimit()));
  }
  return true;
}

bool EditBuffer::PullUp(int r) {
  const int width = state_.width;
  bool moved = false;
  for (; r < state_.maxLines && !Text(r + 1).empty(); ++r) {
    const int room = width - Length(r);
    if (Length(r + 1) < room) break;
    int p = 0;
    for (int k = room; k >= 1 && p == 0; --k)
      if (PullBoundary(Text(r + 1)[Z(k - 1)])) p = k;
    if (p == 0 || Length(r) + p >= width) break;
    AppendPulled(r, p);
    moved = true;
    damage_.Add(r, 1, r + 1);
  }
  return moved;
}

void EditBuffer::AppendPulled(int r, int count) {
  const std::size_t n = Z(count);
  Coloured line = Join({Text(r), Colours(r)},
                       {Text(r + 1).substr(0, n), Colours(r + 1).substr(0, n)});
  TextAt(r) = line.text;
  ColoursAt(r) = line.colours;
  TextAt(r + 1).erase(0, n);
  ColoursAt(r + 1).erase(0, n);
}

}  // namespace murivane::wall

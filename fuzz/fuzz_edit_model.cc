// Drives the graffiti editor's model with arbitrary keys, as a caller could
// type them, and checks the buffer's rules after every key: each colour line
// as long as its text or one byte longer, line 1 starting with a real
// colour, no line past the width, the last line within width - 2, and the
// cursor inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wall/edit/edit_actions.h"
#include "wall/edit/edit_buffer.h"

using namespace murivane;
using namespace murivane::wall;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRules(const EditBuffer& b) {
  const EditorState& s = b.state();
  Check(s.row >= 1 && s.row <= s.maxLines);
  Check(s.col >= 1 && s.col <= static_cast<int>(b.Text(s.row).size()) + 1);
  Check(!b.Colours(1).empty() &&
        static_cast<std::uint8_t>(b.Colours(1)[0]) != store::kKeepColour);
  for (int r = 1; r <= s.maxLines; ++r) {
    std::size_t text = b.Text(r).size(), colours = b.Colours(r).size();
    Check(colours == text || colours == text + 1);
    Check(static_cast<int>(text) <= s.width);
  }
  Check(static_cast<int>(b.Text(s.maxLines).size()) <= s.width - 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  static const int kForms[][2] = {{77, 1}, {77, 2}, {77, 5}, {77, 20}, {30, 1}};
  const auto& form = kForms[data[0] % 5];
  EditBuffer buffer(form[0], form[1],
                    static_cast<std::uint8_t>(data[1] & 0x7F));
  buffer.Start();
  CheckRules(buffer);
  const CommandKeys commands{'~', '|', '\\'};
  const std::string accepted = AcceptedEditKeys(commands);
  std::size_t at = 2;
  const std::string scans = AcceptedEditScans();
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  // A NUL starts an extended key: the next byte is its scan code.
  auto nextKey = [&]() -> doorkit::Key {
    const std::uint8_t b = next();
    return b == 0 ? doorkit::Key::Scan(next()) : doorkit::Key::Char(b);
  };
  while (at < size && buffer.state().outcome == EditOutcome::kEditing) {
    const doorkit::Key k = nextKey();
    const std::string& taken = k.extended ? scans : accepted;
    if (taken.find(static_cast<char>(k.code)) == std::string::npos) continue;
    EditKey key = MapEditKey(k, buffer.state().keypadMode, commands, nextKey);
    if (!CarryOut(buffer, key)) {
      // The pickers offer foreground 0..15, background 0..7 and letters.
      if (key.action == EditAction::kPickForeground)
        buffer.PickForeground(next() % 16);
      if (key.action == EditAction::kPickBackground)
        buffer.PickBackground(next() % 8);
      if (key.action == EditAction::kPickSpecial)
        buffer.Type(static_cast<std::uint8_t>(0xB0 + next() % 16));
    }
    buffer.PlaceCursor();
    buffer.TakeDamage();
    CheckRules(buffer);
  }
  return 0;
}

// Drives the editor model with a string of keys, as the caller would type
// them: refused keys are skipped, prefixes read the following key, and a
// picker takes the next key as its choice (a letter A..P, or for the
// special picker the character itself). An extended key is written as a
// NUL and its scan code.
#pragma once

#include <string_view>

#include "wall/edit/edit_actions.h"

namespace murivane::wall::testing {

// A control key as a character of a key string.
inline char CtrlKey(char letter) { return static_cast<char>(Ctrl(letter)); }

inline void RunKeys(EditBuffer& buffer, std::string_view keys,
                    const CommandKeys& commands = {}) {
  std::size_t at = 0;
  auto byte = [&]() -> std::uint8_t {
    return at < keys.size() ? static_cast<std::uint8_t>(keys[at++]) : 0;
  };
  auto next = [&]() -> doorkit::Key {
    const std::uint8_t b = byte();
    return b == 0 ? doorkit::Key::Scan(byte()) : doorkit::Key::Char(b);
  };
  const std::string accepted = AcceptedEditKeys(commands);
  while (at < keys.size() && buffer.state().outcome == EditOutcome::kEditing) {
    const doorkit::Key k = next();
    if (!k.extended &&
        accepted.find(static_cast<char>(k.code)) == std::string::npos)
      continue;
    EditKey key = MapEditKey(k, buffer.state().keypadMode, commands, next);
    if (CarryOut(buffer, key)) continue;
    if (key.action == EditAction::kPickForeground)
      buffer.PickForeground(byte() - 'A');
    else if (key.action == EditAction::kPickBackground)
      buffer.PickBackground(byte() - 'A');
    else if (key.action == EditAction::kPickSpecial)
      buffer.Type(byte());
    buffer.PlaceCursor();
  }
}

}  // namespace murivane::wall::testing

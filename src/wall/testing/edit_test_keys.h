// Drives the editor model with a string of keys, as the caller would type
// them: refused keys are skipped, prefixes read the following key, and a
// picker takes the next key as its choice (a letter A..P, or for the
// special picker the character itself).
#pragma once

#include <string_view>

#include "wall/edit/edit_actions.h"

namespace murivane::wall::testing {

// A control key as a character of a key string.
inline char CtrlKey(char letter) { return static_cast<char>(Ctrl(letter)); }

inline void RunKeys(EditBuffer& buffer, std::string_view keys,
                    const CommandKeys& commands = {}) {
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t {
    return at < keys.size() ? static_cast<std::uint8_t>(keys[at++]) : 0;
  };
  const std::string accepted = AcceptedEditKeys(commands);
  while (at < keys.size() && buffer.state().outcome == EditOutcome::kEditing) {
    std::uint8_t k = next();
    if (accepted.find(static_cast<char>(k)) == std::string::npos) continue;
    EditKey key = MapEditKey(k, buffer.state().keypadMode, commands, next);
    if (CarryOut(buffer, key)) continue;
    if (key.action == EditAction::kPickForeground)
      buffer.PickForeground(next() - 'A');
    else if (key.action == EditAction::kPickBackground)
      buffer.PickBackground(next() - 'A');
    else if (key.action == EditAction::kPickSpecial)
      buffer.Type(next());
    buffer.PlaceCursor();
  }
}

}  // namespace murivane::wall::testing

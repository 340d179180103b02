// The graffiti editor's key maps: which keys the full-screen editor accepts
// and how a key (with the second key of a prefix) becomes an editing
// action. Kept apart from the screen so that the maps are plain tables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "doorkit/key.h"

namespace murivane::wall {

enum class EditAction : std::uint8_t {
  kType,  // any other accepted character: type it
  kUp,
  kDown,
  kLeft,
  kRight,
  kWordLeft,
  kWordRight,
  kToggleInsert,
  kDelete,
  kHome,
  kEnd,
  kPageUp,    // no effect
  kPageDown,  // no effect
  kTopOfText,
  kEndOfText,
  kNoEffect,
  kInvalid,  // unknown extended key or prefix combination: a beep
  kBackspace,
  kEnter,
  kToggleKeypad,
  kDeleteWord,
  kDeleteLine,
  kFinish,
  kAskThrowAway,
  kPickForeground,
  kPickBackground,
  kPickSpecial,
};

// The caller's own command keys (from the user record), tested in this
// order.
struct CommandKeys {
  std::uint8_t fore = '~';
  std::uint8_t back = '|';
  std::uint8_t special = '\\';
};

// A decoded key: the action and the key value it came from (the scan code
// for an extended key, the second key after a prefix, zero when that was an
// extended key).
struct EditKey {
  EditAction action = EditAction::kInvalid;
  std::uint8_t key = 0;
  bool operator==(const EditKey&) const = default;
};

inline constexpr std::uint8_t Ctrl(char letter) {
  return static_cast<std::uint8_t>(letter - '@');
}

// The characters the full-screen editor reads, in the order they are
// offered to the key reader, which takes extended keys besides; every other
// character is refused with a beep before it reaches MapEditKey.
std::string AcceptedEditKeys(const CommandKeys& commands);

// The scan codes of the extended keys the full-screen editor reads; the key
// reader refuses every other extended key.
std::string AcceptedEditScans();

// Turns `key` into an action. `nextKey` reads the key that follows a
// prefix (Ctrl-Q, and keypad 5 while `keypadMode` is on). The command keys
// are characters: an extended key never opens a picker, whatever letter its
// scan code is.
EditKey MapEditKey(doorkit::Key key, bool keypadMode,
                   const CommandKeys& commands,
                   const std::function<doorkit::Key()>& nextKey);

}  // namespace murivane::wall

// The sysop's terminal keys as the PC keyboard gave them. The terminal
// library decodes the key sequences; this table turns its key codes into
// a character, or a zero followed by the scan code of an extended key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace murivane::doorkit {

// Key sequences the console teaches the terminal library besides those of
// the terminal's description, with the key code each gives (the Ctrl forms
// get codes above every code the library uses).
struct ExtraKeySequence {
  std::string_view sequence;
  int keyCode;
};
std::span<const ExtraKeySequence> ExtraKeySequences();

// The PC bytes of one key read from the terminal: `isKeyCode` tells a
// terminal library key code (arrows, function keys, the codes above) from
// a character (Unicode). Empty for keys the PC keyboard did not have.
std::string PcKeyBytes(bool isKeyCode, std::uint32_t value);

}  // namespace murivane::doorkit

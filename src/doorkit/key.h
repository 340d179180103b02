// One key as the door reads it: a character, or an extended key of the PC
// keyboard (a cursor, editing or function key) named by its scan code
// (scan_codes.h). The PC and the sysop's console give an extended key as a
// zero byte and its scan code; a caller's terminal as an escape sequence.
// Both arrive here as one key, so that a screen that reads characters is
// never handed half of an extended key, and a caller's NUL stays a
// character.
#pragma once

#include <cstdint>

namespace murivane::doorkit {

struct Key {
  std::uint8_t code = 0;  // the character, or the scan code
  bool extended = false;

  static constexpr Key Char(std::uint8_t c) { return {c, false}; }
  static constexpr Key Scan(std::uint8_t scan) { return {scan, true}; }
  constexpr bool Is(std::uint8_t c) const { return !extended && code == c; }
  constexpr bool IsScan(std::uint8_t scan) const {
    return extended && code == scan;
  }
  constexpr bool operator==(const Key&) const = default;
};

}  // namespace murivane::doorkit

// Text from outside (drop files, data files, packets, typed keys) on its
// way to a terminal or a bulletin.
//
// In code page 437 most bytes below 0x20 are screen glyphs (arrows, card
// suits, the pilcrow) that posts use as special characters. A few are acted
// on by an ANSI terminal instead of being shown: NUL, BEL, BS, TAB, LF, VT,
// FF, CR, ESC and DEL. These are the terminal controls; only a program's own
// sequences may carry them, and in text they are shown as blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace murivane::base {

constexpr bool IsTerminalControl(std::uint8_t c) {
  return c == 0 || (c >= 7 && c <= 13) || c == 27 || c == 127;
}

// Every terminal control of `text` replaced by a blank; the length stays.
void BlankTerminalControls(std::string& text);
std::string WithoutTerminalControls(std::string_view text);

}  // namespace murivane::base

// Checks that the only terminal controls a caller's line or a bulletin
// carries are the program's own sequences and line ends.
#pragma once

#include <cstdint>
#include <regex>
#include <string>

#include "base/terminal_text.h"

namespace murivane {

// The door's own sequences: colours, cursor moves, clears.
inline constexpr const char* kDoorSequences = "\x1b\\[[0-9;]*[mHJK]";
// The ANSI bulletin's: full colour sequences, the clear and home.
inline constexpr const char* kBulletinSequences =
    "\x1b\\[(0;(1;)?4[0-7];3[0-7]m|2J|H)";

// What was sent without the program's own sequences (`own`, a pattern) has
// no terminal controls but CR LF line ends.
inline bool OnlyOwnControls(const std::string& bytes,
                            const char* own = nullptr) {
  std::string rest =
      own != nullptr ? std::regex_replace(bytes, std::regex(own), "") : bytes;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    auto c = static_cast<std::uint8_t>(rest[i]);
    bool lineEnd = (c == '\r' && i + 1 < rest.size() && rest[i + 1] == '\n') ||
                   (c == '\n' && i > 0 && rest[i - 1] == '\r');
    if (base::IsTerminalControl(c) && !lineEnd) return false;
  }
  return true;
}

}  // namespace murivane

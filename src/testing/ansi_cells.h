// Test helper: an ANSI bulletin read the way a PC terminal shows it, as rows
// of characters each with the colours in effect when it was written. Knows
// SGR (0 reset, 1 bright, 30-37 and 40-47 in the ANSI colour order) and
// skips any other CSI sequence; every other byte, control bytes included,
// is one character. Rows end at CR LF.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace murivane::testing {

struct AnsiCell {
  std::uint8_t byte = 0;
  int fore = 7;  // PC colour numbers
  int back = 0;
};

using AnsiRow = std::vector<AnsiCell>;

std::vector<AnsiRow> AnsiRows(std::string_view bytes);

}  // namespace murivane::testing

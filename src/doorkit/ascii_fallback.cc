#include "doorkit/ascii_fallback.h"

#include <array>

namespace murivane::doorkit {
namespace {

struct Range {
  std::uint8_t first;
  std::uint8_t last;
  char sentAs;
};

constexpr std::array<Range, 19> kFallback = {{
    {0x10, 0x10, '>'}, {0xAF, 0xAF, '>'}, {0x11, 0x11, '<'}, {0xAE, 0xAE, '<'},
    {0x18, 0x18, '^'}, {0x1E, 0x1E, '^'}, {0x19, 0x19, 'v'}, {0x1F, 0x1F, 'v'},
    {0xB3, 0xB3, '|'}, {0xBA, 0xBA, '|'}, {0xDD, 0xDE, '|'}, {0xB4, 0xB9, '+'},
    {0xBB, 0xC3, '+'}, {0xC5, 0xCC, '+'}, {0xCE, 0xDB, '+'}, {0xC4, 0xC4, '-'},
    {0xCD, 0xCD, '-'}, {0xDC, 0xDC, '-'}, {0xDF, 0xDF, '-'},
}};

}  // namespace

std::uint8_t AsciiFallback(std::uint8_t c) {
  for (const auto& r : kFallback)
    if (c >= r.first && c <= r.last) return static_cast<std::uint8_t>(r.sentAs);
  return c;
}

}  // namespace murivane::doorkit

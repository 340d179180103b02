#include "doorkit/ansi.h"

#include <array>

namespace murivane::doorkit::ansi {
namespace {

// PC colour order is black, blue, green, cyan, red, magenta, brown, grey;
// ANSI order is black, red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<int, 8> kAnsiIndex = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

int ForeCode(int c) { return 30 + kAnsiIndex[static_cast<unsigned>(c) % 8]; }

int BackCode(int c) { return 40 + kAnsiIndex[static_cast<unsigned>(c) % 8]; }

int ColourOfForeCode(int code) {
  for (int c = 0; c < 8; ++c)
    if (ForeCode(c) == code) return c;
  return -1;
}

int ColourOfBackCode(int code) {
  for (int c = 0; c < 8; ++c)
    if (BackCode(c) == code) return c;
  return -1;
}

std::string ColourSequence(bool blink, bool bold, int backCode, int foreCode) {
  std::string s = "\x1b[0;";
  if (blink) s += "5;";
  if (bold) s += "1;";
  s += std::to_string(backCode);
  s += ';';
  s += std::to_string(foreCode);
  s += 'm';
  return s;
}

std::string AttributeChange(const std::optional<Attribute>& from,
                            const Attribute& to) {
  if (from == to) return {};
  if (!from || (from->bold && !to.bold) || (from->blink && !to.blink))
    return ColourSequence(to.blink, to.bold, to.backCode, to.foreCode);
  std::string s = "\x1b[";
  auto add = [&s](int code) {
    if (s.size() > 2) s += ';';
    s += std::to_string(code);
  };
  if (to.blink && !from->blink) add(5);
  if (to.bold && !from->bold) add(1);
  if (to.backCode != from->backCode) add(to.backCode);
  if (to.foreCode != from->foreCode) add(to.foreCode);
  s += 'm';
  return s;
}

std::string CursorSequence(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace murivane::doorkit::ansi

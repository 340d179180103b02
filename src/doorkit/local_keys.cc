#include "doorkit/local_keys.h"

#include <curses.h>

#include <array>
#include <optional>

#include "base/cp437.h"
#include "doorkit/scan_codes.h"

namespace murivane::doorkit {
namespace {

constexpr int kOwnKey = KEY_MAX + 1;

// Sequences that terminal descriptions often leave out: the cursor keys in
// the terminal's normal mode (many terminals ignore the switch to the
// keypad mode the descriptions assume), the Home and End forms of other
// terminals, and the Ctrl forms, with a modifier parameter (xterm and its
// followers) or in rxvt's own forms.
constexpr std::array<ExtraKeySequence, 26> kExtraSequences{{
    {"\x1b[A", KEY_UP},         {"\x1b[B", KEY_DOWN},
    {"\x1b[C", KEY_RIGHT},      {"\x1b[D", KEY_LEFT},
    {"\x1b[H", KEY_HOME},       {"\x1b[F", KEY_END},
    {"\x1bOA", KEY_UP},         {"\x1bOB", KEY_DOWN},
    {"\x1bOC", KEY_RIGHT},      {"\x1bOD", KEY_LEFT},
    {"\x1bOH", KEY_HOME},       {"\x1bOF", KEY_END},
    {"\x1b[1~", KEY_HOME},      {"\x1b[4~", KEY_END},
    {"\x1b[7~", KEY_HOME},      {"\x1b[8~", KEY_END},
    {"\x1b[1;5D", kOwnKey + 0}, {"\x1b[1;5C", kOwnKey + 1},
    {"\x1b[1;5H", kOwnKey + 2}, {"\x1b[1;5F", kOwnKey + 3},
    {"\x1b[5;5~", kOwnKey + 4}, {"\x1b[6;5~", kOwnKey + 5},
    {"\x1bOd", kOwnKey + 0},    {"\x1bOc", kOwnKey + 1},
    {"\x1b[5^", kOwnKey + 4},   {"\x1b[6^", kOwnKey + 5},
}};

struct ExtendedKey {
  int keyCode;
  std::uint8_t scan;
};

constexpr std::array<ExtendedKey, 31> kExtendedKeys{{
    {KEY_UP, scan::kUp},
    {KEY_DOWN, scan::kDown},
    {KEY_LEFT, scan::kLeft},
    {KEY_RIGHT, scan::kRight},
    {KEY_HOME, scan::kHome},
    {KEY_END, scan::kEnd},
    {KEY_IC, scan::kIns},
    {KEY_DC, scan::kDel},
    {KEY_PPAGE, scan::kPgUp},
    {KEY_NPAGE, scan::kPgDn},
    // The keypad with num lock off.
    {KEY_A1, scan::kHome},
    {KEY_A3, scan::kPgUp},
    {KEY_C1, scan::kEnd},
    {KEY_C3, scan::kPgDn},
    {KEY_F(1), scan::kF1},
    {KEY_F(2), scan::kF2},
    {KEY_F(3), scan::kF3},
    {KEY_F(4), scan::kF4},
    {KEY_F(5), scan::kF5},
    {KEY_F(6), scan::kF6},
    {KEY_F(7), scan::kF7},
    {KEY_F(8), scan::kF8},
    {KEY_F(9), scan::kF9},
    {KEY_F(10), scan::kF10},
    {kOwnKey + 0, scan::kCtrlLeft},
    {kOwnKey + 1, scan::kCtrlRight},
    {kOwnKey + 2, scan::kCtrlHome},
    {kOwnKey + 3, scan::kCtrlEnd},
    {kOwnKey + 4, scan::kCtrlPgUp},
    {kOwnKey + 5, scan::kCtrlPgDn},
    {KEY_BTAB, scan::kShiftTab},
}};

struct PlainKey {
  int keyCode;
  char byte;
};

constexpr std::array<PlainKey, 2> kPlainKeys{{
    {KEY_BACKSPACE, '\b'},
    {KEY_ENTER, '\r'},
}};

std::string Extended(std::uint8_t scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

}  // namespace

std::span<const ExtraKeySequence> ExtraKeySequences() {
  return kExtraSequences;
}

std::string PcKeyBytes(bool isKeyCode, std::uint32_t value) {
  if (isKeyCode) {
    for (const ExtendedKey& k : kExtendedKeys)
      if (static_cast<std::uint32_t>(k.keyCode) == value)
        return Extended(k.scan);
    for (const PlainKey& k : kPlainKeys)
      if (static_cast<std::uint32_t>(k.keyCode) == value)
        return std::string(1, k.byte);
    return {};
  }
  // A zero alone would start an extended key and swallow the next one.
  if (value == 0) return {};
  // Terminals send DEL for the Backspace key; the PC sent BS.
  if (value == 0x7F) return "\b";
  if (value < 0x80) return std::string(1, static_cast<char>(value));
  if (std::optional<std::uint8_t> b =
          base::UnicodeToCp437(static_cast<char32_t>(value)))
    return std::string(1, static_cast<char>(*b));
  return {};
}

}  // namespace murivane::doorkit

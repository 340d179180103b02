#include "wall/edit/edit_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/scan_codes.h"
#include "wall/testing/edit_test_keys.h"

namespace murivane::wall {
namespace {

using A = EditAction;
using testing::CtrlKey;
namespace scan = doorkit::scan;

// Maps the first key of `keys` (a NUL and a scan code for an extended
// key); prefixes read the rest.
EditKey Map(const std::string& keys, bool keypad,
            const CommandKeys& commands = {}) {
  std::size_t at = 0;
  auto next = [&]() -> doorkit::Key {
    if (at >= keys.size()) return doorkit::Key::Char(0xEE);
    const auto b = static_cast<std::uint8_t>(keys[at++]);
    if (b != 0) return doorkit::Key::Char(b);
    return doorkit::Key::Scan(static_cast<std::uint8_t>(keys.at(at++)));
  };
  const doorkit::Key first = next();
  return MapEditKey(first, keypad, commands, next);
}

std::string Ext(std::uint8_t code) { return std::string(1, '\0') + char(code); }
std::string Q(char letter) {
  return std::string{char(CtrlKey('Q')), char(CtrlKey(letter))};
}

TEST(EditKeys, MapsEveryTableAndPrefix) {
  struct Case {
    std::string keys;
    bool keypad;
    A action;
  };
  const Case cases[] = {
      {Ext(scan::kUp), false, A::kUp},
      {Ext(scan::kDown), false, A::kDown},
      {Ext(scan::kLeft), false, A::kLeft},
      {Ext(scan::kRight), false, A::kRight},
      {Ext(scan::kCtrlLeft), false, A::kWordLeft},
      {Ext(scan::kCtrlRight), false, A::kWordRight},
      {Ext(scan::kIns), false, A::kToggleInsert},
      {Ext(scan::kDel), false, A::kDelete},
      {Ext(scan::kHome), false, A::kHome},
      {Ext(scan::kEnd), false, A::kEnd},
      {Ext(scan::kPgUp), false, A::kPageUp},
      {Ext(scan::kPgDn), false, A::kPageDown},
      {Ext(scan::kCtrlHome), false, A::kTopOfText},
      {Ext(scan::kCtrlEnd), false, A::kEndOfText},
      {Ext(scan::kCtrlPgUp), false, A::kNoEffect},
      {Ext(scan::kCtrlPgDn), false, A::kNoEffect},
      {Ext(scan::kF1), false, A::kInvalid},
      {"8", true, A::kUp},
      {"2", true, A::kDown},
      {"4", true, A::kLeft},
      {"6", true, A::kRight},
      {"0", true, A::kToggleInsert},
      {"/", true, A::kDelete},
      {"7", true, A::kHome},
      {"1", true, A::kEnd},
      {"9", true, A::kPageUp},
      {"3", true, A::kPageDown},
      {"54", true, A::kWordLeft},
      {"56", true, A::kWordRight},
      {"57", true, A::kTopOfText},
      {"51", true, A::kEndOfText},
      {"59", true, A::kNoEffect},
      {"53", true, A::kNoEffect},
      {"58", true, A::kInvalid},
      {"8", false, A::kType},
      {"5", false, A::kType},
      {"/", false, A::kType},
      {std::string(1, CtrlKey('E')), false, A::kUp},
      {std::string(1, CtrlKey('X')), false, A::kDown},
      {std::string(1, CtrlKey('S')), false, A::kLeft},
      {std::string(1, CtrlKey('D')), false, A::kRight},
      {std::string(1, CtrlKey('A')), false, A::kWordLeft},
      {std::string(1, CtrlKey('F')), false, A::kWordRight},
      {std::string(1, CtrlKey('V')), false, A::kToggleInsert},
      {std::string(1, CtrlKey('G')), false, A::kDelete},
      {std::string(1, CtrlKey('R')), false, A::kPageUp},
      {std::string(1, CtrlKey('C')), false, A::kPageDown},
      {Q('Q'), false, A::kHome},
      {Q('Z'), false, A::kEnd},
      {Q('S'), false, A::kTopOfText},
      {Q('D'), false, A::kEndOfText},
      {Q('R'), false, A::kNoEffect},
      {Q('C'), false, A::kNoEffect},
      {std::string{char(CtrlKey('Q')), 'q'}, false, A::kInvalid},
      {std::string{char(CtrlKey('Q')), 'Z'}, false, A::kInvalid},
      {std::string(1, CtrlKey('Q')) + Ext(scan::kEnd), false, A::kInvalid},
      {"5" + Ext(scan::kLeft), true, A::kInvalid},
      {"\b", false, A::kBackspace},
      {"\r", false, A::kEnter},
      {std::string(1, CtrlKey('N')), false, A::kToggleKeypad},
      {std::string(1, CtrlKey('T')), false, A::kDeleteWord},
      {std::string(1, CtrlKey('Y')), false, A::kDeleteLine},
      {std::string(1, CtrlKey('Z')), false, A::kFinish},
      {"\x1B", false, A::kAskThrowAway},
      {"a", false, A::kType},
      {"~", false, A::kPickForeground},
      {"|", false, A::kPickBackground},
      {"\\", false, A::kPickSpecial},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Map(c.keys, c.keypad).action, c.action)
        << "keys " << ::testing::PrintToString(c.keys) << " keypad "
        << c.keypad;
}

TEST(EditKeys, CommandKeysWinOnTheKeyValue) {
  // Command keys are characters: Up, whose scan code is an "H", moves up
  // whatever the caller's keys are, and H opens the picker.
  CommandKeys h{'H', '|', '\\'};
  EXPECT_EQ(Map(Ext(scan::kUp), false, h), (EditKey{A::kUp, scan::kUp}));
  EXPECT_EQ(Map("H", false, h), (EditKey{A::kPickForeground, 'H'}));
  CommandKeys order{'x', 'x', 'x'};
  EXPECT_EQ(Map("x", false, order).action, A::kPickForeground);
  CommandKeys keypadDigit{'~', '8', '\\'};
  EXPECT_EQ(Map("8", true, keypadDigit).action, A::kPickBackground);
  EXPECT_EQ(Map("~", false, {'#', '|', '\\'}).action, A::kType);
}

TEST(EditKeys, AcceptedSetRefusesBackquoteAndTilde) {
  const std::string plain = AcceptedEditKeys({'#', '|', '\\'});
  // A caller's NUL is no character; extended keys are taken besides.
  for (char refused : {'`', '~', char(0x9B), char(0xA9), char(0xAC),
                       char(CtrlKey('B')), char(0xDB), '\0'})
    EXPECT_EQ(plain.find(refused), std::string::npos) << int(refused);
  for (char taken : {' ', '}', '\r', '\b', char(0x80), char(0x9A), char(0xA0),
                     char(0xA8), char(0xAD), char(CtrlKey('N')), '\x1B'})
    EXPECT_NE(plain.find(taken), std::string::npos) << int(taken);
  // A caller's command key is accepted even when it is refused as text.
  EXPECT_NE(AcceptedEditKeys({}).find('~'), std::string::npos);
  EXPECT_EQ(plain.front(), ' ');
}

}  // namespace
}  // namespace murivane::wall

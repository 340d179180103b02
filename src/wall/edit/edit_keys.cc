#include "wall/edit/edit_keys.h"

#include <array>
#include <optional>

#include "doorkit/scan_codes.h"

namespace murivane::wall {
namespace {

namespace scan = doorkit::scan;
using A = EditAction;

struct KeyEntry {
  std::uint8_t key;
  EditAction action;
};

template <std::size_t N>
std::optional<EditAction> Look(const std::array<KeyEntry, N>& table,
                               std::uint8_t key) {
  for (const KeyEntry& e : table)
    if (e.key == key) return e.action;
  return std::nullopt;
}

// Extended keys, from the sysop's keyboard or the caller's terminal, by scan
// code.
constexpr std::array<KeyEntry, 16> kExtended{{
    {scan::kUp, A::kUp},
    {scan::kDown, A::kDown},
    {scan::kLeft, A::kLeft},
    {scan::kRight, A::kRight},
    {scan::kCtrlLeft, A::kWordLeft},
    {scan::kCtrlRight, A::kWordRight},
    {scan::kIns, A::kToggleInsert},
    {scan::kDel, A::kDelete},
    {scan::kHome, A::kHome},
    {scan::kEnd, A::kEnd},
    {scan::kPgUp, A::kPageUp},
    {scan::kPgDn, A::kPageDown},
    {scan::kCtrlHome, A::kTopOfText},
    {scan::kCtrlEnd, A::kEndOfText},
    {scan::kCtrlPgUp, A::kNoEffect},
    {scan::kCtrlPgDn, A::kNoEffect},
}};

// Digits while keypadMode is on; 5 is the prefix of the second table.
constexpr std::array<KeyEntry, 10> kKeypad{{
    {'8', A::kUp},
    {'2', A::kDown},
    {'4', A::kLeft},
    {'6', A::kRight},
    {'0', A::kToggleInsert},
    {'/', A::kDelete},
    {'7', A::kHome},
    {'1', A::kEnd},
    {'9', A::kPageUp},
    {'3', A::kPageDown},
}};

constexpr std::array<KeyEntry, 6> kKeypadFive{{
    {'4', A::kWordLeft},
    {'6', A::kWordRight},
    {'7', A::kTopOfText},
    {'1', A::kEndOfText},
    {'9', A::kNoEffect},
    {'3', A::kNoEffect},
}};

constexpr std::array<KeyEntry, 10> kControl{{
    {Ctrl('E'), A::kUp},
    {Ctrl('X'), A::kDown},
    {Ctrl('S'), A::kLeft},
    {Ctrl('D'), A::kRight},
    {Ctrl('A'), A::kWordLeft},
    {Ctrl('F'), A::kWordRight},
    {Ctrl('V'), A::kToggleInsert},
    {Ctrl('G'), A::kDelete},
    {Ctrl('R'), A::kPageUp},
    {Ctrl('C'), A::kPageDown},
}};

// The second key after Ctrl-Q, compared as the control code itself.
constexpr std::array<KeyEntry, 6> kCtrlQ{{
    {Ctrl('Q'), A::kHome},
    {Ctrl('Z'), A::kEnd},
    {Ctrl('S'), A::kTopOfText},
    {Ctrl('D'), A::kEndOfText},
    {Ctrl('R'), A::kNoEffect},
    {Ctrl('C'), A::kNoEffect},
}};

// Keys that reach the editing table when no map above claimed them.
constexpr std::array<KeyEntry, 7> kEditing{{
    {'\b', A::kBackspace},
    {'\r', A::kEnter},
    {Ctrl('N'), A::kToggleKeypad},
    {Ctrl('T'), A::kDeleteWord},
    {Ctrl('Y'), A::kDeleteLine},
    {Ctrl('Z'), A::kFinish},
    {0x1B, A::kAskThrowAway},
}};

// The second key of a prefix, looked up in `table`; an extended key there
// is no second key the table knows.
template <std::size_t N>
EditKey SecondKey(const std::array<KeyEntry, N>& table,
                  const std::function<doorkit::Key()>& nextKey) {
  const doorkit::Key second = nextKey();
  if (second.extended) return EditKey{A::kInvalid, 0};
  return EditKey{Look(table, second.code).value_or(A::kInvalid), second.code};
}

// Steps 1 to 3: the prefix and table maps. No value: not claimed.
std::optional<EditKey> MapPrefixesAndTables(
    std::uint8_t key, bool keypadMode,
    const std::function<doorkit::Key()>& nextKey) {
  if (keypadMode && key == '5') return SecondKey(kKeypadFive, nextKey);
  if (keypadMode)
    if (auto action = Look(kKeypad, key)) return EditKey{*action, key};
  if (key == Ctrl('Q')) return SecondKey(kCtrlQ, nextKey);
  if (auto action = Look(kControl, key)) return EditKey{*action, key};
  return std::nullopt;
}

}  // namespace

std::string AcceptedEditKeys(const CommandKeys& commands) {
  std::string keys;
  for (int c = 0x20; c <= 0x7E; ++c)
    if (c != '`' && c != '~') keys += static_cast<char>(c);
  keys += "\r\b";
  for (int c = 0x80; c <= 0x9A; ++c) keys += static_cast<char>(c);
  for (int c = 0xA0; c <= 0xA8; ++c) keys += static_cast<char>(c);
  keys += static_cast<char>(0xAD);
  for (char letter : std::string_view("EXSDAFVGQRCYZTN"))
    keys += static_cast<char>(Ctrl(letter));
  keys += '\x1B';
  keys += static_cast<char>(commands.fore);
  keys += static_cast<char>(commands.back);
  keys += static_cast<char>(commands.special);
  return keys;
}

std::string AcceptedEditScans() {
  std::string scans;
  for (const KeyEntry& e : kExtended) scans += static_cast<char>(e.key);
  return scans;
}

EditKey MapEditKey(doorkit::Key key, bool keypadMode,
                   const CommandKeys& commands,
                   const std::function<doorkit::Key()>& nextKey) {
  if (key.extended)
    return {Look(kExtended, key.code).value_or(A::kInvalid), key.code};
  std::optional<EditKey> mapped =
      MapPrefixesAndTables(key.code, keypadMode, nextKey);
  std::uint8_t value = mapped ? mapped->key : key.code;
  // The command keys win over whatever the key would otherwise do.
  if (value == commands.fore) return {A::kPickForeground, value};
  if (value == commands.back) return {A::kPickBackground, value};
  if (value == commands.special) return {A::kPickSpecial, value};
  if (mapped) return *mapped;
  return {Look(kEditing, key.code).value_or(A::kType), key.code};
}

}  // namespace murivane::wall

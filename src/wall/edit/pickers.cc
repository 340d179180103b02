#include "wall/edit/pickers.h"

#include <algorithm>
#include <string>

namespace murivane::wall {
namespace {

constexpr int kMenuFore = 5;  // Magenta
constexpr int kMenuBack = 0;  // Black
constexpr int kLightGray = 7;
constexpr int kCyan = 3;
constexpr int kWhite = 15;
constexpr char kEscape = '\x1B';
constexpr std::string_view kBlocks = "\xDB\xDB";
constexpr std::string_view kColourKeys = "ABCDEFGHIJKLMNOP";

std::size_t Count(int n) { return static_cast<std::size_t>(n); }

// Where a full-screen menu goes: below the cursor line while it is in the
// upper part of the text, above it further down; the rows from `firstSaved`
// to `lastUsed` (relative to the title row) are its area.
struct MenuShape {
  std::string_view title;
  int promptColumn;  // just after the title
  int rowsAbove;     // title row above the cursor line in the lower part
  int lastUsed;      // last row of the area below the title
};

constexpr MenuShape kForegroundMenu{"Choose a color -", 18, 5, 4};
constexpr MenuShape kBackgroundMenu{"Choose a background -", 23, 4, 3};
constexpr MenuShape kSpecialMenu{"Choose a character -", 22, 7, 6};

// A long text (top row 2) has no free rows below it: the menu covers text
// and gives it back. A short one leaves free rows under the text.
bool CoversText(const EditorState& s) { return s.top <= 2; }

int TitleRow(const MenuShape& shape, const EditorState& s) {
  if (!CoversText(s)) return s.maxLines + 7;
  if (s.row <= 14) return s.top + s.row + 2;
  return s.top + s.row - shape.rowsAbove;
}

// The last row of a menu's area; the status rows at the bottom of the
// screen are never part of it.
int LastRow(doorkit::DoorKit& kit, const MenuShape& shape, int y) {
  return std::min(y + shape.lastUsed,
                  doorkit::kScreenRows - kit.session().statusRows);
}

void ClearRows(doorkit::DoorKit& kit, int first, int last) {
  for (int r = first; r <= last; ++r) {
    kit.MoveCursor(1, r);
    kit.ClearToEnd();
  }
}

// Puts the menu's area aside and shows its title; returns the title row.
int OpenMenu(doorkit::DoorKit& kit, const MenuShape& shape,
             const EditorState& s) {
  kit.SetColours(kMenuFore, kMenuBack);
  const int y = TitleRow(shape, s);
  if (CoversText(s)) {
    kit.SaveRegion(1, y - 1, doorkit::kScreenColumns, LastRow(kit, shape, y));
    ClearRows(kit, y - 1, LastRow(kit, shape, y));
  }
  kit.MoveCursor(1, y);
  kit.ShowLine(shape.title);
  return y;
}

std::uint8_t ReadChoice(doorkit::DoorKit& kit, const MenuShape& shape, int y,
                        std::string_view keys) {
  kit.MoveCursor(shape.promptColumn, y);
  std::string allowed(keys);
  allowed += kEscape;
  return kit.GetKeyFrom(allowed, true);
}

void CloseMenu(doorkit::DoorKit& kit, const MenuShape& shape,
               const EditorState& s, int y) {
  if (CoversText(s))
    kit.RestoreRegion();
  else
    ClearRows(kit, y, LastRow(kit, shape, y));
}

// "X -> " and two blocks in colour i; Black's letter is shown in LightGray
// so that it can be read.
void ShowColourEntry(doorkit::DoorKit& kit, int i, int column, int row) {
  kit.MoveCursor(column, row);
  kit.SetFore(i == 0 ? kLightGray : i);
  kit.ShowText(doorkit::CharText(static_cast<std::uint8_t>('A' + i)) + " -> ");
  kit.SetFore(i);
  kit.ShowText(kBlocks);
}

std::optional<int> ChooseColour(doorkit::DoorKit& kit, const EditorState& s,
                                const MenuShape& shape, int count) {
  const int y = OpenMenu(kit, shape, s);
  for (int i = 0; i < count; ++i)
    ShowColourEntry(kit, i, (i % 8) * 10 + 2, y + 2 + i / 8);
  const std::uint8_t key =
      ReadChoice(kit, shape, y, kColourKeys.substr(0, Count(count)));
  CloseMenu(kit, shape, s, y);
  if (key == kEscape) return std::nullopt;
  return key - 'A';
}

void LineEnds(doorkit::DoorKit& kit, int n) {
  for (int i = 0; i < n; ++i) kit.ShowLine("");
}

std::optional<int> ChooseColourLine(doorkit::DoorKit& kit, int count,
                                    std::string_view prompt) {
  LineEnds(kit, 2);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % 4 == 0) LineEnds(kit, 1);
    kit.MoveCursor((i % 4) * 20 + 2, kit.CursorRow());
    kit.ShowText(doorkit::CharText(static_cast<std::uint8_t>('A' + i)) + " - " +
                 std::string(kColourNames[Count(i)]));
  }
  LineEnds(kit, 2);
  kit.ShowText(prompt);
  std::string allowed(kColourKeys.substr(0, Count(count)));
  allowed += kEscape;
  const std::uint8_t key = kit.GetKeyFrom(allowed, true);
  LineEnds(kit, 2);
  if (key == kEscape) return std::nullopt;
  return key - 'A';
}

}  // namespace

std::optional<int> ChooseForeground(doorkit::DoorKit& kit,
                                    const EditorState& state) {
  return ChooseColour(kit, state, kForegroundMenu, 16);
}

std::optional<int> ChooseBackground(doorkit::DoorKit& kit,
                                    const EditorState& state) {
  return ChooseColour(kit, state, kBackgroundMenu, 8);
}

std::optional<std::uint8_t> ChooseSpecial(doorkit::DoorKit& kit,
                                          const EditorState& state) {
  const int y = OpenMenu(kit, kSpecialMenu, state);
  for (std::size_t i = 0; i < kSpecialKeys.size(); ++i) {
    const int n = static_cast<int>(i);
    kit.MoveCursor((n % 8) * 10 + 2, y + 2 + n / 8);
    kit.SetFore(kCyan);
    kit.ShowText(std::string(1, kSpecialKeys[i]) + " -> ");
    kit.SetFore(kWhite);
    kit.ShowText(std::string(1, kSpecialCharacters[i]));
  }
  const std::uint8_t key = ReadChoice(kit, kSpecialMenu, y, kSpecialKeys);
  CloseMenu(kit, kSpecialMenu, state, y);
  if (key == kEscape) return std::nullopt;
  return static_cast<std::uint8_t>(
      kSpecialCharacters[kSpecialKeys.find(static_cast<char>(key))]);
}

std::optional<int> ChooseForegroundLine(doorkit::DoorKit& kit) {
  return ChooseColourLine(kit, 16, "Choose a Color - ");
}

std::optional<int> ChooseBackgroundLine(doorkit::DoorKit& kit) {
  return ChooseColourLine(kit, 8, "Choose a background - ");
}

std::optional<std::uint8_t> ChooseSpecialLine(doorkit::DoorKit& kit) {
  LineEnds(kit, 2);
  for (std::size_t i = 0; i < kSpecialLineKeys.size(); ++i) {
    kit.ShowText(std::string("   ") + kSpecialLineKeys[i] + " -> " +
                 kSpecialLineCharacters[i]);
    if (i % 8 == 7) LineEnds(kit, 1);
  }
  LineEnds(kit, 1);
  kit.ShowText("Choose a character - ");
  std::string allowed(kSpecialLineKeys);
  allowed += kEscape;
  const std::uint8_t key = kit.GetKeyFrom(allowed, true);
  LineEnds(kit, 2);
  if (key == kEscape) return std::nullopt;
  return static_cast<std::uint8_t>(
      kSpecialLineCharacters[kSpecialLineKeys.find(static_cast<char>(key))]);
}

}  // namespace murivane::wall

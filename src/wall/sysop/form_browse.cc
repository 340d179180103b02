#include "wall/sysop/form_browse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "wall/screen/colours.h"

namespace murivane::wall {

int Moved(Move move, int value, int first, int last) {
  switch (move) {
    case Move::kNext:
      return value >= last ? first : value + 1;
    case Move::kPrevious:
      return value <= first ? last : value - 1;
    case Move::kFirst:
      return first;
    case Move::kLast:
      return last;
  }
  return value;
}

std::string ScansOf(std::span<const KeyMove> arrows) {
  std::string scans;
  for (const KeyMove& k : arrows) scans += static_cast<char>(k.scan);
  return scans;
}

std::optional<Move> MoveForKey(doorkit::Key key,
                               std::span<const KeyMove> arrows) {
  if (key.Is('.')) return Move::kNext;
  if (key.Is(',')) return Move::kPrevious;
  for (const KeyMove& k : arrows)
    if (key.IsScan(k.scan)) return k.move;
  return std::nullopt;
}

std::optional<int> WholeNumber(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      }))
    return std::nullopt;
  int value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::string_view YesNo(std::uint8_t flag) { return flag != 0 ? "Yes" : "No"; }

void ShowRule(doorkit::DoorKit& kit) {
  kit.SetFore(kWhite);
  kit.ShowText(std::string(79, '\xC4'));
}

void ShowFormHeading(doorkit::DoorKit& kit, int column, std::string_view prefix,
                     std::string_view title) {
  kit.SetColours(kLightRed, kBlack);
  kit.ClearScreen();
  kit.MoveCursor(column, 1);
  kit.ShowText(prefix);
  kit.SetFore(kLightGreen);
  kit.ShowLine(title);
  ShowRule(kit);
  kit.ShowLine("");
}

}  // namespace murivane::wall

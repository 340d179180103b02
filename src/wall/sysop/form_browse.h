// What the sysop's two form editors (users, posts) share: paging through a
// list with "." and ",", the arrow keys and a typed number, and the
// heading over the form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doorkit/door_kit.h"
#include "doorkit/scan_codes.h"

namespace murivane::wall {

enum class Move { kNext, kPrevious, kFirst, kLast };

// An extended key (its scan code) and the move it makes.
struct KeyMove {
  std::uint8_t scan;
  Move move;
};

// Paging: Up and Right for the next entry, Down and Left for the one
// before, Home and End for the first and the last.
inline constexpr KeyMove kBrowseArrows[] = {
    {doorkit::scan::kUp, Move::kNext},
    {doorkit::scan::kRight, Move::kNext},
    {doorkit::scan::kDown, Move::kPrevious},
    {doorkit::scan::kLeft, Move::kPrevious},
    {doorkit::scan::kHome, Move::kFirst},
    {doorkit::scan::kEnd, Move::kLast}};

// The scan codes of `arrows`, for the key reader, which refuses every
// other extended key.
std::string ScansOf(std::span<const KeyMove> arrows);

// The move of `key`: "." the next, "," the one before, an extended key
// the one `arrows` gives it. None for any other key.
std::optional<Move> MoveForKey(doorkit::Key key,
                               std::span<const KeyMove> arrows);

// Moves through first..last, going round at both ends.
int Moved(Move move, int value, int first, int last);

// A number of digits only; anything else is none.
std::optional<int> WholeNumber(std::string_view text);

std::string_view YesNo(std::uint8_t flag);

// The rule of 79 bars that frames a form.
void ShowRule(doorkit::DoorKit& kit);

// Clears the screen, shows "<prefix>" and the title (light green) at
// `column` of row 1, and the rule under it.
void ShowFormHeading(doorkit::DoorKit& kit, int column, std::string_view prefix,
                     std::string_view title);

}  // namespace murivane::wall

// A pop-up list on a form: names in a box at the form's right side, the
// current one lit, moved through with the arrows and closed with Enter.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "doorkit/door_kit.h"
#include "wall/sysop/form_browse.h"

namespace murivane::wall {

// Where the list stands: from (left, top) to the screen's right edge and
// row `bottom`.
struct ListPlace {
  int left;
  int top;
  int bottom;
};

// Shows `names` at `at` with entry `start` lit. Each move is kept at once
// (`choose`); Enter closes the list and gives the screen back.
void PopUpList(doorkit::DoorKit& kit, ListPlace at,
               std::span<const std::string_view> names,
               std::span<const KeyMove> arrows, int start,
               const std::function<void(int)>& choose);

}  // namespace murivane::wall

#include "wall/sysop/pop_up_list.h"

#include <algorithm>
#include <optional>
#include <string>

namespace murivane::wall {
namespace {

// Enter, "." and ",", and NUL, which comes before an extended key.
constexpr std::string_view kListKeys("\0\r.,", 4);

void ShowItem(doorkit::DoorKit& kit, ListPlace at, std::string_view name,
              int i) {
  kit.MoveCursor(at.left, at.top + i);
  kit.ShowText(" " + std::string(name));
}

}  // namespace

void PopUpList(doorkit::DoorKit& kit, ListPlace at,
               std::span<const std::string_view> names,
               std::span<const KeyMove> arrows, int start,
               const std::function<void(int)>& choose) {
  const int last = static_cast<int>(names.size()) - 1;
  kit.SaveRegion(at.left, at.top, doorkit::kScreenColumns, at.bottom);
  kit.SetColours(1, 7);
  for (int i = 0; i <= last; ++i)
    ShowItem(kit, at, names[static_cast<std::size_t>(i)], i);
  int value = std::clamp(start, 0, last);  // a damaged record may hold more
  for (;;) {
    kit.SetColours(7, 4);
    ShowItem(kit, at, names[static_cast<std::size_t>(value)], value);
    const std::uint8_t key = kit.GetKeyFrom(kListKeys, true);
    if (key == '\r') break;
    const std::optional<Move> move = MoveForKey(kit, key, arrows);
    if (!move) continue;
    kit.SetColours(1, 7);
    ShowItem(kit, at, names[static_cast<std::size_t>(value)], value);
    value = Moved(*move, value, 0, last);
    choose(value);
  }
  kit.RestoreRegion();
}

}  // namespace murivane::wall

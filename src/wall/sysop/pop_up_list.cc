#include "wall/sysop/pop_up_list.h"

#include <algorithm>
#include <optional>
#include <string>

namespace murivane::wall {
namespace {

// Enter, "." and ","; the list's arrows besides.
constexpr std::string_view kListKeys("\r.,");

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
  const std::string scans = ScansOf(arrows);
  int value = std::clamp(start, 0, last);  // a damaged record may hold more
  for (;;) {
    kit.SetColours(7, 4);
    ShowItem(kit, at, names[static_cast<std::size_t>(value)], value);
    const doorkit::Key key = kit.GetKeyOrExtended(kListKeys, true, scans);
    if (key.Is('\r')) break;
    const std::optional<Move> move = MoveForKey(key, arrows);
    if (!move) continue;
    kit.SetColours(1, 7);
    ShowItem(kit, at, names[static_cast<std::size_t>(value)], value);
    value = Moved(*move, value, 0, last);
    choose(value);
  }
  kit.RestoreRegion();
}

}  // namespace murivane::wall

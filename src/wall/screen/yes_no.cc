#include "wall/screen/yes_no.h"

#include <string>

namespace murivane::wall {

bool AskYesNo(doorkit::DoorKit& kit, int colour, std::string_view prompt,
              bool byDefault) {
  const bool boxed = kit.session().FullScreen();
  const int length = static_cast<int>(prompt.size());
  const int x1 = 38 - length / 2;
  const int x2 = x1 + length + 4;
  if (boxed) {
    const auto inner = static_cast<std::size_t>(x2 - x1 - 1);
    kit.SetColours(8, 7);
    kit.SaveRegion(x1, 12, x2, 14);
    kit.MoveCursor(x1, 12);
    kit.ShowText("\xDB" + std::string(inner, '\xDF') + "\xDB");
    kit.MoveCursor(x1, 13);
    kit.ShowText("\xDD" + std::string(inner, ' ') + "\xDE");
    kit.MoveCursor(x1, 14);
    kit.ShowText("\xDB" + std::string(inner, '\xDC') + "\xDB");
    kit.SetFore(colour);
    kit.MoveCursor(x1 + 3, 13);
  }
  kit.ShowText(prompt);
  const std::uint8_t key = kit.GetKeyFrom("YN \r", true);
  kit.ShowLine(doorkit::CharText(key));
  if (boxed) kit.RestoreRegion();
  return key == 'Y' || (byDefault && key != 'N');
}

}  // namespace murivane::wall

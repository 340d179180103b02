#include "wall/screen/coloured_text.h"

#include "store/records.h"

namespace murivane::wall {

void SetColourByte(doorkit::DoorKit& kit, std::uint8_t colour) {
  kit.SetColours(colour & 15, colour >> 4);
}

void ShowColouredText(doorkit::DoorKit& kit, std::string_view text,
                      std::string_view colours) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto colour = i < colours.size() ? static_cast<std::uint8_t>(colours[i])
                                     : store::kKeepColour;
    if (colour == store::kKeepColour) continue;
    if (i > run) kit.ShowText(text.substr(run, i - run));
    SetColourByte(kit, colour);
    run = i;
  }
  if (run < text.size()) kit.ShowText(text.substr(run));
}

}  // namespace murivane::wall

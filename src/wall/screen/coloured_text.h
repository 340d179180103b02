// Text with a colour byte for each character, as posts, signatures and BBS
// names hold it, on the caller's screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/door_kit.h"

namespace murivane::wall {

// Sets the kit's colours to a PC attribute byte (background in the high
// nibble).
void SetColourByte(doorkit::DoorKit& kit, std::uint8_t colour);

// Shows a coloured text without ending the line: a real colour byte sets
// the colours before its character, KeepColour goes on in the colour in
// effect.
void ShowColouredText(doorkit::DoorKit& kit, std::string_view text,
                      std::string_view colours);

}  // namespace murivane::wall

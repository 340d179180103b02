// The door's default opening screen: a screen region file (four bytes of
// corners, then character and attribute bytes row by row) holding a
// coloured title, drawn here from a small block font.
#pragma once

#include <cstdint>
#include <vector>

namespace murivane::tools {

// The bytes of OPENSCR.DAT: rows 1..22 of an 80-column screen.
std::vector<std::uint8_t> TitleScreen();

}  // namespace murivane::tools

// What a plain-ASCII caller is sent instead of the CP437 arrows and box
// characters: arrows become < > ^ v, vertical lines a bar, corners and
// crossings a plus sign, horizontal lines a minus sign. All other bytes go
// out unchanged.
#pragma once

#include <cstdint>

namespace murivane::doorkit {

std::uint8_t AsciiFallback(std::uint8_t c);

}  // namespace murivane::doorkit

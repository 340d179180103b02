// The sixteen PC text colours by number, and a piece of text in one of
// them, for the door's fixed screens.
#pragma once

#include <string_view>

#include "doorkit/door_kit.h"

namespace murivane::wall {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGray = 7;
inline constexpr int kDarkGray = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

// `text` in `fore` on `back`.
inline void Piece(doorkit::DoorKit& kit, int fore, int back,
                  std::string_view text) {
  kit.SetColours(fore, back);
  kit.ShowText(text);
}

// `text` in foreground `fore` on the background in effect.
inline void Piece(doorkit::DoorKit& kit, int fore, std::string_view text) {
  kit.SetFore(fore);
  kit.ShowText(text);
}

}  // namespace murivane::wall

// The colour and special-character menus of the graffiti editors. Each menu
// shows its choices, reads one key and returns the choice (nothing for
// ESC); the editor applies it to its buffer. The full-screen menus pop up
// near the cursor and give the screen back; the line-mode menus scroll with
// the text of a plain-text session.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "doorkit/door_kit.h"
#include "wall/edit/edit_buffer.h"

namespace murivane::wall {

// Colour names by colour number; the menus choose colour i with the letter
// 'A' + i (A..P foreground, A..H background).
inline constexpr std::array<std::string_view, 16> kColourNames = {
    "Black",    "Blue",         "Green",      "Cyan",
    "Red",      "Magenta",      "Brown",      "LightGray",
    "DarkGray", "LightBlue",    "LightGreen", "LightCyan",
    "LightRed", "LightMagenta", "Yellow",     "White"};

// The special characters (CP437) of the full-screen menu, chosen by the
// keys of kSpecialKeys, and of the line-mode menu, chosen by
// kSpecialLineKeys. The two menus differ.
inline constexpr std::string_view kSpecialKeys =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
inline constexpr std::string_view kSpecialCharacters =
    "\x14\x15\x18\x19\x1E\x1F\x80\x92\x9C\x9D\x9E\x9F\xA8\xAD\xAE\xAF"
    "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xE0\xE1\xE4\xE8\xEA\xED\xEE\xFB";
inline constexpr std::string_view kSpecialLineKeys = "ABCDEFGHIJKLMNOPQRSTUVWX";
inline constexpr std::string_view kSpecialLineCharacters =
    "\x10\x11\x14\x15\x18\x19\x1E\x1F\x9C\x9D\xAE\xAF"
    "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xE4\xE8\xEA\xED";

// The three full-screen menus. They read the cursor line, top and maxLines
// from `state` to place themselves. The colour menus return a colour number
// (0..15 foreground, 0..7 background), the special menu a character.
std::optional<int> ChooseForeground(doorkit::DoorKit& kit,
                                    const EditorState& state);
std::optional<int> ChooseBackground(doorkit::DoorKit& kit,
                                    const EditorState& state);
std::optional<std::uint8_t> ChooseSpecial(doorkit::DoorKit& kit,
                                          const EditorState& state);

// The line-mode menus, for sessions without cursor addressing. The line
// editor reprints its text after them.
std::optional<int> ChooseForegroundLine(doorkit::DoorKit& kit);
std::optional<int> ChooseBackgroundLine(doorkit::DoorKit& kit);
std::optional<std::uint8_t> ChooseSpecialLine(doorkit::DoorKit& kit);

}  // namespace murivane::wall

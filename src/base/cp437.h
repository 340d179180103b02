// IBM code page 437, the character set of every text in the data files and
// of what callers see. The table maps each byte to the Unicode character a
// PC screen shows for it (control bytes as their screen glyphs), so that a
// Linux terminal can show what a PC would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murivane::base {

char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte for a Unicode character, if the code page has one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// CP437 text as UTF-8, every byte shown as its screen glyph (0 as a blank).
std::string Cp437ToUtf8(std::string_view text);

// Appends the UTF-8 form of one Unicode character.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace murivane::base

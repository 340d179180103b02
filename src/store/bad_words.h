// The bad-word list (BadWord.TXT) and the filter applied to posts.
//
// BadWord.TXT is a text file, one entry per line:
//   - leading blanks are removed; an empty line or one starting with ';' is
//     a comment;
//   - the word is the text before the first blank, the replacement the text
//     after it without leading blanks (none when the line has no blank);
//   - the word is cut to 15 characters, the replacement to the word's length;
//   - both are kept upper-cased (a to z only).
// Lines end with LF or CR LF, are read up to 255 characters, and a DOS end-of-
// file mark (Ctrl-Z) ends the file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace murivane::store {

struct BadWordEntry {
  std::string word;         // string of 15, upper case
  std::string replacement;  // string of 15, never longer than word
  bool operator==(const BadWordEntry&) const = default;
};

std::optional<BadWordEntry> ParseBadWordLine(std::string_view line);
std::vector<BadWordEntry> ParseBadWords(std::string_view fileText);

// Returns a number in 0..bound-1; picks the filler symbols.
using RandomSource = std::function<unsigned(unsigned bound)>;

// The characters that stand in for a word that has no replacement.
inline constexpr std::string_view kFillerSymbols = "!@#$%&*";

// Replaces every occurrence of the list's words in the lines' text (letters
// matched regardless of case, also inside longer words), keeping each
// character's colour byte. The search goes on behind each replacement, so a
// replacement that holds its own word is not replaced again.
void FilterBadWords(std::span<PostLine> lines,
                    const std::vector<BadWordEntry>& list,
                    const RandomSource& random);

// A RandomSource seeded from the system's random device.
RandomSource SystemRandom();

}  // namespace murivane::store

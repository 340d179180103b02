// What makes a post the same post wherever it lies: on this wall, in a
// packet from another, or as it was before the sysop changed it. A post is
// its author's name, its anonymity, origin and date and its lines up to the
// last one with text; each line's characters and colour bytes, terminal
// control bytes taken as blanks (a merge stores them so), and the filler
// symbols that the bad-word filter puts in place of a word as one symbol
// (the filter draws them at random).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace murivane::store {

// `lines` up to the last one with text, terminal controls blanked.
std::vector<PostLine> ComparableLines(std::vector<PostLine> lines);

// The post as one number, the same on every machine and with every build
// (it is kept in Edits.Dat): FNV-1a, 64 bits, over the author's name with
// its terminal controls blanked, the anonymity (0 or 1), the date, the
// origin and the lines, given comparable, filler symbols as '*'.
std::uint64_t PostContentKey(std::string_view author, bool anonymous,
                             const StoredDate& date, const NetAddress& origin,
                             std::span<const PostLine> comparableLines);

}  // namespace murivane::store

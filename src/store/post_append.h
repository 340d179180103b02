// Appending a post's lines to a file of post lines (MsgTxt.Dat or its
// queued copy). The caller holds the file's resource, so line numbers taken
// from the file's size are the records where the lines land.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "store/records.h"
#include "store/shared_file.h"

namespace murivane::store {

// Appends `lines` behind the last whole record and returns the record
// numbers (from 1) of the first and the last. Lines beyond the 32767
// records that line numbers can address are refused with a run-time error
// rather than stored unreachable.
std::pair<std::int16_t, std::int16_t> AppendPostLines(
    SharedFile& file, std::span<const PostLine> lines);

}  // namespace murivane::store

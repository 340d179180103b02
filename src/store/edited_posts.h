// Edits.Dat: the posts the sysop changed (new lines, or anonymity switched),
// as they were before.
//
// A changed post keeps its place on the wall, but a copy of it as it was
// may still come from the network, long after Dupe.Dat has let go of its
// fingerprint; murlink IN knows such a copy by this file and does not take
// it for a new post.
//
//   EditEntry (20)   0 before u64 (store/post_content.h: the post's key
//                    before the change)  8 date  14 origin (of the post)
//
// Each change appends one record. Daily maintenance drops the records of
// posts no longer on the wall (no post of that date and origin is left).
#pragma once

#include <cstdint>

#include "store/records.h"

namespace murivane::store {

struct EditEntry {
  std::uint64_t before = 0;
  StoredDate date;
  NetAddress origin;
  bool operator==(const EditEntry&) const = default;
};

constexpr std::size_t kEditEntrySize = 20;

void Encode(const EditEntry& r, MutableBytes out);
void Decode(Bytes in, EditEntry& r);

template <>
inline constexpr std::size_t kRecordSize<EditEntry> = kEditEntrySize;

}  // namespace murivane::store

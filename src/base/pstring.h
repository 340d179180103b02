// Length-prefixed strings ("string of N"): one length byte 0..N followed by
// N character bytes (CP437). Bytes behind the length are ignored on reading
// and written as zeros. A length byte above N, found in a damaged file, is
// taken as N.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/le_codec.h"

namespace murivane::base {

// Bytes a string of `capacity` takes in a record.
constexpr std::size_t PStringSize(std::size_t capacity) { return capacity + 1; }

std::string GetPString(Bytes record, std::size_t at, std::size_t capacity);
// The same into an existing string, reusing its storage.
void AssignPString(std::string& out, Bytes record, std::size_t at,
                   std::size_t capacity);

// Writes `text` cut to `capacity` characters.
void PutPString(MutableBytes record, std::size_t at, std::size_t capacity,
                std::string_view text);

// `text` cut to `capacity` characters, as a field of that size holds it.
std::string CutTo(std::string_view text, std::size_t capacity);

}  // namespace murivane::base

// The editor model's own shorthand for its lines: the KeepColour byte as a
// character of a colour string, and a 1-based count or column as an index.
#pragma once

#include <cstddef>

#include "store/records.h"

namespace murivane::wall {

inline constexpr char kKeep = static_cast<char>(store::kKeepColour);

inline std::size_t Z(int n) { return static_cast<std::size_t>(n); }

}  // namespace murivane::wall

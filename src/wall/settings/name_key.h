// Names compared the way callers tell them apart: letters and digits only,
// upper-cased. "J.R. Smith", "jr smith" and "-JR-Smith-" are one name.
#pragma once

#include <string>
#include <string_view>

namespace murivane::wall {

std::string NameKey(std::string_view text);

}  // namespace murivane::wall

// Upper-casing the way DOS names, keywords and searches compare text: the
// ASCII letters only; every other byte, the CP437 letters among them, stays
// as it is.
#pragma once

#include <string>
#include <string_view>

namespace murivane::base {

std::string UpperCase(std::string_view text);

}  // namespace murivane::base

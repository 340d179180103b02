// Waiting for one of a set of keys, for the door's waits and the console
// forms alike.
#pragma once

#include <cctype>
#include <cstdint>
#include <string_view>

namespace murivane::doorkit {

// Whether `c` (upper-cased first when `upcase`) is in `allowed`, or
// `allowed` is empty.
inline bool Allowed(std::uint8_t& c, std::string_view allowed, bool upcase) {
  if (upcase) c = static_cast<std::uint8_t>(std::toupper(c));
  return allowed.empty() ||
         allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

// Reads keys with `getKey` until one is in `allowed` (any key when it is
// empty), upper-cased first when `upcase`; every other key is refused with
// `refuse` (a tone).
template <class GetKey, class Refuse>
std::uint8_t KeyFrom(std::string_view allowed, bool upcase, GetKey&& getKey,
                     Refuse&& refuse) {
  for (;;) {
    std::uint8_t c = getKey();
    if (Allowed(c, allowed, upcase)) return c;
    refuse();
  }
}

}  // namespace murivane::doorkit

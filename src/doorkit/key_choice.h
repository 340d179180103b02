// Waiting for one of a set of keys, for the door's waits and the console
// forms alike.
#pragma once

#include <cctype>
#include <cstdint>
#include <string_view>

namespace murivane::doorkit {

// Reads keys with `getKey` until one is in `allowed` (any key when it is
// empty), upper-cased first when `upcase`; every other key is refused with
// `refuse` (a tone).
template <class GetKey, class Refuse>
std::uint8_t KeyFrom(std::string_view allowed, bool upcase, GetKey&& getKey,
                     Refuse&& refuse) {
  for (;;) {
    std::uint8_t c = getKey();
    if (upcase) c = static_cast<std::uint8_t>(std::toupper(c));
    if (allowed.empty() ||
        allowed.find(static_cast<char>(c)) != std::string_view::npos)
      return c;
    refuse();
  }
}

}  // namespace murivane::doorkit

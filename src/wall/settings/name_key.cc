#include "wall/settings/name_key.h"

namespace murivane::wall {

// Only ASCII letters and digits count; CP437 letters and special
// characters are dropped like blanks.
std::string NameKey(std::string_view text) {
  std::string key;
  for (char ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) key += ch;
  }
  return key;
}

}  // namespace murivane::wall

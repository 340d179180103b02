#include "base/pstring.h"

#include <algorithm>

namespace murivane::base {

std::string GetPString(Bytes record, std::size_t at, std::size_t capacity) {
  std::size_t length = std::min<std::size_t>(record[at], capacity);
  const auto* first = reinterpret_cast<const char*>(record.data() + at + 1);
  return std::string(first, length);
}

void AssignPString(std::string& out, Bytes record, std::size_t at,
                   std::size_t capacity) {
  std::size_t length = std::min<std::size_t>(record[at], capacity);
  out.assign(reinterpret_cast<const char*>(record.data() + at + 1), length);
}

void PutPString(MutableBytes record, std::size_t at, std::size_t capacity,
                std::string_view text) {
  std::size_t length = std::min(text.size(), capacity);
  record[at] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < capacity; ++i)
    record[at + 1 + i] =
        i < length ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0};
}

std::string CutTo(std::string_view text, std::size_t capacity) {
  return std::string(text.substr(0, std::min(text.size(), capacity)));
}

}  // namespace murivane::base

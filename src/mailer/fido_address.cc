#include "mailer/fido_address.h"

namespace murivane::mailer {

std::int64_t NumberOf(std::string_view text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+'))
    negative = text[at++] == '-';
  std::int64_t value = 0;
  for (int digits = 0; at < text.size() && digits < 18; ++at, ++digits) {
    if (text[at] < '0' || text[at] > '9') break;
    value = value * 10 + (text[at] - '0');
  }
  return negative ? -value : value;
}

std::optional<FidoAddress> SplitAddress(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::size_t slash = text.find('/', colon + 1);
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view nodeText = text.substr(slash + 1);
  std::int64_t parts[4] = {NumberOf(text.substr(0, colon)),
                           NumberOf(text.substr(colon + 1, slash - colon - 1)),
                           NumberOf(nodeText), 0};
  // The point follows the node's digits directly.
  std::size_t digits = 0;
  while (digits < nodeText.size() && nodeText[digits] >= '0' &&
         nodeText[digits] <= '9')
    ++digits;
  if (digits < nodeText.size() && nodeText[digits] == '.')
    parts[3] = NumberOf(nodeText.substr(digits + 1));
  for (std::int64_t p : parts)
    if (p < 0 || p > 32767) return std::nullopt;
  return FidoAddress{static_cast<int>(parts[0]), static_cast<int>(parts[1]),
                     static_cast<int>(parts[2]), static_cast<int>(parts[3])};
}

}  // namespace murivane::mailer

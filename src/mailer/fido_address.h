// FidoNet addresses as the configuration files write them:
// zone:net/node, optionally .point (and anything after, such as @domain,
// carried along and ignored).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace murivane::mailer {

// The text read as a decimal number: cut before the first character that
// does not belong to the number, an empty text giving 0 ("56.1" is 56,
// "234/5" is 234). An optional sign comes first; digits beyond 18 are cut.
std::int64_t NumberOf(std::string_view text);

struct FidoAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
  bool operator==(const FidoAddress&) const = default;
};

// The net lies between the first ':' and the next '/', the node after that
// '/', the point after a '.' behind the node. None when a separator is
// missing or a number lies outside 0..32767.
std::optional<FidoAddress> SplitAddress(std::string_view text);

}  // namespace murivane::mailer

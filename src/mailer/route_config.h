// ROUTE.CFG: the BBSs this one sends its packets to, one per line.
//
//   1:234/56 CRASH      an address zone:net/node (a point or a domain after
//   2:250/10.3 HOLD     the node is carried along), then options after a
//   ; a comment         blank: HOLD and CRASH (any case, anywhere; both may
//                       be given)
// Characters before the first digit are ignored; a line that then starts
// with ';' is a comment, and one with neither a digit nor ';' is skipped.
//
// A BBS with two or more destination lines is a hub: it passes on what it
// receives. For that count a line is a destination when it is at least
// five characters long and holds no ';' within its first five characters.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murivane::mailer {

inline constexpr std::string_view kRouteName = "ROUTE.CFG";

struct Destination {
  std::string address;  // as written, before the first blank
  bool hold = false;
  bool crash = false;
  bool operator==(const Destination&) const = default;
};

std::optional<Destination> ParseRouteLine(std::string_view line);

// True at two or more destination lines (counted by the rule above).
bool CountDestinations(const std::vector<std::string>& lines);

// ROUTE.CFG in the door directory, if it is there (any case).
std::optional<std::vector<std::string>> ReadRouteFile(
    const std::filesystem::path& homeDir);

}  // namespace murivane::mailer

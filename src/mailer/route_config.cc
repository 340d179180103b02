#include "mailer/route_config.h"

#include "base/exit.h"
#include "base/file.h"
#include "base/io_result.h"
#include "base/text_file.h"
#include "base/upper_case.h"

namespace murivane::mailer {

std::optional<Destination> ParseRouteLine(std::string_view line) {
  std::size_t start = line.find_first_of("0123456789;");
  if (start == std::string_view::npos) return std::nullopt;
  line.remove_prefix(start);
  if (line.front() == ';') return std::nullopt;
  Destination d;
  std::size_t blank = line.find(' ');
  d.address = std::string(line.substr(0, blank));
  if (blank != std::string_view::npos) {
    std::string options = base::UpperCase(line.substr(blank + 1));
    d.hold = options.find("HOLD") != std::string::npos;
    d.crash = options.find("CRASH") != std::string::npos;
  }
  return d;
}

bool CountDestinations(const std::vector<std::string>& lines) {
  constexpr std::size_t kMinLength = 5;
  int count = 0;
  for (const std::string& line : lines) {
    std::size_t semicolon = line.find(';');
    if (line.size() >= kMinLength &&
        (semicolon == std::string::npos || semicolon >= kMinLength))
      if (++count == 2) return true;
  }
  return false;
}

std::optional<std::vector<std::string>> ReadRouteFile(
    const std::filesystem::path& homeDir) {
  int result = base::kIoOk;
  std::optional<std::string> text =
      base::ReadWholeText(base::ResolveName(homeDir, kRouteName), result);
  if (!text) {
    if (result == base::kIoFileNotFound) return std::nullopt;
    throw base::RunTimeError(result, "cannot read ROUTE.CFG");
  }
  return base::SplitTextLines(*text);
}

}  // namespace murivane::mailer

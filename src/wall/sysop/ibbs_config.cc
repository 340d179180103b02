#include "wall/sysop/ibbs_config.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>

#include "base/file.h"

namespace murivane::wall {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::int16_t> AddressNumber(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty() || text.front() < '0' || text.front() > '9')
    return std::nullopt;
  int value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() ||
      value > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(value);
}

// The line from `text`, which then starts at the next line.
std::string_view TakeLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text =
      end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<store::NetAddress> ParseNetAddress(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::size_t slash = text.find('/', colon + 1);
  if (slash == std::string_view::npos) return std::nullopt;
  const std::size_t point = text.find('.', slash + 1);
  const auto zone = AddressNumber(text.substr(0, colon));
  const auto net = AddressNumber(text.substr(colon + 1, slash - colon - 1));
  const auto node = AddressNumber(text.substr(
      slash + 1, point == std::string_view::npos ? std::string_view::npos
                                                 : point - slash - 1));
  if (!zone || !net || !node) return std::nullopt;
  return store::NetAddress{*zone, *net, *node};
}

EchoIdentity ParseEchoIdentity(std::string_view text) {
  text = text.substr(0, text.find('\x1A'));
  EchoIdentity identity;
  identity.bbsName = std::string(TakeLine(text));
  identity.address = ParseNetAddress(TakeLine(text));
  return identity;
}

std::optional<std::string> ReadIbbsConfig(
    const std::filesystem::path& doorDir) {
  const std::filesystem::path path =
      base::ResolveName(doorDir, kIbbsConfigName);
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in),
                   std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace murivane::wall

#include "export/export_options.h"

#include <charconv>

namespace murivane::exporter {
namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A whole number of 1 or more, or 0 for anything else.
int PostCount(const std::string& value) {
  int n = 0;
  auto [end, ec] =
      std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n < 1)
    return 0;
  return n;
}

}  // namespace

ExportOptions ParseExportOptions(const std::vector<std::string>& args) {
  ExportOptions options;
  for (const std::string& arg : args) {
    if (arg.size() < 2 || arg[0] != '-') continue;
    std::string exact = arg.substr(2);
    std::string value = Upper(exact);
    switch (arg[1]) {
      case 'a':
      case 'A':
        options.ansiFile = value;
        break;
      case 't':
      case 'T':
        options.textFile = value;
        break;
      case 'h':
      case 'H':
        options.header = value;
        break;
      case 'f':
      case 'F':
        options.footer = value;
        break;
      case 'l':
      case 'L':
        options.lastPosts = PostCount(value);
        break;
      case 'w':
      case 'W':
        options.webPage = exact;
        break;
      case 'j':
      case 'J':
        options.jsonFeed = exact;
        break;
      case 's':
      case 'S':
        options.styleSheet = exact;
        break;
      default:
        break;
    }
  }
  return options;
}

}  // namespace murivane::exporter

#include "testing/ansi_cells.h"

#include <array>
#include <cctype>
#include <string>

namespace murivane::testing {
namespace {

// ANSI colour n (black, red, green, yellow, blue, magenta, cyan, white) as
// a PC colour number.
constexpr std::array<int, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

struct Sgr {
  bool bright = false;
  int fore = 7, back = 0;

  void Apply(int code) {
    if (code == 0) *this = Sgr{};
    if (code == 1) bright = true;
    if (code >= 30 && code <= 37)
      fore = kPcColour[static_cast<std::size_t>(code - 30)];
    if (code >= 40 && code <= 47)
      back = kPcColour[static_cast<std::size_t>(code - 40)];
  }
};

}  // namespace

std::vector<AnsiRow> AnsiRows(std::string_view bytes) {
  std::vector<AnsiRow> rows(1);
  Sgr sgr;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.substr(i, 2) == "\r\n") {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (bytes.substr(i, 2) == "\x1B[") {
      std::size_t end = i + 2;
      while (end < bytes.size() &&
             (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
              bytes[end] == ';'))
        ++end;
      if (end < bytes.size() && bytes[end] == 'm') {
        std::string params(bytes.substr(i + 2, end - i - 2));
        int code = 0;
        for (char c : params + ";") {
          if (c == ';') {
            sgr.Apply(code);
            code = 0;
          } else {
            code = code * 10 + (c - '0');
          }
        }
      }
      i = end;
      continue;
    }
    rows.back().push_back({static_cast<std::uint8_t>(bytes[i]),
                           sgr.fore + (sgr.bright ? 8 : 0), sgr.back});
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace murivane::testing

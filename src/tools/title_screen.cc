#include "title_screen.h"

#include <array>
#include <string>
#include <string_view>

namespace murivane::tools {
namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 22;

struct Glyph {
  char letter;
  std::array<std::string_view, 5> rows;
};

constexpr Glyph kFont[] = {
    {'M', {"#   #", "## ##", "# # #", "#   #", "#   #"}},
    {'U', {"#   #", "#   #", "#   #", "#   #", " ### "}},
    {'R', {"#### ", "#   #", "#### ", "#  # ", "#   #"}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "#####"}},
    {'V', {"#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'A', {" ### ", "#   #", "#####", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #"}},
    {'E', {"#####", "#    ", "#### ", "#    ", "#####"}},
};

class Canvas {
 public:
  Canvas() { cells_.fill({' ', 0x07}); }
  void Put(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    if (x >= 1 && x <= kWidth && y >= 1 && y <= kHeight)
      cells_[static_cast<std::size_t>((y - 1) * kWidth + x - 1)] = {ch, attr};
  }
  void Text(int x, int y, std::string_view text, std::uint8_t attr) {
    for (char c : text) Put(x++, y, static_cast<std::uint8_t>(c), attr);
  }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out = {1, 1, kWidth, kHeight};
    for (const auto& [ch, attr] : cells_) {
      out.push_back(ch);
      out.push_back(attr);
    }
    return out;
  }

 private:
  std::array<std::pair<std::uint8_t, std::uint8_t>, kWidth * kHeight> cells_;
};

void Frame(Canvas& c) {
  const std::uint8_t attr = 0x03;  // cyan on black
  c.Put(1, 1, 0xC9, attr);
  c.Put(kWidth, 1, 0xBB, attr);
  c.Put(1, kHeight, 0xC8, attr);
  c.Put(kWidth, kHeight, 0xBC, attr);
  for (int x = 2; x < kWidth; ++x) {
    c.Put(x, 1, 0xCD, attr);
    c.Put(x, kHeight, 0xCD, attr);
  }
  for (int y = 2; y < kHeight; ++y) {
    c.Put(1, y, 0xBA, attr);
    c.Put(kWidth, y, 0xBA, attr);
  }
}

// The name in blocks, each letter in its own colour.
void Title(Canvas& c) {
  const std::uint8_t colours[] = {12, 14, 10, 11, 9, 13, 12, 14};
  int x = 14;
  for (std::size_t i = 0; i < std::size(kFont); ++i) {
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 5; ++col)
        if (kFont[i].rows[static_cast<std::size_t>(row)]
                         [static_cast<std::size_t>(col)] == '#') {
          c.Put(x + col, 4 + row, 0xDB, colours[i]);
        }
    x += 7;
  }
}

void Spray(Canvas& c) {
  // A line of paint drips under the title.
  const std::uint8_t drip[] = {0xDF, 0xDC, 0xFE, 0xF9, 0xFA};
  for (int x = 8; x <= 73; ++x)
    c.Put(x, 11, drip[static_cast<std::size_t>(x * 7 % 5)],
          static_cast<std::uint8_t>(9 + x % 7));
}

}  // namespace

std::vector<std::uint8_t> TitleScreen() {
  Canvas c;
  Frame(c);
  Title(c);
  Spray(c);
  c.Text(26, 13, "The Graffiti Wall of this BBS", 0x0F);
  c.Text(17, 15, "Read the wall, write your own piece in colour,", 0x0B);
  c.Text(17, 16, "and see what callers on other boards are saying.", 0x0B);
  c.Text(21, 19, "\xAE N \xAF new posts   \xAE W \xAF write   \xAE Q \xAF quit",
         0x0E);
  return c.Bytes();
}

}  // namespace murivane::tools

// What a caller sees: a terminal emulator (libvterm, 80 x 25) fed with every
// byte the door sends. CP437 characters are shown by their PC glyphs, as a
// BBS caller's terminal shows them; the terminal controls (base/
// terminal_text.h) and escape sequences act as on any ANSI terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace murivane::doorkit::testing {

struct CallerCell {
  char32_t ch = ' ';
  int fore = 7;  // PC colour 0..15 (bright when bold)
  int back = 0;  // PC colour 0..7
  bool bold = false;
  bool blink = false;
};

class CallerTerminal {
 public:
  // A UTF-8 terminal takes the door's bytes as UTF-8; a CP437 one (the
  // default) shows each byte's PC glyph.
  explicit CallerTerminal(bool utf8 = false);
  ~CallerTerminal();
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  void Feed(std::string_view bytes);
  // Row 1..25 as UTF-8, trailing blanks removed.
  std::string Row(int row) const;
  // `length` cells from (column, row), as UTF-8.
  std::string Text(int column, int row, int length) const;
  CallerCell Cell(int column, int row) const;
  // 1-based cursor position.
  int cursorColumn() const;
  int cursorRow() const;
  int bells() const { return bells_; }

 private:
  static int OnBell(void* user);
  bool utf8_;
  VTerm* vt_;
  VTermScreen* screen_;
  int bells_ = 0;
};

}  // namespace murivane::doorkit::testing

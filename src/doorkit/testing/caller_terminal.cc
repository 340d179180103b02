#include "doorkit/testing/caller_terminal.h"

#include <vterm.h>

#include <array>

#include "base/cp437.h"
#include "base/terminal_text.h"

namespace murivane::doorkit::testing {
namespace {

// libvterm numbers colours in ANSI order; the door in PC order.
constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

VTermScreenCallbacks MakeCallbacks(int (*bell)(void*)) {
  VTermScreenCallbacks callbacks{};
  callbacks.bell = bell;
  return callbacks;
}

}  // namespace

CallerTerminal::CallerTerminal(bool utf8)
    : utf8_(utf8), vt_(vterm_new(25, 80)) {
  // The door's bytes are CP437; they are turned into UTF-8 on the way in,
  // so that bytes 0x80..0x9F are characters and not C1 controls, and the
  // bytes below 0x20 that a BBS terminal shows as pictures (arrows, the
  // pilcrow) are pictures here too.
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = MakeCallbacks(&OnBell);
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

CallerTerminal::~CallerTerminal() { vterm_free(vt_); }

int CallerTerminal::OnBell(void* user) {
  ++static_cast<CallerTerminal*>(user)->bells_;
  return 1;
}

void CallerTerminal::Feed(std::string_view bytes) {
  if (utf8_) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    return;
  }
  std::string utf8;
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x80 || !base::IsTerminalControl(b))
      base::AppendUtf8(utf8, base::Cp437ToUnicode(b));
    else
      utf8.push_back(c);
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

CallerCell CallerTerminal::Cell(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  CallerCell out;
  out.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  out.bold = cell.attrs.bold != 0;
  out.blink = cell.attrs.blink != 0;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg))
    out.fore = kPcOfAnsi[cell.fg.indexed.idx % 8];
  if (out.bold) out.fore += 8;
  if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && VTERM_COLOR_IS_INDEXED(&cell.bg))
    out.back = kPcOfAnsi[cell.bg.indexed.idx % 8];
  return out;
}

std::string CallerTerminal::Text(int column, int row, int length) const {
  std::string out;
  for (int c = column; c < column + length && c <= 80; ++c)
    base::AppendUtf8(out, Cell(c, row).ch);
  return out;
}

std::string CallerTerminal::Row(int row) const {
  std::string out = Text(1, row, 80);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

int CallerTerminal::cursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int CallerTerminal::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

}  // namespace murivane::doorkit::testing

#include "base/terminal_text.h"

namespace murivane::base {

void BlankTerminalControls(std::string& text) {
  for (char& c : text)
    if (IsTerminalControl(static_cast<std::uint8_t>(c))) c = ' ';
}

std::string WithoutTerminalControls(std::string_view text) {
  std::string out(text);
  BlankTerminalControls(out);
  return out;
}

}  // namespace murivane::base

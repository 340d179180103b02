#include "mailer/console.h"

namespace murivane::mailer {

std::optional<char> Console::GetKeyFrom(std::string_view allowed) {
  while (true) {
    std::optional<char> key = ReadKey();
    if (!key) return std::nullopt;
    if (allowed.find(*key) != std::string_view::npos) return key;
    Beep();
  }
}

void ShowErrorLine(Console& console, std::string_view text) {
  console.Beep();
  console.Beep();
  console.Show("\xFE");
  console.ShowLine(text);
}

}  // namespace murivane::mailer

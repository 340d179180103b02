#include "mailer/console.h"

namespace murivane::mailer {

void ShowErrorLine(Console& console, std::string_view text) {
  console.Beep();
  console.Beep();
  console.Show("\xFE");
  console.ShowLine(text);
}

}  // namespace murivane::mailer

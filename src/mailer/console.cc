#include "mailer/console.h"

#include <string>

namespace murivane::mailer {

void ShowErrorLine(Console& console, std::string_view text) {
  console.Beep();
  console.Beep();
  console.Show("\xFE");
  console.ShowLine(text);
}

void Failures::Add(int code, std::string_view text) {
  ShowErrorLine(console_, "  ERROR:  " + std::string(text));
  Log(code, text);
}

void Failures::Log(int code, std::string_view text) {
  errors_ << "murlink: " << text << std::endl;
  if (code_ == 0) code_ = code;
}

}  // namespace murivane::mailer

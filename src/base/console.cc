#include "base/console.h"

#include "base/cp437.h"

namespace murivane::base {

std::optional<char> Console::GetKeyFrom(std::string_view allowed) {
  while (true) {
    std::optional<char> key = ReadKey();
    if (!key) return std::nullopt;
    if (allowed.find(*key) != std::string_view::npos) return key;
    Beep();
  }
}

void WriteConsoleText(std::ostream& out, std::string_view text,
                      std::string_view lineEnd) {
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      out << lineEnd;
    else
      out << Cp437ToUtf8(std::string_view(&c, 1));
  }
  out.flush();
}

char KeyFromLine(const std::string& line) {
  if (line.empty()) return '\r';
  char c = line.front();
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

}  // namespace murivane::base

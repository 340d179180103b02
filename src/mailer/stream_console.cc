#include "mailer/stream_console.h"

#include <string>

#include "base/cp437.h"

namespace murivane::mailer {
namespace {

// PC colour numbers to ANSI colour numbers (PC swaps blue and red).
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void StreamConsole::ClearScreen() {
  if (options_.terminal) out_ << "\x1B[2J\x1B[H";
  out_.flush();
}

void StreamConsole::SetColours(int fore, int back) {
  if (!options_.terminal) return;
  out_ << "\x1B[0;" << (fore >= 8 ? "1;" : "") << 30 + kAnsiOf[fore & 7] << ';'
       << 40 + kAnsiOf[back & 7] << 'm';
}

void StreamConsole::Show(std::string_view text) {
  // Lines end with LF here; every other byte is a character.
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n' || !options_.utf8)
      out_ << c;
    else
      out_ << base::Cp437ToUtf8(std::string_view(&c, 1));
  }
  out_.flush();
}

void StreamConsole::Beep() {
  if (options_.terminal) out_ << '\a';
}

std::optional<std::string> StreamConsole::ReadLine() {
  std::string line;
  if (!std::getline(in_, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<char> StreamConsole::ReadKey() {
  std::optional<std::string> line = ReadLine();
  if (!line) return std::nullopt;
  if (line->empty()) return '\r';
  char c = line->front();
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

}  // namespace murivane::mailer

#include "mailer/testing/stream_console.h"

#include <string>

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

// The bytes as they are (CP437), lines ending with LF.
void StreamConsole::Show(std::string_view text) {
  for (char c : text)
    if (c != '\r') out_ << c;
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
  return base::KeyFromLine(*line);
}

}  // namespace murivane::mailer

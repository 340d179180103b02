#include "doorkit/kit_console.h"

#include <unistd.h>

#include "base/exit.h"

namespace murivane::doorkit {

KitConsole::KitConsole(base::Clock& clock, int inFd, std::ostream& out,
                       bool terminal)
    : Console(clock),
      inFd_(inFd),
      keysAreLines_(::isatty(inFd) == 0),
      out_(out),
      terminal_(terminal) {}

LocalForms& KitConsole::Forms() {
  if (!forms_) {
    keyboard_ = std::make_unique<StreamKeyboard>(inFd_);
    forms_ = std::make_unique<LocalForms>(clock(), waiter_, *keyboard_, out_,
                                          terminal_);
  }
  return *forms_;
}

void KitConsole::ClearScreen() {
  if (terminal_) out_ << "\x1B[2J\x1B[H";
  out_.flush();
}

void KitConsole::SetColours(int fore, int back) {
  if (terminal_) Forms().SetColours(fore, back);
}

// Lines end with LF in a log file and CR LF on a terminal (which may be in
// raw mode for the keys).
void KitConsole::Show(std::string_view text) {
  base::WriteConsoleText(out_, text, terminal_ ? "\r\n" : "\n");
}

void KitConsole::Beep() {
  if (terminal_) out_ << '\a' << std::flush;
}

std::optional<std::uint8_t> KitConsole::NextKey() {
  try {
    return Forms().GetKey();
  } catch (const base::RunTimeError&) {  // the input has ended
    return std::nullopt;
  }
}

// Typed keys are echoed (the terminal is raw); Backspace takes one back.
std::optional<std::string> KitConsole::ReadLine() {
  std::string line;
  for (;;) {
    std::optional<std::uint8_t> key = NextKey();
    if (!key) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    if (*key == '\r' || *key == '\n') {
      if (!keysAreLines_) Show("\n");
      return line;
    }
    if ((*key == 8 || *key == 127) && !line.empty()) {
      line.pop_back();
      if (!keysAreLines_) out_ << "\b \b" << std::flush;
      continue;
    }
    if (*key < 32) continue;
    line += static_cast<char>(*key);
    if (!keysAreLines_) Show(std::string(1, static_cast<char>(*key)));
  }
}

std::optional<char> KitConsole::ReadKey() {
  if (keysAreLines_) {
    // Input from a file or a pipe comes in lines: the key is the line's
    // first character, an empty line is Enter.
    std::optional<std::string> line = ReadLine();
    if (!line) return std::nullopt;
    return base::KeyFromLine(*line);
  }
  std::optional<std::uint8_t> key = NextKey();
  if (!key) return std::nullopt;
  char c = static_cast<char>(*key);
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

}  // namespace murivane::doorkit

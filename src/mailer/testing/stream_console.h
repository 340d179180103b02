// A console over a pair of streams, for tests and tools (the program itself
// uses the door kit's console forms, see src/doorkit/kit_console.h).
//
// Text goes out as its CP437 bytes, lines ending with LF. As a terminal,
// colours and clearing are ANSI sequences and beeps are BEL; otherwise
// there are no sequences and no beeps. Input is read a line at a time: a key
// is the first character of a line, an empty line is Enter.
#pragma once

#include <istream>
#include <ostream>

#include "mailer/console.h"

namespace murivane::mailer {

struct StreamConsoleOptions {
  bool terminal = false;  // ANSI sequences and beeps
};

class StreamConsole final : public Console {
 public:
  StreamConsole(std::istream& in, std::ostream& out, base::Clock& clock,
                StreamConsoleOptions options)
      : Console(clock), in_(in), out_(out), options_(options) {}

  void ClearScreen() override;
  void SetColours(int fore, int back) override;
  void Show(std::string_view text) override;
  void Beep() override;
  std::optional<std::string> ReadLine() override;

 protected:
  std::optional<char> ReadKey() override;

 private:
  std::istream& in_;
  std::ostream& out_;
  StreamConsoleOptions options_;
};

}  // namespace murivane::mailer

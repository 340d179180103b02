// A local console for programs that talk to the sysop at his own screen
// and keyboard, or to a log file and no keyboard when a BBS event or cron
// starts them. Texts are CP437 bytes.
//
// Program logic uses only this interface, so that tests drive it with a
// scripted console; the door kit's console forms implement it for the
// programs (doorkit/kit_console.h).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace murivane::base {

class Console {
 public:
  explicit Console(Clock& clock) : clock_(clock) {}
  virtual ~Console() = default;

  virtual void ClearScreen() = 0;
  virtual void SetColours(int fore, int back) = 0;
  virtual void Show(std::string_view text) = 0;
  virtual void Beep() = 0;
  // A whole line typed at the keyboard, without its end; none at the end of
  // input.
  virtual std::optional<std::string> ReadLine() = 0;

  void ShowLine(std::string_view text) {
    Show(text);
    Show("\r\n");
  }

  // Waits for a key out of `allowed` (upper case; "\r" stands for Enter),
  // beeping at every other key; none at the end of input.
  std::optional<char> GetKeyFrom(std::string_view allowed);

  // Waits, giving the time to other processes.
  void PauseTenths(int tenths) { clock_.PauseTenths(tenths); }
  Clock& clock() { return clock_; }

 protected:
  // The next key, upper-cased; none at the end of input.
  virtual std::optional<char> ReadKey() = 0;

 private:
  Clock& clock_;
};

// Writes console text as Linux shows it: CR dropped, LF as `lineEnd`
// ("\n" for a log file, "\r\n" for a terminal that may be raw), CP437
// as UTF-8.
void WriteConsoleText(std::ostream& out, std::string_view text,
                      std::string_view lineEnd);

// A key from input that arrives a line at a time (a pipe, a file, a
// terminal in line mode): the line's first character, upper-cased; an
// empty line is Enter.
char KeyFromLine(const std::string& line);

}  // namespace murivane::base

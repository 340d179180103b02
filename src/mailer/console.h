// The local console murlink talks to (base/console.h): the sysop's screen
// and keyboard, or a log file and no keyboard when a BBS event or cron
// starts it; the handler's colours and error line on it; and the failures
// of a run, which are told on standard error as well.
#pragma once

#include <ostream>
#include <string_view>

#include "base/console.h"

namespace murivane::mailer {

using Console = base::Console;

// The PC text colours the handler uses.
enum Colour : int {
  kCyan = 3,
  kLightGray = 7,
  kLightRed = 12,
};

// The error line of the handler: two beeps, the square and the text.
void ShowErrorLine(Console& console, std::string_view text);

// What a run could not do, where it goes on after it: the next packet, the
// next destination, the next command. Each failure is written at once as
// one line "murlink: TEXT" to the error stream (standard error, which is
// the log of a mailer's event or of cron), and the run ends with the exit
// code of its first failure once it has done what it could.
class Failures {
 public:
  Failures(Console& console, std::ostream& errors)
      : console_(console), errors_(errors) {}

  // Shown on the console as the error line "ERROR:  TEXT" too.
  void Add(int code, std::string_view text);
  // For a failure the console shows in words of its own.
  void Log(int code, std::string_view text);

  // 0 while there was none.
  int code() const { return code_; }

 private:
  Console& console_;
  std::ostream& errors_;
  int code_ = 0;
};

}  // namespace murivane::mailer

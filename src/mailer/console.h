// The local console murlink talks to (base/console.h): the sysop's screen
// and keyboard, or a log file and no keyboard when a BBS event or cron
// starts it; and the handler's colours and error line on it.
#pragma once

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

}  // namespace murivane::mailer

// What every program answers before it does any work: --help prints its
// usage and --version its version on standard output, and the program ends
// with 0 without touching a file. -h means help too where a program has no
// option of that letter. Options a program does not know are ignored, as
// BBS set-ups carried over from DOS pass options of their own; a one-line
// warning on standard error names them and points at --help.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace murivane::base {

enum class InfoRequest { kNone, kHelp, kVersion };

// The first of --help, --version (and -h when `shortHelp`) in `args`.
InfoRequest FindInfoRequest(std::span<const std::string> args, bool shortHelp);

// The release of the programs, as the build names it ("1.41.0").
std::string_view ReleaseVersion();

// The heading of the door's screens, the bulletins, the web page and the
// feed: the name and the same release as --version ("Murivane V1.41.0").
std::string ReleaseTitle();

struct ProgramInfo {
  std::string_view name;   // "murlink"
  std::string_view usage;  // the whole --help text, ending with a newline
  bool shortHelp = true;   // -h means --help
};

// Writes the usage or the version the arguments ask for to `out` and
// returns the exit code (0, or 1 when `out` failed); none when they ask
// for neither.
std::optional<int> AnswerInfoRequest(const ProgramInfo& program,
                                     std::span<const std::string> args,
                                     std::ostream& out);

// The warning for the arguments a program ignores, one line with its
// newline; empty when there are none. Terminal controls in the arguments
// are blanks, so that a log shown on a terminal stays readable.
std::string IgnoredArgumentsWarning(std::string_view program,
                                    std::span<const std::string> ignored);

}  // namespace murivane::base

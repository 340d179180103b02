// The exporter's command line: parameters "-" + letter + value with no blank
// between, the letter in any case, the value upper-cased except for the web
// side's names, which are kept exactly as given (web paths are
// case-sensitive). Parameters that do not start with "-" and unknown letters
// are ignored (and listed, for a warning); a later parameter overrides an
// earlier one. -h is the header, so only --help asks for the usage.
//
//   -A name  ANSI file (MURIV.ANS)      -H name  header base name
//   -T name  text file (MURIV.ASC)      -F name  footer base name
//   -L n     the last n posts (n >= 1)
//   -W name  also a web page            -J name  also a JSON feed
//   -S name  a style sheet for the web page, added behind its own
//
// A known letter without its value, a name that names a folder rather than
// a file, or an -L that is not a whole number from 1 up is a usage error:
// the run would otherwise fail on the disk, or quietly do something else
// than was asked.
#pragma once

#include <string>
#include <vector>

#include "base/program_info.h"

namespace murivane::exporter {

// The exporter's name and --help text.
extern const base::ProgramInfo kExportProgram;

struct ExportOptions {
  std::string ansiFile = "MURIV.ANS";
  std::string textFile = "MURIV.ASC";
  std::string header;  // empty: none
  std::string footer;
  int lastPosts = 0;    // 0: the last page
  std::string webPage;  // empty: none
  std::string jsonFeed;
  std::string styleSheet;
  std::vector<std::string> ignored;  // parameters not taken, as given
  // The first parameter that is a usage error, in words; empty when none.
  std::string problem;
};

// The exit code of a usage error.
inline constexpr int kUsageExit = 1;

// A usage error told to the sysop: the problem, the synopsis of the usage
// and where the rest is, on lines that end with a newline.
std::string UsageMessage(const std::string& problem);

ExportOptions ParseExportOptions(const std::vector<std::string>& args);

}  // namespace murivane::exporter

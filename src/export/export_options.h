// The exporter's command line: parameters "-" + letter + value with no blank
// between, the letter in any case, the value upper-cased except for the web
// side's names, which are kept exactly as given (web paths are
// case-sensitive). Parameters that do not start with "-" and unknown letters
// are ignored; a later parameter overrides an earlier one.
//
//   -A name  ANSI file (MURIV.ANS)      -H name  header base name
//   -T name  text file (MURIV.ASC)      -F name  footer base name
//   -L n     the last n posts (n >= 1; anything else: the last page)
//   -W name  also a web page            -J name  also a JSON feed
//   -S name  a style sheet for the web page, added behind its own
#pragma once

#include <string>
#include <vector>

namespace murivane::exporter {

struct ExportOptions {
  std::string ansiFile = "MURIV.ANS";
  std::string textFile = "MURIV.ASC";
  std::string header;  // empty: none
  std::string footer;
  int lastPosts = 0;    // 0: the last page
  std::string webPage;  // empty: none
  std::string jsonFeed;
  std::string styleSheet;
};

ExportOptions ParseExportOptions(const std::vector<std::string>& args);

}  // namespace murivane::exporter

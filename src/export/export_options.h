// The exporter's command line: parameters "-" + letter + value with no blank
// between, the letter in any case, the value upper-cased. Parameters that do
// not start with "-" and unknown letters are ignored; a later parameter
// overrides an earlier one.
//
//   -A name  ANSI file (MURIV.ANS)      -H name  header base name
//   -T name  text file (MURIV.ASC)      -F name  footer base name
//   -L n     the last n posts (n >= 1; anything else: the last page)
#pragma once

#include <string>
#include <vector>

namespace murivane::exporter {

struct ExportOptions {
  std::string ansiFile = "MURIV.ANS";
  std::string textFile = "MURIV.ASC";
  std::string header;  // empty: none
  std::string footer;
  int lastPosts = 0;  // 0: the last page
};

ExportOptions ParseExportOptions(const std::vector<std::string>& args);

}  // namespace murivane::exporter

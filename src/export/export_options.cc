#include "export/export_options.h"

#include <charconv>

namespace murivane::exporter {
namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A whole number of 1 or more, or 0 for anything else.
int PostCount(const std::string& value) {
  int n = 0;
  auto [end, ec] =
      std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n < 1)
    return 0;
  return n;
}

}  // namespace

const base::ProgramInfo kExportProgram = {
    "murivscr",
    "Usage: murivscr [-Aname] [-Tname] [-Hname] [-Fname] [-Ln] [-Wname]\n"
    "                [-Jname] [-Sname]\n"
    "Writes the end of the Murivane graffiti wall as an ANSI and a plain-text\n"
    "bulletin, and as a web page and a JSON feed. Run it in the door\n"
    "directory, for example every half hour from cron or a BBS event.\n"
    "\n"
    "  -Aname     the ANSI bulletin (default MURIV.ANS)\n"
    "  -Tname     the text bulletin (default MURIV.ASC)\n"
    "  -Hname     a header: name.ANS in front of the ANSI bulletin,\n"
    "             name.ASC in front of the text one\n"
    "  -Fname     a footer, behind the wall in the same way\n"
    "  -Ln        the last n posts instead of the last screen page\n"
    "  -Wname     also a web page\n"
    "  -Jname     also a JSON feed\n"
    "  -Sname     a style sheet of your own for the web page\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The letters are taken in any case; the names of -A, -T, -H and -F are\n"
    "upper-cased and matched without regard to case, those of -W, -J and -S\n"
    "kept as given. Other parameters are ignored, with a warning on standard\n"
    "error.\n"
    "\n"
    "Example: cd /bbs/doors/murivane && murivscr -L20 "
    "-W/var/www/bbs/wall.html\n"
    "\n"
    "Exit codes: 0 done, 5 the wall's files stayed busy; others are I/O and\n"
    "run-time errors. Failures are told on standard error. See murivscr(1).\n",
    false};

ExportOptions ParseExportOptions(const std::vector<std::string>& args) {
  ExportOptions options;
  for (const std::string& arg : args) {
    if (arg.size() < 2 || arg[0] != '-') {
      options.ignored.push_back(arg);
      continue;
    }
    std::string exact = arg.substr(2);
    std::string value = Upper(exact);
    switch (arg[1]) {
      case 'a':
      case 'A':
        options.ansiFile = value;
        break;
      case 't':
      case 'T':
        options.textFile = value;
        break;
      case 'h':
      case 'H':
        options.header = value;
        break;
      case 'f':
      case 'F':
        options.footer = value;
        break;
      case 'l':
      case 'L':
        options.lastPosts = PostCount(value);
        break;
      case 'w':
      case 'W':
        options.webPage = exact;
        break;
      case 'j':
      case 'J':
        options.jsonFeed = exact;
        break;
      case 's':
      case 'S':
        options.styleSheet = exact;
        break;
      default:
        options.ignored.push_back(arg);
        break;
    }
  }
  return options;
}

}  // namespace murivane::exporter

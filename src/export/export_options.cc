#include "export/export_options.h"

#include <charconv>
#include <climits>
#include <optional>
#include <string_view>

namespace murivane::exporter {
namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A whole number of 1 or more; one too large for an int asks for every
// post all the same. None for anything else.
std::optional<int> PostCount(const std::string& value) {
  int n = 0;
  const char* end = value.data() + value.size();
  auto [stop, ec] = std::from_chars(value.data(), end, n);
  if (stop != end || value.empty() || value.front() == '-') return std::nullopt;
  if (ec == std::errc::result_out_of_range) return INT_MAX;
  if (ec != std::errc() || n < 1) return std::nullopt;
  return n;
}

// A name ending where a file name would be: after "/", or in "." or "..".
bool NamesAFolder(const std::string& name) {
  std::size_t slash = name.rfind('/');
  std::string_view last =
      std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
  return last.empty() || last == "." || last == "..";
}

// The problem with the value of a name option, or empty. `example` is a
// value that would do.
std::string NameProblem(const std::string& arg, const char* example) {
  const std::string option = arg.substr(0, 2);
  if (arg.size() == 2)
    return option + " needs a name right after the letter, as in " + option +
           example;
  if (NamesAFolder(arg.substr(2)))
    return arg + " names a folder, not a file; use a name as in " + option +
           example;
  return {};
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
    "Exit codes: 0 done, 1 a bad command line, 5 the wall's files stayed\n"
    "busy or a file may not be written; others are the I/O result of the\n"
    "file that failed (2 not found, 101 the disk is full). Failures are told\n"
    "on standard error. See murivscr(1).\n",
    false};

std::string UsageMessage(const std::string& problem) {
  std::string_view usage = kExportProgram.usage;
  // The synopsis: "Usage:" and the lines that go on with it, indented.
  std::size_t end = usage.find('\n') + 1;
  while (end < usage.size() && usage[end] == ' ')
    end = usage.find('\n', end) + 1;
  std::string_view synopsis = usage.substr(0, end);
  return problem + "\n" + std::string(synopsis) + "See " +
         std::string(kExportProgram.name) + " --help.\n";
}

ExportOptions ParseExportOptions(const std::vector<std::string>& args) {
  ExportOptions options;
  auto name = [&options](const std::string& arg, const char* example) {
    if (std::string problem = NameProblem(arg, example);
        !problem.empty() && options.problem.empty())
      options.problem = problem;
  };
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
        name(arg, "MURIV.ANS");
        options.ansiFile = value;
        break;
      case 't':
      case 'T':
        name(arg, "MURIV.ASC");
        options.textFile = value;
        break;
      case 'h':
      case 'H':
        name(arg, "TOP");
        options.header = value;
        break;
      case 'f':
      case 'F':
        name(arg, "END");
        options.footer = value;
        break;
      case 'l':
      case 'L':
        if (std::optional<int> count = PostCount(value)) {
          options.lastPosts = *count;
        } else if (options.problem.empty()) {
          options.problem =
              (arg.size() == 2 ? arg + " needs" : arg + ": -L takes") +
              std::string(" a number of posts from 1 up, as in -L20");
        }
        break;
      case 'w':
      case 'W':
        name(arg, "wall.html");
        options.webPage = exact;
        break;
      case 'j':
      case 'J':
        name(arg, "wall.json");
        options.jsonFeed = exact;
        break;
      case 's':
      case 'S':
        name(arg, "wall.css");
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

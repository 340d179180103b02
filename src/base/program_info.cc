#include "base/program_info.h"

#include "base/terminal_text.h"

namespace murivane::base {

InfoRequest FindInfoRequest(std::span<const std::string> args, bool shortHelp) {
  for (const std::string& arg : args) {
    if (arg == "--help" || (shortHelp && arg == "-h"))
      return InfoRequest::kHelp;
    if (arg == "--version") return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

// The build passes the project's version to this file alone.
std::string_view ReleaseVersion() { return MURIVANE_VERSION; }

std::string ReleaseTitle() {
  return "Murivane V" + std::string(ReleaseVersion());
}

std::optional<int> AnswerInfoRequest(const ProgramInfo& program,
                                     std::span<const std::string> args,
                                     std::ostream& out) {
  switch (FindInfoRequest(args, program.shortHelp)) {
    case InfoRequest::kHelp:
      out << program.usage << std::flush;
      return out ? 0 : 1;
    case InfoRequest::kVersion:
      out << program.name << " (Murivane) " << ReleaseVersion() << '\n'
          << std::flush;
      return out ? 0 : 1;
    case InfoRequest::kNone:
      break;
  }
  return std::nullopt;
}

std::string IgnoredArgumentsWarning(std::string_view program,
                                    std::span<const std::string> ignored) {
  if (ignored.empty()) return "";
  std::string line(program);
  line += ignored.size() == 1 ? ": ignoring unknown option"
                              : ": ignoring unknown options";
  for (const std::string& arg : ignored)
    line += " " + WithoutTerminalControls(arg);
  line += "; see ";
  line += program;
  line += " --help\n";
  return line;
}

}  // namespace murivane::base

#include "demo_command.h"

#include <optional>

namespace murivane::tools {

const base::ProgramInfo kDemoProgram = {
    "muriv-demo",
    "Usage: muriv-demo DIR\n"
    "       muriv-demo --title FILE\n"
    "Prepares a demo wall for trying the Murivane door: DIR gets a few users\n"
    "and coloured posts, the wall's settings and the default opening screen\n"
    "OPENSCR.DAT. With --title only the opening screen is written, into FILE\n"
    "(the door needs OPENSCR.DAT in its directory).\n"
    "\n"
    "  --title FILE  write the default opening screen into FILE\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Example: muriv-demo /tmp/wall && cd /tmp/wall && muriv LOCAL\n"
    "\n"
    "Exit codes: 0 done, 2 a usage error. See muriv-demo(1).\n",
    true};

DemoCommand ParseDemoCommand(std::span<const std::string> args) {
  DemoCommand command;
  std::optional<std::string> title;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--title" && i + 1 < args.size()) {
      title = args[++i];
    } else if (arg == "--title") {
      return command;  // without its file
    } else if (arg.size() > 1 && arg[0] == '-') {
      command.ignored.push_back(arg);
    } else {
      words.push_back(arg);
    }
  }
  if (title && words.empty()) {
    command.kind = DemoCommand::Kind::kTitle;
    command.path = *title;
  } else if (!title && words.size() == 1) {
    command.kind = DemoCommand::Kind::kWall;
    command.path = words.front();
  }
  return command;
}

}  // namespace murivane::tools

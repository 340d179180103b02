#include "demo_command.h"

#include <optional>

namespace murivane::tools {

const base::ProgramInfo kDemoProgram = {
    "muriv-demo",
    "Usage: muriv-demo --setup DIR\n"
    "       muriv-demo DIR\n"
    "       muriv-demo --title FILE\n"
    "With --setup, makes DIR (and its missing parents) a door directory\n"
    "ready for the Murivane door's first call: the default opening screen\n"
    "OPENSCR.DAT (a screen of the sysop's own is kept) and the Infiles and\n"
    "Outfiles directories. The door makes its data files at the first call,\n"
    "and that caller becomes the wall's Sysop: make the first call yourself.\n"
    "Without it, prepares a demo wall for trying the door: DIR gets a few\n"
    "users and coloured posts, the wall's settings and the opening screen.\n"
    "With --title only the opening screen is written, into FILE.\n"
    "\n"
    "  --setup DIR   make DIR ready as a new door directory\n"
    "  --title FILE  write the default opening screen into FILE\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Examples: muriv-demo --setup /bbs/doors/murivane\n"
    "          muriv-demo /tmp/wall && cd /tmp/wall && muriv LOCAL\n"
    "\n"
    "Exit codes: 0 done, 1 a directory or file could not be made (standard\n"
    "error says which), 2 a usage error. See muriv-demo(1).\n",
    true};

DemoCommand ParseDemoCommand(std::span<const std::string> args) {
  DemoCommand command;
  // --setup and --title each take the next word, whatever it is.
  std::optional<std::pair<DemoCommand::Kind, std::string>> option;
  int options = 0;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool setup = arg == "--setup";
    if (setup || arg == "--title") {
      if (i + 1 == args.size()) return command;  // without its word
      option.emplace(
          setup ? DemoCommand::Kind::kSetup : DemoCommand::Kind::kTitle,
          args[++i]);
      ++options;
    } else if (arg.size() > 1 && arg[0] == '-') {
      command.ignored.push_back(arg);
    } else {
      words.push_back(arg);
    }
  }
  if (options == 1 && words.empty()) {
    command.kind = option->first;
    command.path = option->second;
  } else if (options == 0 && words.size() == 1) {
    command.kind = DemoCommand::Kind::kWall;
    command.path = words.front();
  }
  return command;
}

}  // namespace murivane::tools

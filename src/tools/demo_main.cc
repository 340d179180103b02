// muriv-demo: prepares a demo wall in a directory for trying the door.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/program_info.h"
#include "demo_command.h"
#include "demo_wall.h"
#include "title_screen.h"

int main(int argc, char** argv) {
  using namespace murivane;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> code =
          base::AnswerInfoRequest(tools::kDemoProgram, args, std::cout))
    return *code;
  const tools::DemoCommand command = tools::ParseDemoCommand(args);
  std::cerr << base::IgnoredArgumentsWarning(tools::kDemoProgram.name,
                                             command.ignored);
  switch (command.kind) {
    case tools::DemoCommand::Kind::kTitle: {
      std::vector<std::uint8_t> title = tools::TitleScreen();
      std::ofstream(command.path, std::ios::binary)
          .write(reinterpret_cast<const char*>(title.data()),
                 static_cast<std::streamsize>(title.size()));
      return 0;
    }
    case tools::DemoCommand::Kind::kWall: {
      base::SystemClock clock;
      tools::WriteDemoWall(command.path, clock);
      return 0;
    }
    case tools::DemoCommand::Kind::kUsageError:
      break;
  }
  std::cerr << tools::kDemoUsageError;
  return 2;
}

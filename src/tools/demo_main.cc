// muriv-demo: makes a new door directory ready, or a demo wall for trying
// the door.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/program_info.h"
#include "demo_command.h"
#include "demo_wall.h"
#include "door_setup.h"
#include "title_screen.h"

namespace {

std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// Tells the sysop what was made and what comes next.
int SetUp(const std::string& dir) {
  using namespace murivane;
  const tools::SetUpResult result = tools::SetUpDoorDirectory(dir);
  if (result.error) {
    std::cerr << "muriv-demo: " << *result.error << "\n";
    return 1;
  }
  if (!result.made.empty())
    std::cout << "Made " << Listed(result.made) << ".\n";
  if (!result.kept.empty())
    std::cout << "Kept " << Listed(result.kept) << " as they were.\n";
  std::cout << "The door directory is ready. Its first caller becomes the "
               "wall's Sysop:\ncall it first yourself, for example with\n"
               "  cd "
            << dir << " && muriv LOCAL\n";
  return 0;
}

}  // namespace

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
    case tools::DemoCommand::Kind::kSetup:
      return SetUp(command.path);
    case tools::DemoCommand::Kind::kTitle:
      if (std::optional<std::string> error =
              tools::WriteOpeningScreen(command.path)) {
        std::cerr << "muriv-demo: " << *error << "\n";
        return 1;
      }
      return 0;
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

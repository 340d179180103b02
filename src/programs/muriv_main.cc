// muriv: the graffiti wall door.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/program_info.h"
#include "wall/door/door_main.h"

int main(int argc, char** argv) {
  using namespace murivane;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // --help and --version before anything is opened or read.
  if (std::optional<int> code =
          base::AnswerInfoRequest(wall::kDoorProgram, args, std::cout))
    return *code;
  return wall::RunDoorProgram(args);
}

// muriv: the graffiti wall door.
#include <string>
#include <vector>

#include "wall/door_main.h"

int main(int argc, char** argv) {
  return murivane::wall::RunDoorProgram(
      std::vector<std::string>(argv + 1, argv + argc));
}

// muriv-demo: prepares a demo wall in a directory for trying the door.
//
//   muriv-demo DIR             a demo wall with its opening screen
//   muriv-demo --title FILE    only the default opening screen
#include <cstdio>
#include <fstream>
#include <string>

#include "base/clock.h"
#include "demo_wall.h"
#include "title_screen.h"

int main(int argc, char** argv) {
  using namespace murivane;
  if (argc == 3 && std::string(argv[1]) == "--title") {
    std::vector<std::uint8_t> title = tools::TitleScreen();
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(title.data()),
               static_cast<std::streamsize>(title.size()));
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: muriv-demo DIR | muriv-demo --title FILE\n");
    return 2;
  }
  base::SystemClock clock;
  tools::WriteDemoWall(argv[1], clock);
  return 0;
}

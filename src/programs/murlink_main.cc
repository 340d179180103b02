// murlink: the InterBBS mail handler.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  std::printf(
      "Murivane InterBBS mail handler\n"
      "Usage: murlink IN | OUT\n");
  return argc > 1 ? 1 : 0;
}

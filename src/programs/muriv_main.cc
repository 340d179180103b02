// muriv: the graffiti wall door.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  std::printf(
      "Murivane graffiti wall door\n"
      "Usage: muriv <node> [LOCAL] [drop file options]\n");
  return argc > 1 ? 1 : 0;
}

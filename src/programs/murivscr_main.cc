// murivscr: writes the end of the wall as ANSI and text bulletins.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/clock.h"
#include "export/screen_export.h"

int main(int argc, char** argv) {
  using namespace murivane;
  base::SystemClock clock;
  store::DataDir dir(".", clock);
  std::string console;
  int code =
      exporter::RunExporter(std::vector<std::string>(argv + 1, argv + argc),
                            dir, store::SystemRandom(), console);
  bool colour = code == 0 && ::isatty(STDOUT_FILENO);
  std::printf("%s%s%s\n", colour ? "\x1B[1;36m" : "", console.c_str(),
              colour ? "\x1B[0m" : "");
  // A failure reaches the log of the event or cron job that ran it.
  if (code != 0) std::fprintf(stderr, "murivscr: %s\n", console.c_str());
  return code;
}

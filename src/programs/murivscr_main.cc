// murivscr: writes the end of the wall as ANSI and text bulletins.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/program_info.h"
#include "export/screen_export.h"

int main(int argc, char** argv) {
  using namespace murivane;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // --help and --version before the wall is looked at.
  if (std::optional<int> code =
          base::AnswerInfoRequest(exporter::kExportProgram, args, std::cout))
    return *code;
  std::cerr << base::IgnoredArgumentsWarning(
                   exporter::kExportProgram.name,
                   exporter::ParseExportOptions(args).ignored)
            << std::flush;
  base::SystemClock clock;
  store::DataDir dir(".", clock);
  std::string console;
  int code = exporter::RunExporter(args, dir, store::SystemRandom(), console);
  while (!console.empty() && console.back() == '\n') console.pop_back();
  bool colour = code == 0 && ::isatty(STDOUT_FILENO);
  std::printf("%s%s%s\n", colour ? "\x1B[1;36m" : "", console.c_str(),
              colour ? "\x1B[0m" : "");
  // A failure reaches the log of the event or cron job that ran it.
  if (code != 0) std::fprintf(stderr, "murivscr: %s\n", console.c_str());
  return code;
}

// murlink: the InterBBS mail handler.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/exit.h"
#include "base/program_info.h"
#include "doorkit/kit_console.h"
#include "mailer/murlink.h"

int main(int argc, char** argv) {
  using namespace murivane;
  const std::vector<std::string> words(argv + 1, argv + argc);
  // --help and --version before IBBS.CFG is looked for.
  if (std::optional<int> code =
          base::AnswerInfoRequest(mailer::kMurlinkProgram, words, std::cout))
    return *code;
  std::cerr << base::IgnoredArgumentsWarning(mailer::kMurlinkProgram.name,
                                             mailer::IgnoredWords(words))
            << std::flush;
  base::SystemClock clock;
  doorkit::KitConsole console(clock, STDIN_FILENO, std::cout,
                              ::isatty(STDOUT_FILENO) == 1);
  try {
    return mailer::RunMurlink(words, console, std::filesystem::current_path(),
                              std::cerr);
  } catch (const base::ProgramExit& exit) {
    // The log of a mailer event or of cron is standard error.
    if (!exit.detail().empty())
      std::fprintf(stderr, "murlink: %s\n", exit.detail().c_str());
    return exit.code();
  } catch (const base::RunTimeError& error) {
    std::fprintf(stderr, "murlink: error %d: %s\n", error.number(),
                 error.what());
    return mailer::ShowRunTimeError(console, error);
  }
}

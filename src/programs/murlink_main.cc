// murlink: the InterBBS mail handler.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/exit.h"
#include "mailer/murlink.h"
#include "mailer/stream_console.h"

int main(int argc, char** argv) {
  using namespace murivane;
  base::SystemClock clock;
  mailer::StreamConsole console(std::cin, std::cout, clock,
                                {.terminal = ::isatty(1) == 1, .utf8 = true});
  std::vector<std::string> words(argv + 1, argv + argc);
  try {
    return mailer::RunMurlink(words, console, std::filesystem::current_path());
  } catch (const base::ProgramExit& exit) {
    return exit.code();
  } catch (const base::RunTimeError& error) {
    return mailer::ShowRunTimeError(console, error);
  }
}

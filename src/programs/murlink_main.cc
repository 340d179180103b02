// murlink: the InterBBS mail handler.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/exit.h"
#include "kit_console.h"
#include "mailer/murlink.h"

int main(int argc, char** argv) {
  using namespace murivane;
  base::SystemClock clock;
  programs::KitConsole console(clock, STDIN_FILENO, std::cout,
                               ::isatty(STDOUT_FILENO) == 1);
  std::vector<std::string> words(argv + 1, argv + argc);
  try {
    return mailer::RunMurlink(words, console, std::filesystem::current_path());
  } catch (const base::ProgramExit& exit) {
    return exit.code();
  } catch (const base::RunTimeError& error) {
    return mailer::ShowRunTimeError(console, error);
  }
}

// The murlink program: the order of work and the command line.
//
//   murlink IN      unpack received packets and merge them into the wall
//   murlink OUT     pack what the door queued and send it to ROUTE.CFG
// Words are taken from left to right in any case (murlink IN OUT merges,
// then sends); other words are ignored, and listed by IgnoredWords for a
// warning. Before the words are looked at the
// configuration is read (the set-up dialogue runs when IBBS.CFG is
// missing) and the heading is shown. Without any word the usage block is
// shown and the exit code is 1. IN and OUT run under the run lock: a second
// murlink waits for the first.
//
// What a command could not do (a packet it could not merge, a destination
// it could not send to) is told on the console and on the error stream as
// it happens; the next packet, destination and command still run, and the
// exit code is that of the first failure (0 when there was none). Whatever
// was not delivered is kept for the next run.
#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/program_info.h"
#include "mailer/console.h"

namespace murivane::mailer {

inline constexpr int kExitUsage = 1;
// The run lock or a data file stayed busy.
inline constexpr int kExitBusy = 5;
// How long a run waits for another one: ten minutes.
inline constexpr int kRunWaitTenths = 6000;

// The handler's name and --help text; -h is help as well.
extern const base::ProgramInfo kMurlinkProgram;

// The words that are neither IN nor OUT, as given.
std::vector<std::string> IgnoredWords(std::span<const std::string> words);

// Runs the handler in the door directory `homeDir`, failures told on
// `errors` too; returns the exit code. Ends by throwing base::ProgramExit or
// base::RunTimeError where it cannot go on.
int RunMurlink(std::span<const std::string> words, Console& console,
               const std::filesystem::path& homeDir, std::ostream& errors);

// The exit path of a run-time error: the message naming the error number;
// returns the exit code (the number).
int ShowRunTimeError(Console& console, const base::RunTimeError& error);

}  // namespace murivane::mailer

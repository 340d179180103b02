// Loading the handler's configuration at start, with the set-up dialogue
// that writes IBBS.CFG when it is missing, and the directories the handler
// works in (created when missing).
#pragma once

#include <filesystem>
#include <string>

#include "mailer/console.h"
#include "mailer/handler_config.h"

namespace murivane::mailer {

// The exit code when IBBS.CFG is missing and cannot be made (the dialogue
// found no more input) or lacks a path.
inline constexpr int kExitNoConfig = 30;

// Reads IBBS.CFG from `homeDir` (running the dialogue first when it is
// missing) and creates the netmail, inbound, Outfiles and Infiles
// directories when missing. Relative paths are made absolute from homeDir.
HandlerConfig LoadHandlerConfig(Console& console,
                                const std::filesystem::path& homeDir);

// The dialogue alone: asks for the six values on the console and writes
// IBBS.CFG into homeDir. Ends the program (kExitNoConfig) at the end of
// input.
void CreateHandlerConfig(Console& console,
                         const std::filesystem::path& homeDir);

// The directory `name` below homeDir as it is spelled on disk (any case),
// created as `name` when there is none.
std::filesystem::path WorkDirectory(const std::filesystem::path& homeDir,
                                    std::string_view name);

}  // namespace murivane::mailer

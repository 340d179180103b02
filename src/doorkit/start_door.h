// StartDoor: reads the command line and the drop file, opens the caller's
// line, starts the session clock and draws the status line; in a LOCAL run
// it asks the sysop for a name instead.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/door_kit.h"

namespace murivane::doorkit {

// Opens the caller's line for port index 0..7: the inherited standard
// input and output when `fossilMode`, else the serial device. nullptr when
// it cannot be opened.
using LineOpener =
    std::function<std::unique_ptr<Line>(int portIndex, bool fossilMode)>;

// The line the door is given in production.
std::unique_ptr<Line> OpenCallerLine(int portIndex, bool fossilMode);

void StartDoor(DoorKit& kit, const std::vector<std::string>& args,
               const LineOpener& openLine = OpenCallerLine);

}  // namespace murivane::doorkit

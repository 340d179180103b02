// The caller's preferences: the three command keys of the graffiti editor,
// the default colours that new graffiti start with, and whether the wall
// shows post dates and where InterBBS posts came from. Every change goes
// straight into the caller's record; it reaches Users.Dat when the session
// ends.
#pragma once

#include <array>
#include <string_view>

#include "doorkit/door_kit.h"
#include "store/records.h"

namespace murivane::wall {

// Colour names by colour number, padded so that a new name covers the old.
inline constexpr std::array<std::string_view, 16> kPaddedColourNames = {
    "Black       ", "Blue        ", "Green       ", "Cyan        ",
    "Red         ", "Magenta     ", "Brown       ", "LightGray   ",
    "DarkGray    ", "LightBlue   ", "LightGreen  ", "LightCyan   ",
    "LightRed    ", "LightMagenta", "Yellow      ", "White       "};

// What ChooseDefaultColour gives when the caller pressed ESC.
inline constexpr int kNoColourChosen = 100;

// Runs the preferences screen until the caller presses Q. The dates option
// is offered when the settings allow dates, the net-address option when
// echoing is on.
void UserPreferences(doorkit::DoorKit& kit, store::UserRecord& user,
                     const store::SystemSettings& settings);

// Lists the colours with their letters and reads one (A..P foreground,
// A..H background); kNoColourChosen for ESC.
int ChooseDefaultColour(doorkit::DoorKit& kit, bool foreground);

// The options as plain lines, for sessions without cursor addressing; shown
// again after every change there.
void ShowPreferencesList(doorkit::DoorKit& kit, const store::UserRecord& user,
                         const store::SystemSettings& settings);

}  // namespace murivane::wall
